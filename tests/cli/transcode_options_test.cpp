// Options of tavo-cli transcode that must reach the right encoder or muxer,
// each checked in what ffprobe reads from the output.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "cli/transcode_fixture.h"

namespace {

double Number(const std::string& text) {
  try {
    return std::stod(text);
  } catch (...) {
    return std::nan("");
  }
}

TEST_F(TranscodeCommand, OptionsReachTheirOwnStream) {
  using TProbe = std::map<std::string, std::string>;
  const struct {
    std::string Options;
    std::string Output;
    std::function<void(const TProbe&)> Check;
  } cases[] = {
      // Each bit rate to its own encoder, whatever the order.
      {"-vcodec mpeg4 -acodec aac -b:a 96k -b:v 1M", "rates.mp4",
       [this](const TProbe& p) {
         EXPECT_NEAR(Number(Field(p, 1, "bit_rate")), 96000, 6000);
         EXPECT_GT(Number(Field(p, 0, "bit_rate")), 200000);
       }},
      {"-vcodec mpeg4 -b 1000k -acodec libmp3lame", "video_rate.avi",
       [this](const TProbe& p) { EXPECT_LT(Number(Field(p, 1, "bit_rate")), 320000); }},
      // A video rate the Vorbis encoder cannot meet never reaches it.
      {"-vcodec mpeg4 -b 1000k -maxrate 1500k -bufsize 2M -acodec libvorbis", "vorbis.mkv",
       [this](const TProbe& p) { EXPECT_EQ(Field(p, 1, "codec_name"), "vorbis"); }},
      // The preset's rates are the picture's; the sound keeps the rate asked for.
      {"-acodec aac -ab 96k -vcodec libx264 -vpre psp", "psp.mp4",
       [this](const TProbe& p) {
         EXPECT_EQ(Field(p, 0, "codec_name"), "h264");
         EXPECT_NEAR(Number(Field(p, 1, "bit_rate")), 96000, 6000);
       }},
      // The tag asked for, not the encoder's own.
      {"-vcodec mpeg4 -vtag xvid -acodec libmp3lame", "xvid.avi",
       [this](const TProbe& p) { EXPECT_EQ(Field(p, 0, "codec_tag_string"), "xvid"); }},
      // A copied picture shown at the aspect asked for.
      {"-vcodec copy -aspect 16:9 -acodec copy", "aspect.mkv",
       [this](const TProbe& p) {
         EXPECT_EQ(Field(p, 0, "codec_name"), "h264");
         EXPECT_EQ(Field(p, 0, "display_aspect_ratio"), "16:9");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Options);
    const std::string out = Out(c.Output);
    const TResult r = Run("-i " + In("clip.mp4") + " " + c.Options + " " + ShellQuote(out));
    ASSERT_EQ(r.Status, 0) << r.Err;
    const TProbe p = FFprobe(out);
    ASSERT_EQ(p.count("format.nb_streams"), 1u) << out;
    EXPECT_EQ(p.at("format.nb_streams"), "2");
    c.Check(p);
  }
}

TEST_F(TranscodeCommand, ProgramStreamGetsTheEncodersBufferSize) {
  // Without the encoder's buffer size and rates the muxer guesses a mux rate
  // too low for the data and complains of buffer underflows.
  const std::string out = Out("program.mpg");
  const TResult r = Run("-i " + In("clip.mp4") + " " + ShellQuote(out));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err.find("underflow"), std::string::npos) << r.Err;
  EXPECT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(out) + " -f null - 2>&1"), "");
}

}  // namespace

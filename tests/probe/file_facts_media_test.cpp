/*
 * Checks the text facts that DescribeFile builds from a loaded TAVProbe against ffprobe's values
 * for real fixtures: format, length, resolution, rates, frame count and audio fields. A second
 * probe passed to DescribeFile supplies the stream facts while the first supplies the name, and a
 * probe whose load failed yields empty facts.
 */
#include <gtest/gtest.h>

#include "probe/file_facts.h"
#include "support/ffprobe.h"
#include "support/fixtures.h"
#include "support/libraries.h"

namespace tavo {
namespace {

class FileFactsMedia : public testing::Test {
 protected:
  void SetUp() override { REQUIRE_LIBRARIES(); }
};

TEST_F(FileFactsMedia, FactsOfVideoAndAudioOnlyFilesAgreeWithFfprobe) {
  const struct {
    const char* File;
    const char* Resolution;
    const char* FrameRate;
    // A row with empty video fields is an audio-only file, and every video fact must then be
    // empty.
    const char* TotalFrame;  // stored count (mp4), else duration x rate
    const char* AudioFormatStart;
  } cases[] = {
      {"clip.mp4", "320x240", "25", "50", "aac"},
      {"clip.mkv", "320x240", "25", "50", "ac3"},
      {"clip_ntsc.mpg", "352x240", "29.97", "60", "mp2"},
      {"audio.mp3", "", "", "", "mp3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(Fixture(c.File))) << probe.LastErrMsg();
    const TFileFacts facts = DescribeFile(probe, nullptr);
    auto ff = FFprobe(Fixture(c.File));
    // The audio stream is stream 1 when ffprobe has a sample rate there, as in the video fixtures
    // whose video is stream 0; otherwise it is stream 0, as in the audio-only mp3.
    const int audio = ff.count("streams.stream.1.sample_rate") ? 1 : 0;
    const std::string a = "streams.stream." + std::to_string(audio) + ".";

    EXPECT_EQ(facts.SourceName, c.File);
    EXPECT_FALSE(facts.NameShortened);
    EXPECT_EQ(facts.Format, ff["format.format_name"]);
    const double seconds = std::stod(ff["format.duration"]);
    // ffprobe's seconds are rounded to the nearest microsecond before formatting: 2.000000 becomes
    // 2000000 us, which is "2.000 Second".
    EXPECT_EQ(facts.FileLength, DurationText(int64_t(seconds * 1e6 + 0.5)));
    EXPECT_EQ(facts.Resolution, c.Resolution);
    EXPECT_EQ(facts.FrameRate, c.FrameRate);
    EXPECT_EQ(facts.TotalFrame, c.TotalFrame);
    // The video bit rate comes from stream 0; ffprobe's "N/A" must show as empty text.
    if (*c.Resolution) {
      const std::string rate = ff["streams.stream.0.bit_rate"];
      EXPECT_EQ(facts.BitRate, rate == "N/A" ? "" : rate);
    } else {
      EXPECT_EQ(facts.BitRate, "");
    }
    // rfind at position 0 tests for a prefix. The missing comma shows that the format stops before
    // the rate and channel part of the info line.
    EXPECT_EQ(facts.AudioFormat.rfind(c.AudioFormatStart, 0), 0u) << facts.AudioFormat;
    EXPECT_EQ(facts.AudioFormat.find(','), std::string::npos);
    EXPECT_EQ(facts.SampleRate, ff[a + "sample_rate"]);
    EXPECT_EQ(facts.Channel, ff[a + "channels"]);
    EXPECT_EQ(facts.AudioBitRate, ff[a + "bit_rate"] == "N/A" ? "" : ff[a + "bit_rate"]);
  }
}

TEST_F(FileFactsMedia, StreamsComeFromTheGivenStreamProbe) {
  TAVProbe file, streams;
  // Loading two different files shows which probe each fact comes from.
  ASSERT_TRUE(file.LoadFile(Fixture("clip.mp4")));
  ASSERT_TRUE(streams.LoadFile(Fixture("anamorphic.mp4")));  // video only, 352x288
  const TFileFacts facts = DescribeFile(file, &streams);
  EXPECT_EQ(facts.SourceName, "clip.mp4");
  EXPECT_EQ(facts.Resolution, "352x288");
  EXPECT_EQ(facts.SampleRate, "") << "the stream probe has no audio stream at that index";
}

TEST_F(FileFactsMedia, NoStreamsNoFacts) {
  TAVProbe probe;
  // Even after a failed load, DescribeFile must return empty facts rather than leftovers or a
  // failure.
  EXPECT_FALSE(probe.LoadFile(Fixture("text.mp4")));
  const TFileFacts facts = DescribeFile(probe, nullptr);
  EXPECT_EQ(facts.SourceName, "");
  EXPECT_EQ(facts.FileLength, "");
  EXPECT_EQ(facts.Format, "");
  EXPECT_EQ(facts.Resolution, "");
  EXPECT_EQ(facts.AudioFormat, "");
}

}  // namespace
}  // namespace tavo

// The probe against ffprobe on every generated clip: durations, start times,
// bit rates, streams, codecs, sizes, rates and tags must agree.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "media/ffapi.h"
#include "probe/av_probe.h"
#include "support/ffprobe.h"
#include "support/fixtures.h"
#include "support/libraries.h"

using namespace tavo;

namespace {

// Parameterised by fixture file name, so FileAndStreams runs once per file listed in
// INSTANTIATE_TEST_SUITE_P below.
class ProbeMatchesFFprobe : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { REQUIRE_LIBRARIES(); }
};

// ffprobe prints seconds with six decimals, or "N/A".
void ExpectSeconds(const std::map<std::string, std::string>& ref, const std::string& key, int64_t us,
                   const std::string& what) {
  // A missing key or "N/A" means ffprobe has no value, and the probe must then report -1.
  // Otherwise the two values must agree within 1.5e-6 s, which covers the half microsecond lost to
  // ffprobe's six decimals: 2000000 us against "2.000000" passes.
  auto it = ref.find(key);
  if (it == ref.end() || it->second == "N/A") {
    EXPECT_EQ(us, -1) << what << ": ffprobe knows no " << key;
    return;
  }
  EXPECT_NEAR(double(us) / 1e6, std::stod(it->second), 1.5e-6) << what;
}

// An absent key yields an empty string. A tag the file lacks then compares equal to the empty
// field the probe leaves.
std::string Get(const std::map<std::string, std::string>& ref, const std::string& key) {
  auto it = ref.find(key);
  return it == ref.end() ? std::string() : it->second;
}

TEST_P(ProbeMatchesFFprobe, FileAndStreams) {
  const std::string file = Fixture(GetParam());
  // FFprobe returns a flat map with dotted keys such as "format.duration" or
  // "streams.stream.0.width"; an empty map means ffprobe failed.
  const auto ref = FFprobe(file);
  ASSERT_FALSE(ref.empty()) << "ffprobe failed on " << file;

  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(file)) << probe.LastErrMsg();
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The probe's file size must be the byte count that stat reports.
  EXPECT_EQ(probe.FileSize(), st.st_size);
  EXPECT_EQ(probe.FormatName(), Get(ref, "format.format_name"));

  TFileStreamInfo info;
  probe.GetFileStreamInfo(info);
  ExpectSeconds(ref, "format.duration", info.Duration, "duration");
  ExpectSeconds(ref, "format.start_time", info.StartTime, "start time");
  // The bit rate is compared as decimal text, because the reference map holds only strings.
  EXPECT_EQ(std::to_string(info.BitRate), Get(ref, "format.bit_rate"));
  EXPECT_EQ(info.Title, Get(ref, "format.tags.title"));
  EXPECT_EQ(info.Album, Get(ref, "format.tags.album"));
  EXPECT_EQ(info.Genre, Get(ref, "format.tags.genre"));
  EXPECT_EQ(info.Comment, Get(ref, "format.tags.comment"));

  // This is an ASSERT because the loop below builds ffprobe keys from the probe's own stream
  // count; a mismatch would look up keys that are not there.
  ASSERT_EQ(std::to_string(probe.StreamCount()), Get(ref, "format.nb_streams"));
  const std::string text = probe.GetInfoText();
  int audio = 0, video = 0;
  for (int i = 0; i < probe.StreamCount(); ++i) {
    const std::string s = "streams.stream." + std::to_string(i) + ".";
    const std::string type = Get(ref, s + "codec_type");
    // The stream line names the codec as the libraries describe it.
    const std::string kind = type == "video" ? "Video" : type == "audio" ? "Audio" : "Subtitle";
    EXPECT_NE(text.find(": " + kind + ": " + Get(ref, s + "codec_name")), std::string::npos)
        << "stream " << i << " in:\n" << text;
    if (type == "video") {
      ++video;
      EXPECT_TRUE(probe.IsVideoStream(i));
      TVideoStreamInfo v;
      probe.GetVideoStreamInfo(i, v);
      EXPECT_EQ(std::to_string(v.Width), Get(ref, s + "width"));
      EXPECT_EQ(std::to_string(v.Height), Get(ref, s + "height"));
      // The rate is rebuilt as "num/den", for example "25/1", to match ffprobe's r_frame_rate text
      // exactly.
      EXPECT_EQ(std::to_string(v.FrameRateNum) + "/" + std::to_string(v.FrameRateDen), Get(ref, s + "r_frame_rate"));
      // The stored integer formats are cast back to the library enums and named by the libraries'
      // own name functions, so both sides use the same spelling.
      EXPECT_EQ(ff::av_get_pix_fmt_name(AVPixelFormat(v.PixelFormat)), Get(ref, s + "pix_fmt"));
      ExpectSeconds(ref, s + "duration", v.DurationUs, "video duration");
      ExpectSeconds(ref, s + "start_time", v.StartTimeUs, "video start");
      EXPECT_FALSE(v.CodecName.empty());
    } else if (type == "audio") {
      ++audio;
      EXPECT_TRUE(probe.IsAudioStream(i));
      TAudioStreamInfo a;
      probe.GetAudioStreamInfo(i, a);
      EXPECT_EQ(std::to_string(a.SampleRate), Get(ref, s + "sample_rate"));
      EXPECT_EQ(std::to_string(a.Channels), Get(ref, s + "channels"));
      EXPECT_EQ(a.Language, Get(ref, s + "tags.language"));
      EXPECT_EQ(ff::av_get_sample_fmt_name(AVSampleFormat(a.SampleFormat)), Get(ref, s + "sample_fmt"));
      ExpectSeconds(ref, s + "duration", a.DurationUs, "audio duration");
      const std::string br = Get(ref, s + "bit_rate");
      // The audio bit rate is compared only when ffprobe reports one.
      if (br != "N/A" && !br.empty()) {
        EXPECT_EQ(std::to_string(a.BitRate), br);
      }
    }
  }
  // The counts built from ffprobe's codec types must equal the probe's own counts.
  EXPECT_EQ(probe.AudioStreamCount(), audio);
  EXPECT_EQ(probe.VideoStreamCount(), video);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ProbeMatchesFFprobe,
                         ::testing::Values("clip.mp4", "clip.avi", "clip.mkv", "clip_ntsc.mpg", "clip.flv",
                                           "clip.wmv", "clip.mov", "clip.3gp", "clip.ts", "anamorphic.mp4",
                                           "audio.mp3", "audio.wav", "audio.ogg", "audio.m4a", "audio.wma",
                                           "audio.ac3", "two_audio.mkv", "subs.mkv",
                                           "名前 with space: colon.mp4"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           // Each non-alphanumeric byte becomes '_' so the name is a valid test
                           // name, and the appended index keeps two parameters that reduce to the
                           // same text distinct: "clip.mp4" at index 0 becomes "clip_mp4_0".
                           std::string n;
                           for (const char* c = p.param; *c; ++c) n += std::isalnum((unsigned char)*c) ? *c : '_';
                           return n + "_" + std::to_string(p.index);
                         });

}  // namespace

/*
 * Exercises TAVProbe through its life cycle: loading fixtures, reading counts, stream and file
 * info and the info text, and returning to the no-file state. A probe can be reloaded over a
 * previous file, and both a failed load and CloseFile must leave every count at -1. A format
 * context attached from outside is used but never closed by the probe.
 */
#include "probe/av_probe.h"

#include <gtest/gtest.h>

#include <cmath>

#include "media/ffapi.h"
#include "media/unicode_io.h"
#include "support/fixtures.h"
#include "support/libraries.h"

using namespace tavo;

namespace {

class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_LIBRARIES(); }

  // The no-file state: every count and first-index query, and FileSize, must read -1.
  static void ExpectNoFile(const TAVProbe& p) {
    for (int v : {p.StreamCount(), p.ProgramCount(), p.AudioStreamCount(), p.VideoStreamCount(),
                  p.SubtitleStreamCount(), p.FirstAudioStreamIndex(), p.FirstVideoStreamIndex(),
                  p.FirstSubtitleStreamIndex()})
      EXPECT_EQ(v, -1);
    EXPECT_EQ(p.FileSize(), -1);
  }
};

// In subs.mkv the audio stream has index 1 and the subtitle stream index 2. Once the file is
// closed, the info text is empty and the error text says no file is loaded.
TEST_F(ProbeTest, CountsAreMinusOneWithoutAFile) {
  TAVProbe probe;
  ExpectNoFile(probe);
  ASSERT_TRUE(probe.LoadFile(Fixture("subs.mkv")));
  EXPECT_EQ(probe.StreamCount(), 3);
  EXPECT_EQ(probe.SubtitleStreamCount(), 1);
  EXPECT_EQ(probe.FirstSubtitleStreamIndex(), 2);
  EXPECT_EQ(probe.FirstAudioStreamIndex(), 1);
  probe.CloseFile();
  ExpectNoFile(probe);
  EXPECT_EQ(probe.GetInfoText(), "");
  EXPECT_EQ(probe.LastErrMsg(), "file not loaded.");
}

TEST_F(ProbeTest, BrokenAndMissingFilesGiveTheErrorText) {
  const struct {
    const char* Name;
    const char* Reason;
  } cases[] = {
      {"truncated.mp4", "Invalid data found when processing input"},
      {"text.mp4", "Invalid data found when processing input"},
      {"empty.mp4", "Invalid data found when processing input"},
      {"missing.mp4", "No such file or directory"},
  };
  // One probe is reused for every case, so each failed load must also clear the state left by the
  // attempt before it. The error text is the path, ": ", and then the reason.
  TAVProbe probe;
  for (const auto& c : cases) {
    const std::string file = Fixture(c.Name);
    EXPECT_FALSE(probe.LoadFile(file)) << c.Name;
    EXPECT_EQ(probe.LastErrMsg(), file + ": " + c.Reason);
    ExpectNoFile(probe);
  }
  // A folder is not a media file either.
  EXPECT_FALSE(probe.LoadFile(FixtureDir()));
  // A folder is only required to give some error text, not a particular one.
  EXPECT_FALSE(probe.LastErrMsg().empty());
}

TEST_F(ProbeTest, ForcedInputFormat) {
  TAVProbe probe;
  // An unknown format name fails the load. A known one is accepted and reported by InputFormatName
  // until CloseFile clears it.
  EXPECT_FALSE(probe.LoadFile(Fixture("audio.wav"), "nope"));
  EXPECT_EQ(probe.LastErrMsg(), "Unknown input format: nope");
  ASSERT_TRUE(probe.LoadFile(Fixture("audio.wav"), "wav"));
  EXPECT_EQ(probe.InputFormatName(), "wav");
  probe.CloseFile();
  EXPECT_EQ(probe.InputFormatName(), "");
}

TEST_F(ProbeTest, StreamQueriesReportWrongIndexes) {
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(Fixture("audio.mp3")));
  const struct {
    int Index;
    const char* Error;
  } cases[] = {{-1, "no video stream."}, {5, "stream index #5 is invalid."}, {0, "stream #0 is not video stream."}};
  for (const auto& c : cases) {
    // Width is preset to 1234 so the test can show that a failed query resets the struct to -1
    // rather than leaving it untouched.
    TVideoStreamInfo v;
    v.Width = 1234;
    probe.GetVideoStreamInfo(c.Index, v);
    EXPECT_EQ(probe.LastErrMsg(), c.Error);
    EXPECT_EQ(v.Width, -1);
    EXPECT_EQ(v.Height, -1);
    EXPECT_EQ(v.DurationUs, -1);
    EXPECT_EQ(v.DisplayAspectRatio, -1.0f);
    EXPECT_TRUE(v.CodecName.empty());
  }
  TAudioStreamInfo a;
  probe.GetAudioStreamInfo(-1, a);  // the first audio stream
  EXPECT_EQ(a.SampleRate, 44100);
  EXPECT_EQ(a.Channels, 1);
  // Only the prefix is checked, since the codec text may carry more after "mp3".
  EXPECT_EQ(a.CodecName.rfind("mp3", 0), 0u) << a.CodecName;
}

TEST_F(ProbeTest, FileTagsAndTimestamp) {
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(Fixture("clip.mp4")));
  TFileStreamInfo info;
  probe.GetFileStreamInfo(info);
  EXPECT_EQ(info.Title, "Test clip");
  EXPECT_EQ(info.Author, "Tavo");
  EXPECT_EQ(info.Copyright, "none");
  EXPECT_EQ(info.Year, 2021);
  EXPECT_EQ(info.Track, 3);
  EXPECT_EQ(info.Timestamp, 1620097321);  // 2021-05-04T03:02:01Z

  // The same info struct is reused, so the mp3's values, Timestamp 0 included, must overwrite the
  // mp4's.
  ASSERT_TRUE(probe.LoadFile(Fixture("audio.mp3")));
  probe.GetFileStreamInfo(info);
  EXPECT_EQ(info.Title, "Tone");
  EXPECT_EQ(info.Track, 7);
  EXPECT_EQ(info.Year, 2019);
  EXPECT_EQ(info.Timestamp, 0);
}

TEST_F(ProbeTest, DisplayAspectRatio) {
  TAVProbe probe;
  // The anamorphic clip must report its 16:9 display aspect, not the shape of its stored pixels.
  ASSERT_TRUE(probe.LoadFile(Fixture("anamorphic.mp4")));
  TVideoStreamInfo v;
  probe.GetVideoStreamInfo(-1, v);
  EXPECT_NEAR(v.DisplayAspectRatio, 16.0 / 9.0, 1e-3);
  ASSERT_TRUE(probe.LoadFile(Fixture("clip.avi")));
  probe.GetVideoStreamInfo(-1, v);
  EXPECT_NEAR(v.DisplayAspectRatio, 4.0 / 3.0, 1e-3);
}

TEST_F(ProbeTest, InfoTextLines) {
  TAVProbe probe;
  ASSERT_TRUE(probe.LoadFile(Fixture("clip_ntsc.mpg")));
  std::string text = probe.GetInfoText();
  EXPECT_NE(text.find("File Name: " + Fixture("clip_ntsc.mpg") + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find(", 29.97 fps"), std::string::npos) << text;
  // The time base of 90000 is shown as "90k".
  EXPECT_NE(text.find(", 90k tbn"), std::string::npos) << text;

  ASSERT_TRUE(probe.LoadFile(Fixture("clip.ts")));
  text = probe.GetInfoText();
  // A transport stream's program line and the stream ids in brackets appear in the text.
  EXPECT_NE(text.find("\nProgram 1 Tavo@Fixture\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Stream #0[0x100], 1/90000: Video: mpeg2video"), std::string::npos) << text;
  // The audio stream's only tag is its language: shown in the line, no Metadata block.
  const size_t audio = text.find("Stream #1[0x101](eng)");
  ASSERT_NE(audio, std::string::npos) << text;
  EXPECT_EQ(text.find("Metadata:", audio), std::string::npos) << text;

  ASSERT_TRUE(probe.LoadFile(Fixture("clip.mp4")));
  text = probe.GetInfoText();
  for (const char* line : {"File Size: ", "Duration: 00:00:02.000\n", "StartTime: 0.000000\n", "Bit Rate: ",
                           "Metadata:\n", "  title           : Test clip\n", ", 25 fps, 25 tbr, 12800 tbn"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;

  ASSERT_TRUE(probe.LoadFile(Fixture("audio.wav")));
  text = probe.GetInfoText();
  // A wav without a known start time gets no StartTime line at all, rather than a zero.
  EXPECT_EQ(text.find("StartTime:"), std::string::npos) << "no start time known for this wav\n" << text;
}

TEST_F(ProbeTest, AttachedContextIsNeverClosed) {
  AVFormatContext* ctx = nullptr;
  // The context is opened and its stream info found outside the probe. The probe only borrows it,
  // and the caller closes it with CloseInput at the end.
  ASSERT_EQ(OpenInput(&ctx, Fixture("two_audio.mkv"), nullptr, nullptr), 0);
  ASSERT_GE(ff::avformat_find_stream_info(ctx, nullptr), 0);
  {
    TAVProbe probe;
    probe.AttachContext(ctx);
    EXPECT_FALSE(probe.OwnsContext());
    EXPECT_EQ(probe.AudioStreamCount(), 2);
    TAudioStreamInfo a;
    probe.GetAudioStreamInfo(2, a);
    EXPECT_EQ(a.Language, "deu");
    EXPECT_EQ(a.SampleRate, 22050);
    // CloseFile only detaches the borrowed context; the stream count read after the probe is gone
    // shows that the context is still intact.
    probe.CloseFile();
    EXPECT_EQ(probe.FormatContext(), nullptr);
  }  // destroying the probe leaves the context alone too
  EXPECT_EQ(ctx->nb_streams, 3u);
  CloseInput(&ctx);
}

TEST_F(ProbeTest, OverlongNameIsAnErrorNotACrash) {
  TAVProbe probe;
  // A 5000-character path must fail with the system's "File name too long" inside the error text.
  EXPECT_FALSE(probe.LoadFile("/" + std::string(5000, 'n') + ":x.mp4"));
  EXPECT_NE(probe.LastErrMsg().find("File name too long"), std::string::npos) << probe.LastErrMsg();
}

}  // namespace

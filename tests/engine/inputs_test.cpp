// Opening the inputs of a job.
#include <gtest/gtest.h>

#include "support/engine.h"
#include "support/fixtures.h"

using namespace tavo;

namespace {

// clip.mp4 is 320 by 240, which gives the 4/3 aspect; it runs at 25 fps with mono 44100 Hz
// float-planar audio, and each value is copied into the options once the input opens.
TEST_F(EngineTest, InputParametersFlowIntoTheOptions) {
  ASSERT_TRUE(Job().AddInputFile(Fixture("clip.mp4"))) << Job().LastErrMsg();
  ASSERT_EQ(Job().Inputs().size(), 1u);
  EXPECT_EQ(Opt().FrameWidth, 320);
  EXPECT_EQ(Opt().FrameHeight, 240);
  EXPECT_FLOAT_EQ(Opt().FrameAspectRatio, 4.0f / 3.0f);
  EXPECT_EQ(Opt().FramePixFmt, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(Opt().FrameRate, (TRational{25, 1}));
  EXPECT_EQ(Opt().AudioSampleRate, 44100);
  EXPECT_EQ(Opt().AudioChannels, 1);
  EXPECT_EQ(Opt().AudioSampleFmt, AV_SAMPLE_FMT_FLTP);
  EXPECT_EQ(Job().TotalDuration(), 2000000);
  const TInputFile& in = *Job().Inputs()[0];
  ASSERT_EQ(in.Streams.size(), 2u);
  EXPECT_NE(in.Streams[0].Dec, nullptr);
  // A decoder is found for the stream even though DecoderChoice stays null when no codec option
  // was given.
  EXPECT_EQ(in.Streams[0].DecoderChoice, nullptr) << "no decoder was named";
  // The next input takes its own parameters.
  ASSERT_TRUE(Job().AddInputFile(Fixture("clip_ntsc.mpg"))) << Job().LastErrMsg();
  EXPECT_EQ(Opt().FrameWidth, 352);
  EXPECT_EQ(Opt().FrameRate, (TRational{30000, 1001}));
  EXPECT_EQ(Opt().AudioSampleRate, 48000);
}

TEST_F(EngineTest, StartTimeIsConsumedByTheNextInput) {
  // A start time of 1 is consumed by the next input: StartTime returns to 0 and the input's offset
  // becomes -1000000.
  Job().ParseOption("ss", "1");
  ASSERT_TRUE(Job().AddInputFile(Fixture("clip.mkv"))) << Job().LastErrMsg();
  EXPECT_EQ(Opt().StartTime, 0);
  EXPECT_EQ(Job().Inputs()[0]->TsOffset, -1000000);
  // With copied timestamps the offset keeps the input's own time.
  Job().ParseOption("copyts", "");
  Job().ParseOption("itsoffset", "2");
  ASSERT_TRUE(Job().AddInputFile(Fixture("clip.avi")));
  EXPECT_EQ(Job().Inputs()[1]->TsOffset, 2000000);
}

TEST_F(EngineTest, FailedInputsLeaveTheJobAsItWas) {
  // Each case holds a file, an optional step that sets options first, and the exact message the
  // failure must leave.
  const struct {
    const char* File;
    std::function<void(TFFmpeg&)> Before;
    std::string Error;
  } cases[] = {
      {"missing.mp4", nullptr, Fixture("missing.mp4") + ": No such file or directory"},
      {"text.mp4", nullptr, Fixture("text.mp4") + ": Invalid data found when processing input"},
      {"empty.mp4", nullptr, Fixture("empty.mp4") + ": Invalid data found when processing input"},
      {"clip.mp4", [](TFFmpeg& j) { j.ParseOption("acodec", "nosuchdecoder"); }, "Unknown decoder 'nosuchdecoder'"},
      {"clip.mp4", [](TFFmpeg& j) { j.ParseOption("vcodec", "mp2"); }, "Invalid decoder type 'mp2'"},
      {"clip.ts", [](TFFmpeg& j) { j.ParseOption("programid", "99"); }, "Specified program id not found"},
  };
  for (const auto& c : cases) {
    // Resetting before each case keeps one case's options and inputs from leaking into the next.
    Job().Reset();
    if (c.Before) c.Before(Job());
    EXPECT_FALSE(Job().AddInputFile(Fixture(c.File))) << c.File;
    EXPECT_EQ(Job().LastErrMsg(), c.Error);
    EXPECT_TRUE(Job().Inputs().empty());
    // The codec names were for that input only: a retry opens it.
    EXPECT_TRUE(Opt().AudioCodecName.empty() && Opt().VideoCodecName.empty());
  }
  Job().Reset();
  Job().ParseOption("f", "nosuchformat");
  // An unknown forced format is raised rather than reported through a false return, and the retry
  // on the next line shows the option was cleared anyway.
  EXPECT_EQ(RaisedBy([&] { Job().AddInputFile(Fixture("clip.mp4")); }), "Unknown input format: \"nosuchformat\"");
  EXPECT_TRUE(Job().AddInputFile(Fixture("clip.mp4"))) << "the forced format was cleared";
}

TEST_F(EngineTest, NamedDecoderAndDisabledStreams) {
  // The named decoder applies to the audio stream, index 1, while vn marks the video stream, index
  // 0, to be discarded entirely.
  Job().ParseOption("acodec", "aac");
  Job().ParseOption("vn", "1");
  ASSERT_TRUE(Job().AddInputFile(Fixture("clip.mp4"))) << Job().LastErrMsg();
  const TInputFile& in = *Job().Inputs()[0];
  ASSERT_NE(in.Streams[1].DecoderChoice, nullptr);
  EXPECT_STREQ(in.Streams[1].DecoderChoice->name, "aac");
  EXPECT_EQ(in.Ctx->streams[0]->discard, AVDISCARD_ALL);
  EXPECT_TRUE(Opt().AudioCodecName.empty());
}

TEST_F(EngineTest, ProgramSelection) {
  // The program id is consumed to 0 after use, and stream 0 is kept, so it belongs to program 1.
  Job().ParseOption("programid", "1");
  ASSERT_TRUE(Job().AddInputFile(Fixture("clip.ts"))) << Job().LastErrMsg();
  EXPECT_EQ(Opt().OptProgramId, 0);
  EXPECT_NE(Job().Inputs()[0]->Ctx->streams[0]->discard, AVDISCARD_ALL);
}

TEST_F(EngineTest, AnyFileNameOpens) {
  // The name mixes non-ASCII characters, spaces and a colon, none of which may stop the file from
  // opening.
  ASSERT_TRUE(Job().AddInputFile(Fixture("名前 with space: colon.mp4"))) << Job().LastErrMsg();
  EXPECT_EQ(Job().Inputs()[0]->Ctx->nb_streams, 2u);
}

}  // namespace

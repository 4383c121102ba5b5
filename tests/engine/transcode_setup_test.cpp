// What a run refuses before it reads any packet, and how streams are paired.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/frame_preparation.h"
#include "support/engine.h"
#include "support/ffprobe.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

using namespace tavo;
namespace fs = std::filesystem;

namespace {

// Adds only a temporary directory to EngineTest; each test writes its outputs there and works on
// the job that Job() returns.
class SetupTest : public EngineTest {
 protected:
  TTempDir tmp_;
};

// Each case sets up a single output on clip.mp4 that AddOutputFile accepts but that the run
// refuses at Start, before any packet is read. The test then checks the exact error text, that the
// run did not complete, and that no file is left at the output path. passPrefix names a log that
// is never written, so pass 2 finds no statistics.
TEST_F(SetupTest, RefusedJobs) {
  const std::string passPrefix = tmp_ / "nolog";
  const struct {
    const char* Name;
    // Gets the fresh job and the output path. It sets its options first and adds the output last,
    // so the options apply to that output.
    std::function<void(TFFmpeg&, const std::string& out)> Describe;
    std::string Error;
  } cases[] = {
      {"map count",
       [](TFFmpeg& j, const std::string& out) {
         // A single map while the output is otherwise set up as usual; the run reports that the
         // map count does not match the output's stream count.
         j.ParseOption("map", "0:0");
         j.AddOutputFile(out);
       },
       "Number of stream maps must match number of output streams"},
      {"map stream",
       [](TFFmpeg& j, const std::string& out) {
         j.ParseOption("map", "0:0");
         // Stream 5 of input 0 does not exist in clip.mp4, and the error names it as #0.5.
         j.ParseOption("map", "0:5");
         j.AddOutputFile(out);
       },
       "Could not find input stream #0.5"},
      {"map type",
       [](TFFmpeg& j, const std::string& out) {
         // The maps are paired with the output streams in order, so the audio stream 0:1 lands
         // where a video stream is expected.
         j.ParseOption("map", "0:1");
         j.ParseOption("map", "0:0");
         j.AddOutputFile(out);
       },
       "Codec type mismatch for mapping #0.1 (Audio) -> #0.0 (Video)"},
      {"copy and hook",
       [](TFFmpeg& j, const std::string& out) {
         // Copying video means no frames are decoded, so there is nothing to hand to a custom
         // hook.
         j.OnCustomHook = [](TCustomFFmpeg&, FrameBitmap&, bool&, bool&, int64_t, int) {};
         j.SetCustomHook(true);
         j.ParseOption("vcodec", "copy");
         j.AddOutputFile(out);
       },
       "-vcodec copy and CustomHook are incompatible (frames are not decoded)"},
      {"copy and preview",
       [](TFFmpeg& j, const std::string& out) {
         // A preview event needs decoded pictures, which vcodec copy does not produce; the error
         // calls this PostHooks.
         j.SetPreviewFlags(kPreviewEvent);
         j.ParseOption("vcodec", "copy");
         j.AddOutputFile(out);
       },
       "-vcodec copy and PostHooks are incompatible (frames are not decoded)"},
      {"copy and volume",
       [](TFFmpeg& j, const std::string& out) {
         // 512 changes the level, so the audio would need decoding. The accepted run at the end of
         // this test shows that 256 with copy is allowed.
         j.ParseOption("acodec", "copy");
         j.ParseOption("vol", "512");
         j.AddOutputFile(out);
       },
       "-acodec copy and -vol are incompatible (frames are not decoded)"},
      {"pass 2 without log",
       [&](TFFmpeg& j, const std::string& out) {
         // The expected error is built from passPrefix plus "-0.log", the name the first pass
         // would have written for stream 0.
         j.ParseOption("pass", "2");
         j.ParseOption("passlogfile", passPrefix);
         j.ParseOption("vcodec", "mpeg4");
         j.AddOutputFile(out);
       },
       "Cannot read file: Error reading log file \"" + passPrefix + "-0.log\" for pass-2 encoding"},
      {"no stream",
       [](TFFmpeg& j, const std::string& out) {
         // Both video and audio are switched off, which leaves the output with no stream at all.
         j.ParseOption("vn", "1");
         j.ParseOption("an", "1");
         j.AddOutputFile(out);
       },
       "Output file #0 does not contain any stream"},
  };
  // A fresh job for each case keeps the options of one case out of the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    job_ = std::make_unique<TFFmpeg>();
    ASSERT_TRUE(Job().AddInputFile(Fixture("clip.mp4")));
    // &c - cases is the case's index, so each case gets its own name, e.g. refused-3.mkv for the
    // fourth.
    const std::string out = tmp_ / (std::string("refused-") + std::to_string(&c - cases) + ".mkv");
    c.Describe(Job(), out);
    // The refusal must come from Start: a case whose output was not added at all would prove
    // nothing.
    ASSERT_EQ(Job().Outputs().size(), 1u) << Job().LastErrMsg();
    // Start(false) returns once the run has ended, so its error can be read right after.
    Job().Start(false);
    EXPECT_TRUE(Job().HasError());
    EXPECT_EQ(Job().ErrorText(), c.Error);
    EXPECT_FALSE(Job().Completed());
    EXPECT_FALSE(fs::exists(out)) << "nothing was written: the empty file is removed";
  }
  // Copying audio at an unchanged volume is fine.
  job_ = std::make_unique<TFFmpeg>();
  // Control case: copying audio at vol 256 passes the check that refuses 512.
  ASSERT_TRUE(Job().AddInputFile(Fixture("clip.mp4")));
  Job().ParseOption("acodec", "copy");
  Job().ParseOption("vol", "256");
  Job().ParseOption("vcodec", "mpeg4");
  ASSERT_GT(Job().AddOutputFile(tmp_ / "copied.mkv"), 0);
  Job().Start(false);
  EXPECT_FALSE(Job().HasError()) << Job().ErrorText();
}

// One WAV with a single audio stream and two outputs: both outputs must get that stream, each
// about 2 s long.
TEST_F(SetupTest, PairingTakesFreeStreamsFirstThenShares) {
  ASSERT_TRUE(Job().AddInputFile(Fixture("audio.wav")));
  ASSERT_GT(Job().AddOutputFile(tmp_ / "a.mp3"), 0);
  ASSERT_GT(Job().AddOutputFile(tmp_ / "b.ogg"), 0);
  Job().Start(false);
  ASSERT_FALSE(Job().HasError()) << Job().ErrorText();
  for (const char* f : {"a.mp3", "b.ogg"}) {
    const auto p = FFprobe(tmp_ / f);
    // count() guards at(), which would throw if the output had no stream 0.
    EXPECT_EQ(p.count("streams.stream.0.codec_type") ? p.at("streams.stream.0.codec_type") : "", "audio") << f;
    EXPECT_NEAR(std::stod(p.at("format.duration")), 2.0, 0.1) << f;
  }
}

// The maps skip 0:1, the first audio stream. A sample rate of 22050 and the language tag "deu" are
// what identify the second audio stream in the output.
TEST_F(SetupTest, MappedStreamsFollowTheMaps) {
  ASSERT_TRUE(Job().AddInputFile(Fixture("two_audio.mkv")));
  Job().ParseOption("map", "0:0");
  Job().ParseOption("map", "0:2");
  Job().ParseOption("vcodec", "mpeg4");
  ASSERT_GT(Job().AddOutputFile(tmp_ / "second.mkv"), 0);
  Job().Start(false);
  ASSERT_FALSE(Job().HasError()) << Job().ErrorText();
  const auto p = FFprobe(tmp_ / "second.mkv");
  EXPECT_EQ(p.at("streams.stream.1.sample_rate"), "22050") << "the second audio stream was taken";
  EXPECT_EQ(p.at("streams.stream.1.tags.language"), "deu");
}

}  // namespace

namespace {

// Encoding to ass converts the cues, while copy keeps the source's subrip. Stream 2 is the
// subtitle stream, placed after the video and audio streams.
TEST_F(SetupTest, SubtitlesAreEncodedOrCopied) {
  const struct {
    const char* Codec;
    const char* Output;
    const char* Expected;
  } cases[] = {{"ass", "subs_ass.mkv", "ass"}, {"copy", "subs_copy.mkv", "subrip"}};
  for (const auto& c : cases) {
    job_ = std::make_unique<TFFmpeg>();
    ASSERT_TRUE(Job().AddInputFile(Fixture("subs.mkv")));
    Job().ParseOption("vcodec", "mpeg4");
    Job().ParseOption("scodec", c.Codec);
    ASSERT_GT(Job().AddOutputFile(tmp_ / c.Output), 0) << Job().LastErrMsg();
    Job().Start(false);
    ASSERT_FALSE(Job().HasError()) << Job().ErrorText();
    const auto p = FFprobe(tmp_ / c.Output);
    EXPECT_EQ(p.at("streams.stream.2.codec_name"), c.Expected);
    // Both cues survive, in order.
    const std::string srt = RunCommand("ffmpeg -v error -i " + ShellQuote(tmp_ / c.Output) + " -map 0:s -f srt -");
    const size_t hello = srt.find("Hello"), world = srt.find("World");
    EXPECT_NE(hello, std::string::npos) << srt;
    EXPECT_NE(world, std::string::npos) << srt;
    // Hello must come before World, so the cues kept their order.
    EXPECT_LT(hello, world);
  }
}

}  // namespace

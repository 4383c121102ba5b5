// Sound the engine makes itself: silence after the source's sound ends
// (-apad) and a silent track for inputs without sound (-silent_audio), asked
// for on tavo-cli's command line and in an output record's extra options.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/job_records.h"
#include "support/engine.h"
#include "support/fixtures.h"
#include "support/media_timing.h"
#include "support/temp_dir.h"

using namespace tavo;

namespace {

using TOptions = std::vector<std::pair<std::string, std::string>>;

bool IsFlag(const std::string& name) { return name == "apad" || name == "silent_audio" || name == "an"; }

enum class TRoute { CommandLine, ExtraOptions };

class GeneratedSound : public EngineTest, public ::testing::WithParamInterface<TRoute> {
 protected:
  // Converts; returns what went wrong, "" when nothing did.
  std::string Convert(const std::string& source, const TOptions& options, const std::string& out) {
    if (GetParam() == TRoute::CommandLine) {
      std::string args = "-i " + ShellQuote(source);
      for (const auto& [name, value] : options) args += " -" + name + (IsFlag(name) ? "" : " " + ShellQuote(value));
      int status = 0;
      const std::string err = RunCommand(std::string(TAVO_CLI) + " transcode " + args + " " + ShellQuote(out) +
                                             " </dev/null 2>&1 >/dev/null",
                                         &status);
      return status == 0 ? "" : "exit " + std::to_string(status) + ": " + err;
    }
    NewJob();
    TInputOptions in;
    if (!ApplyInputOptions(Job(), in, source)) return Job().LastErrMsg();
    TOutputOptions o;
    for (const auto& [name, value] : options) o.ExtOptions += name + "=" + value + "\r\n";
    if (ApplyOutputOptions(Job(), o, out) <= 0) return Job().LastErrMsg();
    Job().Start(false);
    return Job().HasError() ? Job().ErrorText() : Job().Completed() ? "" : "not completed";
  }
  void NewJob() { job_ = std::make_unique<TFFmpeg>(); }

  TTempDir tmp_;
};

TEST_P(GeneratedSound, FollowsTheVideo) {
  const struct {
    const char* What;
    const char* Source;
    TOptions Options;
    const char* Output;
    const char* AudioCodec;   // "" = no sound expected
    double SoundEnds;         // the source's own sound, seconds (NaN: none; infinity: all along)
  } cases[] = {
      // The DV muxer needs sound with every picture: without padding it stops
      // one second in.
      {"DV, sound shorter than the picture", "shape_short_sound.mkv",
       {{"target", "pal-dv"}, {"apad", "1"}}, "padded.dv", "pcm_s16le", 1.0},
      // The PSP plays files with one video and one audio stream only.
      {"PSP from a video without sound", "shape_no_sound.mp4",
       {{"f", "psp"}, {"vcodec", "libx264"}, {"acodec", "aac"}, {"ar", "24000"}, {"ac", "2"}, {"silent_audio", "1"}},
       "silent.mp4", "aac", std::nan("")},
      {"a source's own sound is kept", "shape_mono22k.mkv",
       {{"vcodec", "mpeg4"}, {"acodec", "aac"}, {"silent_audio", "1"}}, "own.mp4", "aac", INFINITY},
      {"no sound asked for", "shape_no_sound.mp4",
       {{"vcodec", "mpeg4"}, {"acodec", "aac"}, {"an", "1"}, {"silent_audio", "1"}}, "none.mp4", "", std::nan("")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TLogCapture log;
    const std::string out = tmp_ / c.Output;
    ASSERT_EQ(Convert(Fixture(c.Source), c.Options, out), "");
    const auto probe = FFprobe(out);
    const TMediaTimes t = MeasureTimes(out), source = MeasureTimes(Fixture(c.Source));
    ASSERT_TRUE(t.Video.Present);
    EXPECT_NEAR(t.Video.End - t.Video.Start, source.Video.End - source.Video.Start, t.Video.Frame + 1e-3)
        << "the video was cut or stretched";
    const std::string codec = probe.count("streams.stream.1.codec_name") ? probe.at("streams.stream.1.codec_name") : "";
    EXPECT_EQ(codec, c.AudioCodec);
    if (!*c.AudioCodec) continue;
    ASSERT_TRUE(t.Audio.Present);
    EXPECT_NEAR(t.Audio.Start, t.Video.Start, std::max(t.Audio.Frame, t.Video.Frame));
    // Made or padded sound lasts as long as the picture, within a frame.
    if (!std::isinf(c.SoundEnds)) {
      EXPECT_NEAR(t.Audio.End, t.Video.End, std::max(t.Audio.Frame, t.Video.Frame));
    }
    if (std::isnan(c.SoundEnds)) {
      EXPECT_LT(t.Audio.MaxAfter(0), -60.0) << "a silent track that is not silent";
      if (GetParam() == TRoute::ExtraOptions) {
        EXPECT_TRUE(log.Contains("silent sound track"));
      }
    } else {
      // The source's beeps, then silence where its sound has ended.
      EXPECT_FALSE(std::isnan(t.Audio.FirstAbove(-20.0))) << "the source's sound is missing";
      EXPECT_LT(t.Audio.MaxAfter(c.SoundEnds + 0.05), -60.0) << "the padding is not silence";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, GeneratedSound, ::testing::Values(TRoute::CommandLine, TRoute::ExtraOptions),
                         [](const ::testing::TestParamInfo<TRoute>& p) {
                           return p.param == TRoute::CommandLine ? std::string("CommandLine")
                                                                 : std::string("ExtraOptions");
                         });

}  // namespace

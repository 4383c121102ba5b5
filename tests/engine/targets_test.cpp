// Targets: the settings of each disc and tape standard per TV norm, norm
// detection, and the messages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/engine.h"
#include "support/fixtures.h"

using namespace tavo;

namespace {

// Raises the log level to verbose for each test so that the "Assuming ..." lines reach log_, and
// puts the saved level back in TearDown.
class Targets : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    savedLevel_ = FFLogger().LogLevel();
    FFLogger().SetLogLevel(llVerbose);
  }
  void TearDown() override { FFLogger().SetLogLevel(savedLevel_); }

  std::string Apply(const std::string& type, const std::string& norm, const std::string& fallback = "pal") {
    // Yields what RaisedBy returns for ApplyTarget: the raised message, or an empty string when it
    // succeeds, which every successful case compares against.
    return RaisedBy([&] { Job().ApplyTarget(type, norm, fallback); });
  }
  int64_t FormatInt(const char* name) {
    int64_t v = 0;
    // A negative return means the option lookup failed; v then stays 0, so the value comparison
    // fails as well.
    EXPECT_GE(ff::av_opt_get_int(Job().FormatOptionSet(), name, 0, &v), 0) << name;
    return v;
  }
  // Which norm the target chose, read from the picture height it set.
  std::string ChosenNorm() {
    // Height is tested first, so any 576-line result counts as pal whatever its rate. For example,
    // dvd with ntsc sets 720x480 at 30000/1001 and gives "ntsc"; a result matching none of the
    // three gives "none".
    if (Opt().FrameHeight == 576) return "pal";
    if (Opt().FrameRate == TRational{24000, 1001}) return "film";
    if (Opt().FrameRate == TRational{30000, 1001}) return "ntsc";
    return "none";
  }

  TLogCapture log_;
  TLogLevel savedLevel_ = llInfo;
};

TEST_F(Targets, EveryTypeAndNormSetsItsStandard) {
  const struct {
    const char* Type;
    const char* Norm;
    int Width, Height;
    TRational Rate;
    const char* VideoCodec;
    const char* AudioCodec;
    const char* Format;
    // A Gop of -1 marks the dv and dv50 rows; for those the loop checks that no named codec option
    // is set at all.
    int64_t Gop, BitRate, MaxRate, MinRate, BufSize, AudioBitRate, PacketSize;  // -1: not set by this type
    int SampleRate;
    const char* PixFmt;  // nullptr: not set
    float Aspect;        // 0: not set
  } cases[] = {
      {"vcd", "pal", 352, 288, {25, 1}, "mpeg1video", "mp2", "vcd", 15, 1150000, 1150000, 1150000, 327680, 224000,
       2324, 44100, nullptr, 4.0f / 3},
      {"vcd", "ntsc", 352, 240, {30000, 1001}, "mpeg1video", "mp2", "vcd", 18, 1150000, 1150000, 1150000, 327680,
       224000, 2324, 44100, nullptr, 4.0f / 3},
      {"vcd", "film", 352, 240, {24000, 1001}, "mpeg1video", "mp2", "vcd", 18, 1150000, 1150000, 1150000, 327680,
       224000, 2324, 44100, nullptr, 4.0f / 3},
      {"svcd", "pal", 480, 576, {25, 1}, "mpeg2video", "mp2", "svcd", 15, 2040000, 2516000, 0, 1835008, 224000, 2324,
       44100, nullptr, 4.0f / 3},
      {"svcd", "ntsc", 480, 480, {30000, 1001}, "mpeg2video", "mp2", "svcd", 18, 2040000, 2516000, 0, 1835008,
       224000, 2324, 44100, nullptr, 4.0f / 3},
      {"svcd", "film", 480, 480, {24000, 1001}, "mpeg2video", "mp2", "svcd", 18, 2040000, 2516000, 0, 1835008,
       224000, 2324, 44100, nullptr, 4.0f / 3},
      {"dvd", "pal", 720, 576, {25, 1}, "mpeg2video", "ac3", "dvd", 15, 6000000, 9000000, 0, 1835008, 448000, 2048,
       48000, nullptr, 16.0f / 9},
      {"dvd", "ntsc", 720, 480, {30000, 1001}, "mpeg2video", "ac3", "dvd", 18, 6000000, 9000000, 0, 1835008, 448000,
       2048, 48000, nullptr, 16.0f / 9},
      {"dvd", "film", 720, 480, {24000, 1001}, "mpeg2video", "ac3", "dvd", 18, 6000000, 9000000, 0, 1835008, 448000,
       2048, 48000, nullptr, 16.0f / 9},
      {"dv", "pal", 720, 576, {25, 1}, "", "", "dv", -1, -1, -1, -1, -1, -1, -1, 48000, "yuv420p", 0},
      {"dv", "ntsc", 720, 480, {30000, 1001}, "", "", "dv", -1, -1, -1, -1, -1, -1, -1, 48000, "yuv411p", 0},
      {"dv", "film", 720, 480, {24000, 1001}, "", "", "dv", -1, -1, -1, -1, -1, -1, -1, 48000, "yuv411p", 0},
      {"dv50", "pal", 720, 576, {25, 1}, "", "", "dv", -1, -1, -1, -1, -1, -1, -1, 48000, "yuv422p", 0},
      {"dv50", "ntsc", 720, 480, {30000, 1001}, "", "", "dv", -1, -1, -1, -1, -1, -1, -1, 48000, "yuv422p", 0},
      {"dv50", "film", 720, 480, {24000, 1001}, "", "", "dv", -1, -1, -1, -1, -1, -1, -1, 48000, "yuv422p", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Type) + " " + c.Norm);
    // Reset between cases keeps one target's options from showing up in the next case's checks.
    Job().Reset();
    // Mono is set first, and every row still expects two channels afterwards.
    Job().SetAudioChannels(1);
    ASSERT_EQ(Apply(c.Type, c.Norm), "");
    EXPECT_EQ(Opt().FrameWidth, c.Width);
    EXPECT_EQ(Opt().FrameHeight, c.Height);
    EXPECT_EQ(Opt().FrameRate, c.Rate);
    EXPECT_EQ(Opt().VideoCodecName, c.VideoCodec);
    EXPECT_EQ(Opt().AudioCodecName, c.AudioCodec);
    EXPECT_EQ(Opt().ForcedFormat, c.Format);
    EXPECT_EQ(Opt().AudioSampleRate, c.SampleRate);
    // Every standard here carries stereo sound.
    EXPECT_EQ(Opt().AudioChannels, 2);
    EXPECT_FLOAT_EQ(Opt().FrameAspectRatio, c.Aspect);
    EXPECT_EQ(Opt().FramePixFmt, c.PixFmt ? int(ff::av_get_pix_fmt(c.PixFmt)) : -1);
    // For dv types, no codec or format options are named, so the per-option reads below would have
    // nothing to read.
    if (c.Gop < 0) {
      EXPECT_TRUE(Job().SetOptionNames().empty());
      continue;
    }
    EXPECT_EQ(CodecInt(AVMEDIA_TYPE_VIDEO, "g"), c.Gop);
    EXPECT_EQ(CodecInt(AVMEDIA_TYPE_VIDEO, "b"), c.BitRate);
    EXPECT_EQ(CodecInt(AVMEDIA_TYPE_VIDEO, "maxrate"), c.MaxRate);
    EXPECT_EQ(CodecInt(AVMEDIA_TYPE_VIDEO, "minrate"), c.MinRate);
    EXPECT_EQ(CodecInt(AVMEDIA_TYPE_VIDEO, "bufsize"), c.BufSize);
    EXPECT_EQ(CodecInt(AVMEDIA_TYPE_AUDIO, "ab"), c.AudioBitRate);
    // The packet size is a format option, not a codec option, so it is read through the format
    // option set.
    EXPECT_EQ(FormatInt("packetsize"), c.PacketSize);
  }
}

TEST_F(Targets, VcdPreloadsTheMuxAndOthersLeaveIt) {
  // vcd sets a mux preload of 0.44 and dvd one of 0.5.
  ASSERT_EQ(Apply("vcd", "pal"), "");
  EXPECT_FLOAT_EQ(Opt().MuxPreload, 0.44f);
  Job().Reset();
  ASSERT_EQ(Apply("dvd", "pal"), "");
  EXPECT_FLOAT_EQ(Opt().MuxPreload, 0.5f);
}

TEST_F(Targets, ChannelCountsOtherThanMonoStayForSvcdAndDvd) {
  const struct {
    const char* Type;
    int Before, After;
  } cases[] = {{"svcd", 6, 6}, {"dvd", 6, 6}, {"dvd", 1, 2}, {"vcd", 6, 2}, {"dv", 6, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type);
    Job().Reset();
    Job().SetAudioChannels(c.Before);
    ASSERT_EQ(Apply(c.Type, "ntsc"), "");
    EXPECT_EQ(Opt().AudioChannels, c.After);
  }
}

TEST_F(Targets, AutomaticNormNeedsAFrameRate) {
  // With no rate and no input, auto cannot settle a norm. Nothing is applied: no forced format and
  // no named options.
  EXPECT_EQ(Apply("dvd", "auto"), "frame_rate is invalid.");
  EXPECT_EQ(Opt().ForcedFormat, "");
  EXPECT_TRUE(Job().SetOptionNames().empty());
  // An explicit norm needs none.
  EXPECT_EQ(Apply("dvd", "pal"), "");
  EXPECT_EQ(ChosenNorm(), "pal");
}

TEST_F(Targets, NormFromTheFrameRate) {
  const struct {
    const char* Rate;
    const char* Fallback;
    const char* Norm;
  } cases[] = {
      {"25", "ntsc", "pal"},
      {"30000/1001", "pal", "ntsc"},
      {"29.97", "pal", "ntsc"},
      // Film rate material becomes NTSC video.
      {"24000/1001", "film", "ntsc"},
      // Nothing decides: the fallback does.
      {"15", "film", "film"},
      {"15", "ntsc", "ntsc"},
      {"24", "pal", "pal"},
      {"50", "anything", "pal"},
      {"30", "", "pal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Rate) + " " + c.Fallback);
    Job().Reset();
    Job().SetFrameRate(c.Rate);
    // For the rates in this table: 25 gives pal, 30000/1001 and 29.97 give ntsc, and film-rate
    // material gives ntsc even when the fallback is film. Rates 15 and 24 take the fallback, while
    // the last two rows give pal whatever their fallback says.
    ASSERT_EQ(Apply("dvd", "auto", c.Fallback), "");
    EXPECT_EQ(ChosenNorm(), c.Norm);
  }
}

TEST_F(Targets, NormFromTheVideoOfOpenedInputs) {
  const struct {
    const char* File;
    const char* Rate;  // set after opening, "" to keep the input's
    const char* Fallback;
    const char* Norm;
  } cases[] = {
      {"clip_ntsc.mpg", "", "pal", "ntsc"},
      // A rate that decides nothing: the input's video stream decides.
      {"clip_ntsc.mpg", "15", "pal", "ntsc"},
      {"clip.mp4", "15", "ntsc", "pal"},
      // 24 fps decides nothing either way.
      {"clip.mov", "15", "film", "film"},
      {"audio.wav", "15", "ntsc", "ntsc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.File) + " " + c.Rate);
    Job().Reset();
    // The input is opened before the rate is set, so a rate that decides nothing leaves the choice
    // to the input's video. audio.wav ends at its fallback.
    ASSERT_TRUE(Job().AddInputFile(Fixture(c.File))) << Job().LastErrMsg();
    // An empty rate leaves the frame rate as it was; for the first row the input alone decides.
    Job().SetFrameRate(c.Rate);
    ASSERT_EQ(Apply("dvd", "auto", c.Fallback), "");
    EXPECT_EQ(ChosenNorm(), c.Norm);
  }
}

TEST_F(Targets, DetectionIsLoggedWhenVerbose) {
  const struct {
    const char* Rate;
    const char* Norm;
    const char* Fallback;
    int Verbosity;
    const char* Line;  // nullptr: no line
  } cases[] = {
      {"25", "auto", "ntsc", 1, "Assuming PAL for target."},
      {"30000/1001", "", "pal", 1, "Assuming NTSC for target."},
      {"15", "auto", "film", 2, "Assuming NTSC for target."},
      {"15", "auto", "pal", 1, "Assuming PAL for target."},
      {"25", "auto", "pal", 0, nullptr},
      {"25", "pal", "pal", 1, nullptr},
      {"25", "film", "pal", 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Rate) + " " + c.Norm + " " + std::to_string(c.Verbosity));
    Job().Reset();
    Job().SetFrameRate(c.Rate);
    // Verbosity 0 suppresses the line; an explicit pal or film norm logs nothing; an empty norm is
    // detected like auto.
    Job().SetVerbosity(c.Verbosity);
    log_.Clear();
    ASSERT_EQ(Apply("vcd", c.Norm, c.Fallback), "");
    // A positive case needs the exact line at llVerbose. A negative case looks only for the shared
    // suffix, so any "Assuming ... for target." line fails it.
    if (c.Line)
      EXPECT_TRUE(log_.Contains(c.Line, llVerbose));
    else
      EXPECT_FALSE(log_.Contains("for target."));
  }
}

TEST_F(Targets, AspectRatioIsAssumedOnlyWhenNoneIsSet) {
  const struct {
    const char* Type;
    const char* Aspect;  // set before, "" for none
    float Result;
    const char* Line;  // nullptr: no line
  } cases[] = {
      {"vcd", "", 4.0f / 3, "Assuming 4:3 for aspect ratio"},
      {"svcd", "", 4.0f / 3, "Assuming 4:3 for aspect ratio"},
      {"dvd", "", 16.0f / 9, "Assuming 16:9 for aspect ratio"},
      {"vcd", "16:9", 16.0f / 9, nullptr},
      {"dvd", "4:3", 4.0f / 3, nullptr},
      {"dv", "", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Type) + " " + c.Aspect);
    Job().Reset();
    Job().SetAspectRatio(c.Aspect);
    log_.Clear();
    // vcd and svcd assume 4:3 and dvd assumes 16:9 when none is set, logged at llInfo. A ratio
    // given beforehand is kept without a line, and dv leaves the ratio at 0.
    ASSERT_EQ(Apply(c.Type, "pal"), "");
    EXPECT_FLOAT_EQ(Opt().FrameAspectRatio, c.Result);
    if (c.Line)
      EXPECT_TRUE(log_.Contains(c.Line, llInfo));
    else
      EXPECT_FALSE(log_.Contains("for aspect ratio"));
  }
}

TEST_F(Targets, UnknownTypesFail) {
  // Type names must match exactly: wrong case, an added letter or a trailing space all fail, and
  // nothing is applied.
  for (const char* type : {"", "DVD", "vcdx", "dvd ", "hdtv"}) {
    SCOPED_TRACE(type);
    Job().Reset();
    EXPECT_EQ(Apply(type, "ntsc"), "Unknown target type");
    EXPECT_EQ(Opt().ForcedFormat, "");
    EXPECT_TRUE(Job().SetOptionNames().empty());
  }
  // The norm is settled first.
  Job().Reset();
  // The norm is settled before the type is checked, so auto with no rate reports the rate error
  // even for an unknown type.
  EXPECT_EQ(Apply("hdtv", "auto"), "frame_rate is invalid.");
}

TEST_F(Targets, TheTargetOptionSplitsTheNormPrefix) {
  const struct {
    const char* Value;
    const char* Norm;
  } cases[] = {{"pal-dvd", "pal"}, {"ntsc-svcd", "ntsc"}, {"film-vcd", "film"}, {" ntsc-dv ", "ntsc"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    Job().Reset();
    // The value has the form norm-type. Surrounding spaces are accepted, and the prefix picks the
    // norm directly.
    EXPECT_EQ(RaisedBy([&] { Job().ParseOption("target", c.Value); }), "");
    EXPECT_EQ(ChosenNorm(), c.Norm);
  }
  Job().Reset();
  // Without a norm prefix the norm is detected, which fails until a rate is given; with r set to
  // 25 it becomes pal.
  EXPECT_EQ(RaisedBy([&] { Job().ParseOption("target", "dvd"); }), "frame_rate is invalid.");
  Job().ParseOption("r", "25");
  EXPECT_EQ(RaisedBy([&] { Job().ParseOption("target", "dvd"); }), "");
  EXPECT_EQ(ChosenNorm(), "pal");
}

}  // namespace

// Sources shaped like real files (tests/fixtures/more/engine_shapes.sh),
// each converted to the common containers, whole and cut on the input side
// between two key frames: every run ends well, lasts what it should, and
// keeps picture and sound together.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/engine.h"
#include "support/fixtures.h"
#include "support/media_timing.h"
#include "support/temp_dir.h"

using namespace tavo;

namespace {

using TOptions = std::vector<std::pair<const char*, const char*>>;

const char* const kShapes[] = {"shape_vorbis.webm",  "shape_aac_cut.mp4",  "shape_mono22k.mkv",
                               "shape_51.mkv",       "shape_no_sound.mp4", "shape_late_sound.mkv"};

const struct {
  const char* Output;
  TOptions Options;  // what a user gives; the rest is the container's choice
} kTargets[] = {
    {"mp3.avi", {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}}},
    {"ac3.avi", {{"vcodec", "mpeg4"}, {"acodec", "ac3"}}},
    {"out.ogg", {}},
    {"out.mkv", {}},
    {"out.mpg", {}},
    {"out.mp4", {}},
    {"out.flv", {{"ar", "44100"}}},  // FLV knows 44.1, 22.05 and 11.025 kHz only
};

constexpr double kCutStart = 0.6;  // between the sources' first two key frames
constexpr double kCutLength = 1.0;

// Flash and beep within 0.3 s of each other: how far the beep comes after.
// A flash on the very first picture has no start to see.
std::vector<double> FlashToBeep(const TMediaTimes& t) {
  std::vector<double> offsets;
  for (size_t i = 1; i < t.Video.Levels.size(); ++i) {
    const TTimedValue& v = t.Video.Levels[i];
    const bool flashStarts = v.Value > 200 && t.Video.Levels[i - 1].Value <= 200;
    if (!flashStarts) continue;
    const double beep = t.Audio.FirstAbove(-20.0, v.Time - 0.3);
    if (beep < v.Time + 0.3) offsets.push_back(beep - v.Time);
  }
  return offsets;
}

const TMediaTimes& SourceTimes(const std::string& file) {
  static std::mutex mutex;
  static std::map<std::string, TMediaTimes> known;
  std::lock_guard lock(mutex);
  auto it = known.find(file);
  if (it == known.end()) it = known.emplace(file, MeasureTimes(file)).first;
  return it->second;
}

class RealShapes : public EngineTest, public ::testing::WithParamInterface<std::tuple<const char*, bool>> {
 protected:
  TTempDir tmp_;
};

TEST_P(RealShapes, ConvertToEveryContainer) {
  const auto [shape, cut] = GetParam();
  const std::string source = Fixture(shape);
  const TMediaTimes& src = SourceTimes(source);
  ASSERT_TRUE(src.Video.Present);
  const std::vector<double> srcSync = FlashToBeep(src);
  for (const auto& target : kTargets) {
    SCOPED_TRACE(std::string(shape) + (cut ? " cut" : "") + " -> " + target.Output);
    job_ = std::make_unique<TFFmpeg>();
    if (cut) Job().ParseOption("ss", std::to_string(kCutStart));
    ASSERT_TRUE(Job().AddInputFile(source)) << Job().LastErrMsg();
    if (cut) Job().ParseOption("t", std::to_string(kCutLength));
    for (const auto& [name, value] : target.Options) Job().ParseOption(name, value);
    const std::string out = tmp_ / target.Output;
    ASSERT_GT(Job().AddOutputFile(out), 0) << Job().LastErrMsg();
    Job().Start(false);
    ASSERT_FALSE(Job().HasError()) << Job().ErrorText();
    EXPECT_TRUE(Job().Completed());

    const TMediaTimes t = MeasureTimes(out);
    ASSERT_TRUE(t.Video.Present);
    ASSERT_EQ(t.Audio.Present, src.Audio.Present);
    // The length asked for, or the source's, within a frame: counted in
    // pictures (an AVI shows a hole where its muxer moved the picture to
    // the sound's encoder delay).
    EXPECT_NEAR(t.Video.Pictures * t.Video.Frame, cut ? kCutLength : src.Video.Pictures * src.Video.Frame,
                t.Video.Frame + 1e-3)
        << "video from " << t.Video.Start << " to " << t.Video.End;
    if (!t.Audio.Present) continue;
    // The sound ends where the source's does (or at the cut's end), from
    // the file's start: encoders prime and pad it (MP3: 1105 samples, then
    // to a whole frame).
    const double first = std::min(t.Video.Start, t.Audio.Start);
    const double sourceEnd = src.Audio.Start + src.Audio.Length - std::min(src.Video.Start, src.Audio.Start);
    const double soundEnd = cut ? kCutLength : sourceEnd;
    EXPECT_GT(t.Audio.End - first, soundEnd - t.Audio.Frame) << "sound " << t.Audio.Start << "-" << t.Audio.End << ", expected to end at " << soundEnd << " (frame " << t.Audio.Frame << ")";
    EXPECT_LT(t.Audio.End - first, soundEnd + std::max(2 * t.Audio.Frame, 3000 / t.Audio.Rate)) << "sound " << t.Audio.Start << "-" << t.Audio.End << ", expected to end at " << soundEnd << " (frame " << t.Audio.Frame << ")";
    // Both start together, or as far apart as in the source; after a cut
    // the first picture may come up to a frame after it.
    const double apart = t.Audio.Start - t.Video.Start;
    const double apartInSource = cut ? 0.0 : src.Audio.Start - src.Video.Start;
    const double slack = t.Audio.Frame + (cut ? t.Video.Frame : 0.0);
    EXPECT_TRUE(std::abs(apart) <= slack || std::abs(apart - apartInSource) <= slack)
        << "video starts at " << t.Video.Start << ", sound at " << t.Audio.Start << " (frame " << t.Audio.Frame << ")";
    // Every flash keeps its beep where the source has it: a constant rate
    // places a picture up to one and a half frames off, an encoder's priming
    // delays the sound by up to a frame where the container cannot say so.
    ASSERT_FALSE(srcSync.empty());
    const std::vector<double> sync = FlashToBeep(t);
    EXPECT_FALSE(sync.empty()) << "no flash with its beep";
    for (double offset : sync)
      EXPECT_NEAR(offset, srcSync.back(), 1.5 * t.Video.Frame + t.Audio.Frame) << "beep moved (frames " << t.Video.Frame << ", " << t.Audio.Frame << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, RealShapes, ::testing::Combine(::testing::ValuesIn(kShapes), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<RealShapes::ParamType>& p) {
                           std::string name = std::get<0>(p.param);
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name + (std::get<1>(p.param) ? "_cut" : "_whole");
                         });

// Sound with a hole of half a second in the middle: the hole is kept (filled
// with silence), not closed, so the beep after it still comes with its flash
// and the sound still ends where the picture does.
TEST_F(EngineTest, SoundHoleIsFilledNotClosed) {
  const std::string source = Fixture("sound_hole.mkv");
  const TMediaTimes& src = SourceTimes(source);
  const std::vector<double> srcSync = FlashToBeep(src);
  ASSERT_EQ(srcSync.size(), 2u) << "the flashes at 1 s and 2 s, each with its beep";
  TTempDir tmp;
  for (const auto& target : kTargets) {
    SCOPED_TRACE(target.Output);
    job_ = std::make_unique<TFFmpeg>();
    ASSERT_TRUE(Job().AddInputFile(source)) << Job().LastErrMsg();
    for (const auto& [name, value] : target.Options) Job().ParseOption(name, value);
    const std::string out = tmp / target.Output;
    ASSERT_GT(Job().AddOutputFile(out), 0) << Job().LastErrMsg();
    Job().Start(false);
    ASSERT_FALSE(Job().HasError()) << Job().ErrorText();

    const TMediaTimes t = MeasureTimes(out);
    ASSERT_TRUE(t.Audio.Present);
    const std::vector<double> sync = FlashToBeep(t);
    ASSERT_EQ(sync.size(), srcSync.size()) << "a flash lost its beep: the hole was closed";
    for (size_t i = 0; i < sync.size(); ++i)
      EXPECT_NEAR(sync[i], srcSync[i], 1.5 * t.Video.Frame + t.Audio.Frame) << "beep " << i << " moved";
    const double first = std::min(t.Video.Start, t.Audio.Start);
    EXPECT_GT(t.Audio.End - first, 3.0 - 2 * t.Audio.Frame) << "the sound ends early: the hole was closed";
  }
}

}  // namespace

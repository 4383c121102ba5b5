// Seeks on files as they come: transport streams without an index, a
// picture gap, near the end with sound, back to the start, and one seek
// right after another. A seek that waits returns with the picture that is on
// screen at its target.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "player/player.h"
#include "player_harness.h"
#include "support/ffprobe.h"
#include "support/fixtures.h"
#include "support/libraries.h"

using namespace tavo;
using namespace tavo::test;

namespace {

// The times (microseconds from the file's start) of the file's pictures, as
// the ffmpeg CLI decodes them.
std::vector<int64_t> PictureTimes(const std::string& file) {
  const double start =
      std::stod(RunCommand("ffprobe -v error -show_entries format=start_time -of csv=p=0 " + ShellQuote(file)));
  std::istringstream lines(RunCommand("ffprobe -v error -select_streams v:0 -show_entries "
                                      "frame=best_effort_timestamp_time -of csv=p=0 " +
                                      ShellQuote(file)));
  std::vector<int64_t> times;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) times.push_back(std::llround((std::stod(line) - start) * 1e6));
  std::sort(times.begin(), times.end());
  return times;
}

// The picture on screen at the target: the last one due by then (half a
// frame of leeway), or the first.
int64_t PictureAt(const std::vector<int64_t>& times, int64_t target) {
  int64_t shown = times.front();
  for (int64_t t : times)
    if (t <= target + 20000) shown = t;
  return shown;
}

struct TSeekCase {
  const char* File;
  std::vector<int64_t> Targets;  // microseconds, in this order
  friend void PrintTo(const TSeekCase& c, std::ostream* os) { *os << c.File; }
};

class PlayerSeek : public testing::TestWithParam<TSeekCase> {
 protected:
  void SetUp() override {
    REQUIRE_LIBRARIES(PlayerLibraries);
    player_.SetAudioDriver(adDummy);
  }
  void TearDown() override { player_.Stop(true); }
  // A paused seek that waits: bounded, and it shows the picture at the target.
  void SeekAndCheck(int64_t target, const std::vector<int64_t>& times) {
    SCOPED_TRACE("seek to " + std::to_string(target));
    {
      TWatchdog dog(10, "paused seek to " + std::to_string(target) + " in " + player_.FileName());
      player_.Seek(0, true, target);
    }
    int64_t pts = -1;
    player_.GetCurrentFrame(pts);
    const int64_t expected = PictureAt(times, target);
    EXPECT_NEAR(double(pts), double(expected), 1000) << "picture shown";
    ASSERT_TRUE(PumpUntil([&] { return std::llabs(player_.CurrentPTS() - expected) <= 1000; }, 2))
        << "position " << player_.CurrentPTS() << ", expected " << expected;
  }
  TMemorySurface surface_{160, 120};  // outlives the player's last picture
  TDUVuveru player_;
};

// Paused, so that each picture shown is the seek's own. The transport streams
// have no index; the 0.48 s between their key frames must not show.
TEST_P(PlayerSeek, PausedSeekShowsThePictureAtTheTarget) {
  const TSeekCase& c = GetParam();
  const std::vector<int64_t> times = PictureTimes(Fixture(c.File));
  ASSERT_GT(times.size(), 20u);
  ASSERT_TRUE(player_.Open(Fixture(c.File), &surface_)) << player_.LastErrMsg();
  ASSERT_TRUE(PumpUntil([&] { return surface_.Shown() > 0; }, 5));
  player_.Pause();
  for (const int64_t target : c.Targets) ASSERT_NO_FATAL_FAILURE(SeekAndCheck(target, times));
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlayerSeek,
    testing::Values(
        // Near the end with sound queued: the paused player's sound never drains.
        TSeekCase{"play_mpeg2.ts", {3900000, 0, 500000, 1700000, 3500000, 4760000, 40000}},
        TSeekCase{"play_h264.ts", {3900000, 0, 500000, 1700000, 3500000, 4760000}},
        // Nothing between 1.96 and 3.44 s: the picture of 1.96 s stays on screen.
        TSeekCase{"play_gap.mp4", {4000000, 2500000, 3000000, 0, 3440000, 1000000, 3420000}},
        TSeekCase{"keys_1s.mkv", {3960000, 0, 2360000, 0}}),
    [](const testing::TestParamInfo<TSeekCase>& info) {
      std::string name = info.param.File;
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// A seek to the end, then at once another that waits, many times: the second
// must always come back with its own picture.
TEST(PlayerSeekRace, SeekRightAfterASeekToTheEndReturnsWithItsPicture) {
  REQUIRE_LIBRARIES(PlayerLibraries);
  std::mt19937 random(1717);
  for (const char* file : {"play_mpeg2.ts", "keys_1s.mkv", "play_gap.mp4"}) {
    SCOPED_TRACE(file);
    const std::vector<int64_t> times = PictureTimes(Fixture(file));
    TDUVuveru player;
    player.SetAudioDriver(adDummy);
    TMemorySurface surface(160, 120);
    ASSERT_TRUE(player.Open(Fixture(file), &surface)) << player.LastErrMsg();
    player.Pause();
    const int64_t duration = player.Duration();
    for (int round = 0; round < 60; ++round) {
      SCOPED_TRACE(round);
      const int64_t target = int64_t(random() % uint64_t(duration - 200000));
      {
        TWatchdog dog(10, std::string("seek after a seek to the end in ") + file);
        player.Seek(0, true, duration);
        PumpFor(double(random() % 25) / 1000);
        player.Seek(0, true, target);
      }
      int64_t pts = -1;
      player.GetCurrentFrame(pts);
      ASSERT_NEAR(double(pts), double(PictureAt(times, target)), 1000) << "target " << target;
    }
    player.Stop(true);
  }
}

// Rewinding while playing: the first picture and the position start again
// from 0, not from where the clock was.
TEST(PlayerRewind, PictureAndPositionAfterARewindWhilePlayingAreNearTheStart) {
  REQUIRE_LIBRARIES(PlayerLibraries);
  TDUVuveru player;
  player.SetAudioDriver(adDummy);
  TMemorySurface surface(160, 120);
  ASSERT_TRUE(player.Open(Fixture("keys_1s.mkv"), &surface)) << player.LastErrMsg();
  player.Seek(0, true, 3000000);
  ASSERT_TRUE(PumpUntil([&] { return player.CurrentPTS() > 3200000; }, 5));
  {
    TWatchdog dog(10, "rewind while playing");
    player.Seek(0, true, 0);
  }
  int64_t pts = -1;
  player.GetCurrentFrame(pts);
  EXPECT_LT(pts, 400000);
  PumpFor(0.05);
  EXPECT_LT(player.CurrentPTS(), 400000);
  player.Stop(true);
}

}  // namespace

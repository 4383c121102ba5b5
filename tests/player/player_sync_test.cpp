// Long runs of the player: picture against sound over fifteen seconds, and
// many rounds of open, play, seek, pause and stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "player/player.h"
#include "player_harness.h"
#include "support/fixtures.h"
#include "support/libraries.h"
#include "support/temp_dir.h"

using namespace tavo;
using namespace tavo::test;

namespace {

// Notes the sound's clock whenever a white picture follows a dark one.
class TFlashSurface : public IPlayerSurface {
 public:
  explicit TFlashSurface(TCustomPlayer& player) : player_(player) {}
  void SurfaceSize(int& width, int& height) const override { width = 160, height = 120; }
  void ShowPicture(const FrameBitmap& picture, int, int) override {
    const bool white = MeanLevel(picture, 0, 0, picture.Width(), picture.Height()) > 128;
    if (white && !white_) {
      std::lock_guard lock(mutex_);
      flashes_.push_back(player_.AudioClock());
    }
    white_ = white;
  }
  void ClearPicture() override {}
  std::vector<int64_t> Flashes() const {
    std::lock_guard lock(mutex_);
    return flashes_;
  }

 private:
  TCustomPlayer& player_;
  bool white_ = false;  // play thread only
  mutable std::mutex mutex_;
  std::vector<int64_t> flashes_;
};

// How far the pictures of a flashing clip were from the sound: the sound's
// clock at each flash, against the whole second the flash belongs to.
struct TSyncVerdict {
  size_t Flashes = 0;
  size_t Outside = 0;    // flashes more than 40 ms from their second
  int64_t Worst = 0;     // microseconds
  double DriftPerMinute = 0;  // microseconds the picture moves per minute
};

TSyncVerdict JudgeSync(const std::vector<int64_t>& flashes) {
  TSyncVerdict v;
  v.Flashes = flashes.size();
  std::vector<double> at, off;
  for (int64_t clock : flashes) {
    const int64_t second = (clock + 500000) / 1000000 * 1000000;
    const int64_t apart = clock - second;
    v.Worst = std::max<int64_t>(v.Worst, std::llabs(apart));
    v.Outside += std::llabs(apart) >= 40000;
    at.push_back(second / 1e6);
    off.push_back(double(apart));
  }
  // How fast the offsets move, from the third second on (the sound device
  // settles over the first) and without the flashes already counted as
  // outside: the median of the slopes between every two flashes. A clock
  // that slowly runs away shows here long before a single flash is 40 ms out.
  std::vector<double> slopes;
  const auto counted = [&](size_t i) { return at[i] >= 2 && std::abs(off[i]) < 40000; };
  for (size_t i = 0; i < at.size(); ++i)
    for (size_t j = i + 1; j < at.size(); ++j)
      if (counted(i) && counted(j) && at[j] > at[i]) slopes.push_back((off[j] - off[i]) / (at[j] - at[i]));
  if (!slopes.empty()) {
    std::nth_element(slopes.begin(), slopes.begin() + ptrdiff_t(slopes.size() / 2), slopes.end());
    v.DriftPerMinute = slopes[slopes.size() / 2] * 60;
  }
  return v;
}

// In sync: at most one picture of the clip's flashes dropped, at most two
// held up by a busy machine, none 100 ms out, and no drift of 40 ms a minute.
::testing::AssertionResult InSync(const TSyncVerdict& v, size_t seconds) {
  if (v.Flashes + 1 < seconds) return ::testing::AssertionFailure() << v.Flashes << " flashes of " << seconds;
  if (v.Outside > 2) return ::testing::AssertionFailure() << v.Outside << " flashes more than 40 ms from the sound";
  if (v.Worst >= 100000) return ::testing::AssertionFailure() << "picture and sound apart by " << v.Worst / 1000 << " ms";
  if (std::abs(v.DriftPerMinute) >= 40000)
    return ::testing::AssertionFailure() << "picture drifts " << v.DriftPerMinute / 1000 << " ms a minute";
  return ::testing::AssertionSuccess();
}

// The checks themselves: a player that is out by a steady offset, that drifts
// slowly, drops pictures or shows one far off fails them; one whose first
// flashes come while the sound device settles, or two of whose flashes a busy
// machine holds up, passes.
TEST(PlayerSync, TheChecksTellARealDesyncFromABusyMachine) {
  auto flashes = [](int64_t offset, double driftPerSecond, int spikeAt) {
    std::vector<int64_t> clocks;
    for (int s = 0; s < 15; ++s)
      clocks.push_back(s * 1000000 + offset + int64_t(driftPerSecond * s) + (s == spikeAt ? 120000 : 0) +
                       (s % 3 - 1) * 3000);  // a few ms of jitter
    return clocks;
  };
  EXPECT_TRUE(InSync(JudgeSync(flashes(5000, 0, -1)), 15));
  std::vector<int64_t> busy = flashes(0, 0, -1);
  busy[0] += 37000, busy[1] += 17000, busy[12] += 60000, busy[14] += 55000;
  EXPECT_TRUE(InSync(JudgeSync(busy), 15));
  EXPECT_FALSE(InSync(JudgeSync(flashes(60000, 0, -1)), 15)) << "steady offset";
  EXPECT_FALSE(InSync(JudgeSync(flashes(0, 1000, -1)), 15)) << "a millisecond a second";
  EXPECT_FALSE(InSync(JudgeSync(flashes(0, 0, 7)), 15)) << "one picture far off";
  std::vector<int64_t> dropped = flashes(0, 0, -1);
  dropped.resize(12);
  EXPECT_FALSE(InSync(JudgeSync(dropped), 15)) << "pictures dropped";
}

// The clip flashes white and beeps at every whole second for 15 seconds: the
// flashes are shown in step with the sound's clock, and the beeps written are
// exactly a second of samples apart.
TEST(PlayerSync, PictureFollowsTheSound) {
  constexpr size_t kSeconds = 15;
  REQUIRE_LIBRARIES(PlayerLibraries);
  TTempDir temp;
  const std::string out = temp / "sound.raw";
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  TDUVuveru player;
  player.SetAudioDriver(adDisk);
  TEventRecord record;
  record.Attach(player);
  TFlashSurface surface(player);
  ASSERT_TRUE(player.Open(Fixture("avsync.mkv"), &surface)) << player.LastErrMsg();
  ASSERT_TRUE(PumpUntil([&] { return record.Count(psEnd) > 0; }, 45));
  player.Stop(true);

  const std::vector<int64_t> flashes = surface.Flashes();
  const TSyncVerdict verdict = JudgeSync(flashes);
  EXPECT_TRUE(InSync(verdict, kSeconds));
  std::printf("%zu flashes, at most %.1f ms from the sound's clock, drift %.1f ms a minute\n", flashes.size(),
              verdict.Worst / 1000.0, verdict.DriftPerMinute / 1000.0);
  if (getenv("TAVO_SYNC_DETAIL"))
    for (int64_t clock : flashes) std::printf("%.1f ", ((clock + 500000) % 1000000 - 500000) / 1000.0);

  const std::string bytes = ReadBytes(out);
  std::vector<int16_t> sound(bytes.size() / 2);
  std::memcpy(sound.data(), bytes.data(), sound.size() * 2);
  std::vector<size_t> beeps;
  size_t quiet = 44100;
  for (size_t i = 0; i < sound.size(); ++i) {
    if (std::abs(sound[i]) > 1000) {
      if (quiet > 22050) beeps.push_back(i);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  ASSERT_EQ(beeps.size(), kSeconds);
  for (size_t i = 1; i < beeps.size(); ++i) EXPECT_NEAR(double(beeps[i] - beeps[i - 1]), 44100, 1) << i;
}

// Random rounds over every fixture kind; a hang, crash or leak fails the run
// (the sanitizer builds check the last two).
TEST(PlayerStress, TwoHundredRoundsOfOpenPlaySeekPauseStop) {
  REQUIRE_LIBRARIES(PlayerLibraries);
  const char* files[] = {"clip.mp4",  "clip.avi",  "clip.mkv",     "clip_ntsc.mpg", "clip.flv",
                         "clip.wmv",  "clip.mov",  "clip.3gp",     "clip.ts",       "anamorphic.mp4",
                         "audio.mp3", "audio.wav", "audio.ogg",    "audio.m4a",     "audio.ac3",
                         "subs.mkv",  "text.mp4",  "two_audio.mkv", "keys_1s.mkv",  "truncated.mp4"};
  std::mt19937 random(20261212);
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  TDUVuveru player;
  player.SetAudioDriver(adDummy);
  TEventRecord record;
  record.Attach(player);
  TMemorySurface surface(200, 150);
  int opened = 0;
  for (int round = 0; round < 200; ++round) {
    const std::string file = Fixture(files[pick(std::size(files))]);
    SCOPED_TRACE(std::to_string(round) + " " + file);
    player.SetHook(pick(4) == 0);
    player.OnHook = [](TCustomPlayer&, FrameBitmap& bmp, int64_t) {
      if (bmp.Height() > 0) std::memset(bmp.Row(0), 255, size_t(bmp.Width()) * 3);
    };
    if (!player.Open(file, pick(5) ? &surface : nullptr)) continue;
    ++opened;
    PumpFor(pick(80) / 1000.0);
    const int64_t duration = std::max<int64_t>(player.Duration(), 1);
    if (pick(2)) player.Pause();
    player.Seek(0, pick(2) == 0, int64_t(random() % uint64_t(duration)));
    if (pick(3) == 0) player.SeekRelative(0, false, pick(2) ? 1.0 : -1.0);
    PumpFor(pick(50) / 1000.0);
    player.CurrentFrame();
    if (pick(2)) player.Resume();
    if (pick(3) == 0) player.Stop(false);  // the next Open finishes it
  }
  player.Stop(true);
  EXPECT_GT(opened, 150);
  EXPECT_EQ(record.States.back(), psStop);
  EXPECT_FALSE(player.IsOpen());
}

}  // namespace

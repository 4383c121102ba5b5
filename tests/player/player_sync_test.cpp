// Long runs of the player: picture against sound over a minute, and many
// rounds of open, play, seek, pause and stop.
#include <gtest/gtest.h>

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

// The clip flashes white and beeps at every whole second for 60 seconds: each
// flash is shown when the sound's clock is within 40 ms of its second, and the
// beeps written are exactly a second of samples apart.
TEST(PlayerSync, PictureFollowsTheSoundForAMinute) {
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
  ASSERT_TRUE(PumpUntil([&] { return record.Count(psEnd) > 0; }, 90));
  player.Stop(true);

  const std::vector<int64_t> flashes = surface.Flashes();
  EXPECT_GE(flashes.size(), 57u);  // a late picture may be dropped now and then
  int64_t worst = 0;
  size_t within = 0;
  for (int64_t clock : flashes) {
    const int64_t second = (clock + 500000) / 1000000 * 1000000;
    worst = std::max<int64_t>(worst, std::llabs(clock - second));
    within += std::llabs(clock - second) < 40000;
  }
  // A machine busy with other work may hold the play thread up once or twice.
  EXPECT_GE(within + 2, flashes.size()) << "flashes more than 40 ms from the sound: " << flashes.size() - within;
  EXPECT_LT(worst, 100000) << "picture and sound apart by " << worst / 1000 << " ms";
  std::printf("%zu flashes, at most %.1f ms from the sound's clock\n", flashes.size(), worst / 1000.0);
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
  ASSERT_EQ(beeps.size(), 60u);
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

// The player when pictures come late: a hook that takes longer than a
// picture lasts, and a file that claims to last far longer than it does.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "player/player.h"
#include "player_harness.h"
#include "support/fixtures.h"
#include "support/libraries.h"

using namespace tavo;
using namespace tavo::test;

namespace {

// Keeps the time of every picture handed to it, as the player captures it.
class TShownTimes : public IPlayerSurface {
 public:
  explicit TShownTimes(TCustomPlayer& player) : player_(player) {}
  void SurfaceSize(int& width, int& height) const override {
    width = 160;
    height = 120;
  }
  void ShowPicture(const FrameBitmap&, int, int) override {
    int64_t pts = -1;
    player_.GetCurrentFrame(pts);
    std::lock_guard lock(mutex_);
    times_.push_back(pts);
  }
  void ClearPicture() override {}
  std::vector<int64_t> Times() const {
    std::lock_guard lock(mutex_);
    return times_;
  }

 private:
  TCustomPlayer& player_;
  mutable std::mutex mutex_;
  std::vector<int64_t> times_;
};

// A hook that takes longer than a picture lasts on a clip with sound (25
// pictures a second), and at 600 ms longer than the half second after which
// a late picture used to be dropped even when no other was queued: the sound
// plays on, and pictures keep coming, each newer than the one before.
class PlayerSlowHook : public ::testing::TestWithParam<int> {};

TEST_P(PlayerSlowHook, StillShowsPicturesThatFollowTheSound) {
  REQUIRE_LIBRARIES(PlayerLibraries);
  const auto hookTakes = std::chrono::milliseconds(GetParam());
  TDUVuveru player;
  player.SetAudioDriver(adDummy);
  player.SetHook(true);
  player.OnHook = [hookTakes](TCustomPlayer&, FrameBitmap&, int64_t) { std::this_thread::sleep_for(hookTakes); };
  TShownTimes surface(player);
  ASSERT_TRUE(player.Open(Fixture("keys_1s.mkv"), &surface)) << player.LastErrMsg();
  PumpFor(1.5);
  const size_t early = surface.Times().size();
  PumpFor(2.0);
  const std::vector<int64_t> times = surface.Times();
  const TPictureCounts counts = player.PictureCounts();
  const int64_t sound = player.AudioClock();
  player.Stop(true);
  EXPECT_GT(early, 0u) << "no picture in the first 1.5 s";
  EXPECT_GT(times.size(), early) << "no picture after the first 1.5 s";
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]) << "went back at " << i;
  EXPECT_GT(counts.Skipped + counts.Overtaken, 0) << "the decoder kept handing every picture to the slow hook";
  // The newest picture was passed on near the sound's time, then held by the
  // hook, and the next is on its way: never much more than two hook times.
  ASSERT_FALSE(times.empty());
  EXPECT_LT(double(sound - times.back()), 2 * GetParam() * 1e3 + 0.5e6)
      << "the pictures fell behind the sound at " << sound / 1e6 << " s";
  std::printf("hook %d ms: %zu pictures shown in 3.5 s (%zu in the first 1.5 s); decoded %lld, passed over %lld, "
              "overtaken %lld; newest picture %.2f s behind the sound\n",
              GetParam(), times.size(), early, static_cast<long long>(counts.Decoded),
              static_cast<long long>(counts.Skipped), static_cast<long long>(counts.Overtaken),
              (sound - times.back()) / 1e6);
}

INSTANTIATE_TEST_SUITE_P(HookTimes, PlayerSlowHook, ::testing::Values(300, 600),
                         [](const ::testing::TestParamInfo<int>& p) { return std::to_string(p.param) + "ms"; });

// A 2 s clip whose container claims 39.8 hours: played to its end, the last
// position is where its pictures and sound end.
TEST(PlayerBusy, EndOfAFileWithAWrongDurationIsWhereItsPicturesEnd) {
  REQUIRE_LIBRARIES(PlayerLibraries);
  TDUVuveru player;
  player.SetAudioDriver(adDummy);
  TEventRecord record;
  record.Attach(player);
  TMemorySurface surface(160, 120);
  ASSERT_TRUE(player.Open(Fixture("bogus_duration.mp4"), &surface)) << player.LastErrMsg();
  EXPECT_GT(player.Duration(), int64_t(3600) * 1000000) << "the fixture no longer claims hours";
  ASSERT_TRUE(PumpUntil([&] { return record.Count(psEnd) > 0; }, 20));
  PumpFor(0.3);
  player.Stop(true);
  ASSERT_FALSE(record.Positions.empty());
  EXPECT_NEAR(double(record.Positions.back()), 2e6, 0.15e6);
  for (int64_t p : record.Positions) EXPECT_LT(p, 2300000) << "a position past the pictures and the sound";
}

}  // namespace

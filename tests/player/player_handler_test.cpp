// What handlers may do: stop the player or open the next file from a
// position or state report, on the main thread or on the delivery thread.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "player/player.h"
#include "player_harness.h"
#include "support/fixtures.h"
#include "support/libraries.h"

using namespace tavo;
using namespace tavo::test;

namespace {

struct THandlerCase {
  bool AtTheEnd;    // the psEnd state handler acts; else a position handler past 0.3 s
  bool OpenNext;    // opens the next file; else Stop(true)
  bool MainThread;  // TriggerEventInMainThread
  friend void PrintTo(const THandlerCase& c, std::ostream* os) {
    *os << (c.AtTheEnd ? "end " : "position ") << (c.OpenNext ? "opens next " : "stops ")
        << (c.MainThread ? "on the main thread" : "on the delivery thread");
  }
};

class PlayerHandler : public testing::TestWithParam<THandlerCase> {};

// A playlist: the handler acts once; it never hangs, the closed file's stop
// is reported, and the next file plays.
TEST_P(PlayerHandler, StopOrOpenFromAHandlerNeverHangs) {
  REQUIRE_LIBRARIES(PlayerLibraries);
  const THandlerCase c = GetParam();
  TMemorySurface surface(160, 120);
  TDUVuveru player;
  player.SetAudioDriver(adDummy);
  player.SetTriggerEventInMainThread(c.MainThread);
  std::mutex mutex;
  std::vector<TPlayState> states;
  std::atomic<int> acted{0};  // 1 acting, 2 done
  std::atomic<bool> opened{false};
  auto act = [&](TCustomPlayer& p) {
    if (acted.exchange(1) != 0) return;
    if (c.OpenNext)
      opened = p.Open(Fixture("audio.wav"), &surface);
    else
      p.Stop(true);
    acted = 2;
  };
  player.OnState = [&](TCustomPlayer& p, TPlayState state) {
    {
      std::lock_guard lock(mutex);
      states.push_back(state);
    }
    if (c.AtTheEnd && state == psEnd) act(p);
  };
  player.OnPosition = [&](TCustomPlayer& p, int64_t pts) {
    if (!c.AtTheEnd && pts > 300000) act(p);
  };
  ASSERT_TRUE(player.Open(Fixture("play_w174.avi"), &surface)) << player.LastErrMsg();
  {
    TWatchdog dog(20, "a handler that stops or opens");
    ASSERT_TRUE(PumpUntil([&] { return acted.load() == 2; }, 15));
  }
  auto seen = [&](TPlayState first, TPlayState then) {
    std::lock_guard lock(mutex);
    auto at = std::find(states.begin(), states.end(), first);
    return at != states.end() && std::find(at + 1, states.end(), then) != states.end();
  };
  if (c.OpenNext) {
    EXPECT_TRUE(opened.load()) << player.LastErrMsg();
    EXPECT_EQ(player.FileName(), Fixture("audio.wav"));
    ASSERT_TRUE(PumpUntil([&] { return player.CurrentPTS() > 100000; }, 5)) << "the next file plays";
    // The first file's stop comes before the next file's start.
    ASSERT_TRUE(PumpUntil([&] { return seen(psStop, psPlay); }, 5));
  } else {
    EXPECT_FALSE(player.IsOpen());
    ASSERT_TRUE(PumpUntil([&] {
      std::lock_guard lock(mutex);
      return !states.empty() && states.back() == psStop;
    }, 5));
  }
  {
    TWatchdog dog(20, "stop after a handler acted");
    player.Stop(true);
  }
  EXPECT_FALSE(player.IsOpen());
  player.OnState = nullptr;
  player.OnPosition = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerHandler,
                         testing::Values(THandlerCase{true, false, true}, THandlerCase{true, true, true},
                                         THandlerCase{false, false, true}, THandlerCase{false, true, true},
                                         THandlerCase{true, true, false}, THandlerCase{false, false, false}));

}  // namespace

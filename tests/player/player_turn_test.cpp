// A phone's clip stored landscape with a display matrix plays upright: the
// size the player reports, the picture on screen and the hook's bitmap are
// those of the shown picture, with the stored top-left marker where the
// matrix shows it.
#include <gtest/gtest.h>

#include "player/player.h"
#include "player_harness.h"
#include "support/libraries.h"
#include "support/temp_dir.h"
#include "support/turned_clips.h"

using namespace tavo;
using namespace tavo::test;

namespace {

TEST(PlayerTurn, TheCurrentFrameAndTheHookAreUpright) {
  REQUIRE_LIBRARIES(PlayerLibraries);
  TTempDir dir;
  const std::string base = dir / "base.mp4";
  ASSERT_NO_FATAL_FAILURE(MakeTurnBase(base));
  for (const TTurnTag& tag : TurnTags()) {
    SCOPED_TRACE(tag.Name);
    const std::string file = dir / (std::string(tag.Name) + ".mp4");
    ASSERT_NO_FATAL_FAILURE(MakeTurnedClip(base, file, TurnMatrix(tag)));
    const TShownPlace shown =
        ShownPlace(TurnMatrix(tag), kTurnBaseWidth, kTurnBaseHeight, kTurnMarker / 2.0, kTurnMarker / 2.0);
    TDUVuveru player;
    player.SetAudioDriver(adDummy);
    int openedWidth = 0, openedHeight = 0;
    player.OnFileOpen = [&](TCustomPlayer&, int64_t, int w, int h, int&, int&) { openedWidth = w, openedHeight = h; };
    std::mutex hookLock;
    TCorner hooked = TCorner::None;
    player.SetHook(true);
    player.OnHook = [&](TCustomPlayer&, FrameBitmap& bmp, int64_t) {
      const TCorner corner = FindMarker(PictureOf(bmp)).Corner;
      std::lock_guard lock(hookLock);
      hooked = corner;
    };
    ASSERT_TRUE(player.Open(file, nullptr)) << player.LastErrMsg();
    EXPECT_EQ(openedWidth, shown.Width);
    EXPECT_EQ(openedHeight, shown.Height);
    int64_t pts = -1;
    ASSERT_TRUE(PumpUntil([&] { return player.GetCurrentFrame(pts), pts >= 0; }, 10)) << "no picture shown";
    const FrameBitmap& bmp = player.CurrentFrame();
    EXPECT_EQ(bmp.Width(), shown.Width);
    EXPECT_EQ(bmp.Height(), shown.Height);
    EXPECT_EQ(CornerName(FindMarker(PictureOf(bmp)).Corner), std::string(CornerName(shown.Corner)));
    {
      std::lock_guard lock(hookLock);
      EXPECT_EQ(CornerName(hooked), std::string(CornerName(shown.Corner)));
    }
    player.Stop(true);
  }
}

}  // namespace

// The player shows each picture in its own colours: BT.709 HD bars by the
// BT.709 matrix, BT.601 SD bars by BT.601, a full-range picture as full
// range, and HLG bars tone-mapped as conversions to SDR do. The screen, the
// current frame (snapshots) and the hook's bitmap are compared with the
// ffmpeg CLI's RGB rendering of the same file.
#include <gtest/gtest.h>

#include "player/player.h"
#include "player_harness.h"
#include "support/colour_clips.h"
#include "support/libraries.h"
#include "support/temp_dir.h"

using namespace tavo;
using namespace tavo::test;

namespace {

TRgbPicture FromSurface(const TMemorySurface& surface) {
  TRgbPicture pic;
  int x0 = 0, y0 = 0;
  surface.Last(pic.Width, pic.Height, x0, y0);
  pic.Pixels.resize(size_t(pic.Width) * pic.Height * 3);
  for (int y = 0; y < pic.Height; ++y)
    for (int x = 0; x < pic.Width; ++x) {
      const std::array<int, 3> bgr = surface.Pixel(x, y);
      uint8_t* rgb = pic.Pixels.data() + (size_t(y) * pic.Width + x) * 3;
      rgb[0] = uint8_t(bgr[2]), rgb[1] = uint8_t(bgr[1]), rgb[2] = uint8_t(bgr[0]);
    }
  return pic;
}

struct TCase {
  const char* Name;
  int Width, Height;
  const char* Reference;  // the CLI's filters ("" reads the file's tags)
  TBars Bars;
  double Tolerance;       // levels
};

TEST(PlayerColour, ScreenSnapshotAndHookShowTheStreamsOwnColours) {
  REQUIRE_LIBRARIES(PlayerLibraries);
  TTempDir dir;
  ASSERT_NO_FATAL_FAILURE(MakeSdrBars(dir / "bt709.mp4", "1280x720", "bt709"));
  ASSERT_NO_FATAL_FAILURE(MakeSdrBars(dir / "bt601.mp4", "320x240", "smpte170m"));
  ASSERT_NO_FATAL_FAILURE(RunFFmpeg("-f lavfi -i smptehdbars=s=320x180:r=25 -t 0.4 -vf "
                                    "scale=out_range=full:out_color_matrix=bt709 -c:v libx264 -preset ultrafast "
                                    "-pix_fmt yuvj420p -color_range pc -colorspace bt709 " +
                                    ShellQuote(dir / "full.mp4")));
  ASSERT_NO_FATAL_FAILURE(MakeHdrBars(dir / "hlg.mp4", "arib-std-b67"));
  const std::string hlgLook = CliToneMapChain("arib-std-b67", 1000);
  const TCase cases[] = {{"bt709.mp4", 1280, 720, "", HdBars(), 3},
                         {"bt601.mp4", 320, 240, "", SdBars(), 3},
                         {"full.mp4", 320, 180, "", HdBars(), 3},
                         // The player's chain ends in 4:2:0 like the CLI's.
                         {"hlg.mp4", 384, 180, hlgLook.c_str(), HdBars(true), 4}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir / c.Name;
    const TRgbPicture reference = FilteredPicture(file, c.Reference, 0);
    ASSERT_EQ(reference.Width, c.Width);
    // Played twice: a hook hands its bitmap back, which rounds the colours
    // once more.
    for (const bool hook : {false, true}) {
      SCOPED_TRACE(hook ? "with a hook" : "without a hook");
      TMemorySurface surface(c.Width, c.Height);
      TDUVuveru player;
      player.SetAudioDriver(adDummy);
      std::mutex hookLock;
      TRgbPicture hooked;
      player.SetHook(hook);
      player.OnHook = [&](TCustomPlayer&, FrameBitmap& bmp, int64_t) {
        TRgbPicture picture = PictureOf(bmp);
        std::lock_guard lock(hookLock);
        hooked = std::move(picture);
      };
      ASSERT_TRUE(player.Open(file, &surface)) << player.LastErrMsg();
      int64_t pts = -1;
      ASSERT_TRUE(PumpUntil([&] { return player.GetCurrentFrame(pts), pts >= 0 && surface.Shown() > 0; }, 10))
          << "no picture shown";
      std::string worst;
      if (hook) {
        std::lock_guard lock(hookLock);
        ASSERT_EQ(hooked.Width, c.Width);
        EXPECT_LE(PatchDifference(hooked, reference, c.Bars, worst), c.Tolerance) << "hook " << worst;
      } else {
        const TRgbPicture snapshot = PictureOf(player.CurrentFrame());
        ASSERT_EQ(snapshot.Width, c.Width);
        EXPECT_LE(PatchDifference(snapshot, reference, c.Bars, worst), c.Tolerance) << "snapshot " << worst;
        const TRgbPicture screen = FromSurface(surface);
        ASSERT_EQ(screen.Width, c.Width);
        EXPECT_LE(PatchDifference(screen, reference, c.Bars, worst), c.Tolerance) << "screen " << worst;
      }
      player.Stop(true);
    }
  }
}

}  // namespace

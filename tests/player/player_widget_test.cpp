// The player in its host widget under a real X server: what the widget shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cstring>
#include <thread>

#include "widgets/video_widget.h"
#include "player/player.h"
#include "player_harness.h"
#include "support/fixtures.h"
#include "support/libraries.h"
#include "support/screenshot.h"

using namespace tavo;
using namespace tavo::test;

namespace {

bool IsWhite(QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200; }
bool IsBlack(QRgb c) { return qRed(c) < 16 && qGreen(c) < 16 && qBlue(c) < 16; }

class PlayerWidget : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_LIBRARIES(PlayerLibraries);
    player_.SetAudioDriver(adDummy);
    widget_.resize(400, 300);
    widget_.SetPlayer(&player_);
    widget_.show();
    PumpFor(0.1);
  }
  void TearDown() override { player_.Stop(true); }
  TEventRecord record_;  // outlives the player's last events
  TDUVuveru player_;
  TVideoWidget widget_;
};

TEST_F(PlayerWidget, BlackWithoutAPictureAndAfterStop) {
  QImage image = widget_.Picture();
  EXPECT_TRUE(IsBlack(image.pixel(200, 150)));
  ASSERT_TRUE(player_.Open(Fixture("clip.mp4"), widget_.Surface()));
  ASSERT_TRUE(PumpUntil([&] { return !IsBlack(widget_.Picture().pixel(200, 150)); }, 5));
  // 320 x 240 at the widget's height is 400 x 300: no bars.
  player_.Stop(true);
  PumpFor(0.05);
  EXPECT_TRUE(IsBlack(widget_.Picture().pixel(200, 150)));
}

// A hook that paints the picture changes what the widget shows.
TEST_F(PlayerWidget, HookPaintingShowsInTheWidget) {
  player_.SetHook(true);
  player_.OnHook = [](TCustomPlayer&, FrameBitmap& bmp, int64_t) {
    for (int y = bmp.Height() / 4; y < bmp.Height() * 3 / 4; ++y)
      for (int x = bmp.Width() / 4; x < bmp.Width() * 3 / 4; ++x) {
        uint8_t* p = bmp.Row(y) + x * 3;
        p[0] = 255, p[1] = 0, p[2] = 0;  // blue square in the middle
      }
  };
  widget_.resize(500, 300);  // bars of 50 pixels left and right
  PumpFor(0.05);
  ASSERT_TRUE(player_.Open(Fixture("clip.mp4"), widget_.Surface()));
  auto blueMiddle = [&] {
    const QRgb c = widget_.Picture().pixel(250, 150);
    return qBlue(c) > 220 && qRed(c) < 30 && qGreen(c) < 30;
  };
  ASSERT_TRUE(PumpUntil(blueMiddle, 5));
  player_.Pause();
  PumpFor(0.1);
  const QImage image = widget_.Picture();
  EXPECT_TRUE(IsBlack(image.pixel(20, 150)));   // bar
  EXPECT_TRUE(IsBlack(image.pixel(480, 150)));  // bar
  EXPECT_FALSE(IsBlack(image.pixel(120, 20)));  // the picture outside the square
  SaveScreenshot(widget_, "player_hook");
}

// Sound alone: the waveform, one band per channel with a white line between.
TEST_F(PlayerWidget, AudioOnlyFileDrawsTheWaveformAndReportsPositions) {
  TEventRecord& record = record_;
  record.Attach(player_);
  ASSERT_TRUE(player_.Open(Fixture("stereo.wav"), widget_.Surface()));
  auto whiteIn = [&](const QImage& image, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < image.width(); x += 4) n += IsWhite(image.pixel(x, y));
    return n;
  };
  ASSERT_TRUE(PumpUntil([&] { return record.Positions.size() > 5; }, 5));
  ASSERT_TRUE(PumpUntil([&] { return whiteIn(widget_.Picture(), 10, 140) > 20; }, 5));
  const QImage image = widget_.Picture();
  EXPECT_GT(whiteIn(image, 10, 140), 20);   // left channel
  EXPECT_GT(whiteIn(image, 160, 290), 20);  // right channel
  int separator = 0;
  for (int x = 0; x < 400; ++x) separator += IsWhite(image.pixel(x, 150));
  EXPECT_EQ(separator, 400);
  EXPECT_TRUE(IsBlack(image.pixel(1, 1)));
  SaveScreenshot(widget_, "player_waveform");
  EXPECT_TRUE(std::is_sorted(record.Positions.begin(), record.Positions.end()));
  EXPECT_GT(record.Positions.back(), 0);
}

// Resizing the widget refits the picture.
TEST_F(PlayerWidget, ResizeRefitsThePicture) {
  ASSERT_TRUE(player_.Open(Fixture("clip.mp4"), widget_.Surface()));
  ASSERT_TRUE(PumpUntil([&] { return !IsBlack(widget_.Picture().pixel(200, 150)); }, 5));
  player_.Pause();
  widget_.resize(400, 600);  // 400 x 300 in the middle, bars above and below
  ASSERT_TRUE(PumpUntil([&] {
    const QImage image = widget_.Picture();
    return IsBlack(image.pixel(200, 100)) && !IsBlack(image.pixel(200, 300)) && IsBlack(image.pixel(200, 500));
  }, 5));
  SaveScreenshot(widget_, "player_resized");
}

// Pictures handed in quick succession are each painted on their own, in
// 24-bit and 32-bit pixels; when the widget falls behind by more than it
// keeps, the oldest give way and the newest is on screen.
TEST_F(PlayerWidget, EveryPictureHandedIsPaintedOnItsOwn) {
  for (const bool pixels32 : {false, true}) {
    SCOPED_TRACE(pixels32 ? "32-bit" : "24-bit");
    TVideoWidget widget;
    widget.SetTakesPicture32(pixels32);
    widget.resize(64, 48);
    widget.show();
    PumpFor(0.1);
    // Grey levels 10, 20, ... handed from a thread of their own, as a play
    // thread does, while the widget's thread is busy.
    auto hand = [&](int count) {
      std::thread play([&] {
        for (int i = 1; i <= count; ++i) {
          const uint8_t level = uint8_t(10 * i);
          if (pixels32) {
            const TPictureBuffer32 room = widget.PictureBuffer32(64, 48);
            for (int y = 0; y < 48; ++y) std::memset(room.Bits + size_t(y) * size_t(room.Stride), level, 64 * 4);
            widget.ShowPicture32(0, 0);
          } else {
            FrameBitmap picture;
            picture.SetSize(64, 48);
            std::memset(picture.Bits(), level, size_t(picture.Stride()) * 48);
            widget.ShowPicture(picture, 0, 0);
          }
        }
      });
      play.join();
      PumpFor(0.1);
    };
    hand(2);
    EXPECT_EQ(widget.PicturesHanded(), 2);
    EXPECT_EQ(widget.PicturesPainted(), 2) << "two pictures merged into one paint";
    EXPECT_EQ(qRed(widget.Picture().pixel(30, 20)), 20);
    hand(7);
    // Three slots besides the one on screen: four of the seven gave way.
    EXPECT_EQ(widget.PicturesHanded(), 9);
    EXPECT_EQ(widget.PicturesLost(), 4);
    EXPECT_EQ(widget.PicturesPainted(), 5);
    EXPECT_EQ(qRed(widget.Picture().pixel(30, 20)), 70) << "the newest picture is on screen";
  }
}

}  // namespace

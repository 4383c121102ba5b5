// The crop window on a 320 x 240 clip: the tracker placed on the fitted
// picture, drags and spin edits keeping it inside, storing even source pixels.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QSpinBox>

#include "support/screenshot.h"
#include "tools/frm_crop.h"
#include "tools/tool_windows.h"
#include "tool_window_support.h"

using namespace tavo;
using namespace tavo::test;
using Z = TCustomRectTracker;

namespace {

class CropWindow : public testing::Test {
 protected:
  void SetUp() override { REQUIRE_LIBRARIES(PlayerLibraries); }

  void Show(TfrmCrop& window) {
    Quiet(window.Player());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  static TViewCrop Spins(TfrmCrop& window) { return window.SpinValues(); }
  // Drags from a point of the tracker by delta, in steps as a hand would.
  static void Drag(TRectTracker& tracker, QPoint from, QPoint delta) {
    QTest::mousePress(&tracker, Qt::LeftButton, {}, from);
    const QPoint origin = tracker.pos();
    for (int step = 1; step <= 4; ++step) {
      const QPoint target = from + delta * step / 4 - (tracker.pos() - origin);
      QTest::mouseMove(&tracker, target);
    }
    QTest::mouseRelease(&tracker, Qt::LeftButton, {}, from + delta - (tracker.pos() - origin));
  }

  TTempDir dir_;
  TGlobalObject global_ = ToolGlobal(dir_);
};

// 320 x 240 fits 370 x 253 at (16, 0)-(354, 253); shrunk by 1 and placed in
// the page at the picture's (8, 8).
const QRect kPicture(8 + 17, 8 + 1, 336, 251);

TEST_F(CropWindow, TheTrackerCoversThePictureAndDragsBecomeEvenSourcePixels) {
  TlvFilesRecord row = RowOf("clip.mp4");
  TfrmCrop window(global_, row);
  Show(window);
  EXPECT_EQ(window.PictureArea(), kPicture);
  TRectTracker& tracker = window.Tracker();
  EXPECT_EQ(tracker.geometry(), kPicture);
  EXPECT_TRUE(tracker.isVisible());

  Drag(tracker, {tracker.width() - 3, tracker.height() / 2}, {-40, 0});  // right edge in
  Drag(tracker, {tracker.width() / 2, 2}, {0, 20});                      // top edge down
  EXPECT_EQ(Spins(window).Right, 40);
  EXPECT_EQ(Spins(window).Up, 20);
  EXPECT_EQ(Spins(window).Left, 0);
  EXPECT_EQ(Spins(window).Down, 0);
  EXPECT_EQ(tracker.geometry(), QRect(kPicture.x(), kPicture.y() + 20, 336 - 40, 251 - 20));

  QTest::qWait(300);  // a few preview frames with the stored crop's frame
  SaveScreenshot(window, "crop_window");
  Click(window, "btnOk");
  EXPECT_TRUE(window.Stored());
  EXPECT_EQ(row.ViewCropRight, 40);
  EXPECT_EQ(row.ViewCropTop, 20);
  EXPECT_EQ(row.FrameCropRight, 38);  // round(40 x 320 / 336) = 38
  EXPECT_EQ(row.FrameCropTop, 18);    // round(20 x 240 / 251) = 19, made even
  EXPECT_EQ(row.FrameCropLeft, 0);
  EXPECT_EQ(row.FrameCropBottom, 0);
  EXPECT_EQ(row.ZoomMode, "lbox");
}

TEST_F(CropWindow, DraggingPastThePictureKeepsTheRectangleInside) {
  TlvFilesRecord row = RowOf("clip.mp4");
  row.ViewCropLeft = 30;
  row.ViewCropRight = 30;
  row.ViewCropTop = 20;
  row.ViewCropBottom = 20;
  TfrmCrop window(global_, row);
  Show(window);
  TRectTracker& tracker = window.Tracker();
  const QRect restored(kPicture.x() + 30, kPicture.y() + 20, 336 - 60, 251 - 40);
  ASSERT_EQ(tracker.geometry(), restored);

  // Moved past the right edge: the left edge goes back to where the drag
  // started and the rectangle ends at the picture's right edge.
  Drag(tracker, {100, 100}, {80, 0});
  EXPECT_EQ(tracker.x(), restored.x());
  EXPECT_EQ(tracker.x() + tracker.width(), kPicture.x() + kPicture.width());
  EXPECT_EQ(Spins(window).Right, 0);
  EXPECT_EQ(Spins(window).Left, 30);

  // Past the bottom: the same with the top edge.
  Drag(tracker, {100, 100}, {0, 90});
  EXPECT_EQ(tracker.y(), restored.y());
  EXPECT_EQ(tracker.y() + tracker.height(), kPicture.y() + kPicture.height());
  EXPECT_EQ(Spins(window).Down, 0);

  // Past the top-left corner: held at the picture's edges.
  Drag(tracker, {100, 100}, {-120, -120});
  EXPECT_GE(tracker.x(), kPicture.x());
  EXPECT_GE(tracker.y(), kPicture.y());
  EXPECT_TRUE(kPicture.adjusted(-2, -2, 2, 2).contains(tracker.geometry()));
  EXPECT_EQ(Spins(window).Up, 0);
}

TEST_F(CropWindow, SpinEditsMoveTheEdgesAndStopAtTheMinimum) {
  TlvFilesRecord row = RowOf("clip.mp4");
  TfrmCrop window(global_, row);
  Show(window);
  TRectTracker& tracker = window.Tracker();
  auto* left = Child<QSpinBox>(window, "spedLeft");
  auto* down = Child<QSpinBox>(window, "spedDown");
  auto* up = Child<QSpinBox>(window, "spedUp");
  for (int i = 0; i < 3; ++i) left->stepUp();
  down->setValue(11);
  EXPECT_EQ(tracker.geometry(), QRect(kPicture.x() + 3, kPicture.y(), 336 - 3, 251 - 11));

  up->setValue(251 - 11 - 10);  // the rectangle at its minimum height
  EXPECT_EQ(tracker.height(), 10);
  up->stepUp();
  EXPECT_EQ(up->value(), 251 - 11 - 10);
  EXPECT_EQ(tracker.height(), 10);

  Click(window, "btnReset");
  EXPECT_EQ(tracker.geometry(), kPicture);
  EXPECT_EQ(Spins(window).Up, 0);
  EXPECT_EQ(Spins(window).Left, 0);
  for (int i = 0; i < 7; ++i) left->stepUp();
  Click(window, "btnOk");
  EXPECT_EQ(row.ViewCropLeft, 7);
  EXPECT_EQ(row.FrameCropLeft, 6);  // round(7 x 320 / 336) = 7, made even
  EXPECT_EQ(row.FrameCropTop, 0);
}

TEST_F(CropWindow, ZoomModesAndCancel) {
  const std::pair<const char*, const char*> cases[] = {{"orig", "orig"}, {"pan", "full"}, {"lbox", "lbox"}};
  for (const auto& [before, after] : cases) {
    SCOPED_TRACE(before);
    TlvFilesRecord row = RowOf("clip.mp4");
    row.ZoomMode = before;
    TfrmCrop window(global_, row);
    Show(window);
    Click(window, "btnOk");
    EXPECT_EQ(row.ZoomMode, after);
  }
  TlvFilesRecord row = RowOf("clip.mp4");
  row.ViewCropLeft = 12;
  row.FrameCropLeft = 22;
  TfrmCrop window(global_, row);
  Show(window);
  Click(window, "btnReset");
  Click(window, "btnCancel");
  EXPECT_FALSE(window.Stored());
  EXPECT_EQ(row.ViewCropLeft, 12);
  EXPECT_EQ(row.FrameCropLeft, 22);
}

TEST_F(CropWindow, AFileWithoutVideoDisablesTheCropAndStoresZeros) {
  TlvFilesRecord row = RowOf("audio.mp3");
  row.ViewCropTop = 5;
  row.FrameCropTop = 8;
  TfrmCrop window(global_, row);
  Show(window);
  EXPECT_FALSE(window.Tracker().isVisible());
  EXPECT_FALSE(Child<QSpinBox>(window, "spedUp")->isEnabled());
  Click(window, "btnOk");
  EXPECT_EQ(row.ViewCropTop, 0);
  EXPECT_EQ(row.FrameCropTop, 0);
}

TEST_F(CropWindow, TheEntryStoresOnOk) {
  TlvFilesRecord row = RowOf("clip.mp4");
  WhenModalShown([](QWidget& modal) {
    modal.findChild<QSpinBox*>("spedRight")->setValue(20);
    Click(modal, "btnOk");
  });
  EXPECT_TRUE(ExecuteCrop(global_, row, nullptr));
  EXPECT_EQ(row.ViewCropRight, 20);
  EXPECT_EQ(row.FrameCropRight, 18);  // round(20 x 320 / 336) = 19, made even
}

}  // namespace

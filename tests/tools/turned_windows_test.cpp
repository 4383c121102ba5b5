// The tool windows on a phone's clip stored landscape and shown portrait:
// each shows the picture upright, and the crop chosen in the crop window
// takes away the shown top in the converted file.
#include <gtest/gtest.h>

#include <QSpinBox>
#include <memory>

#include "engine/task_component.h"
#include "profiles/queue_row_job.h"
#include "profiles/settings_file.h"
#include "support/prompt_recorder.h"
#include "support/screenshot.h"
#include "support/task_run.h"
#include "support/turned_clips.h"
#include "tools/frm_crop.h"
#include "tools/frm_trim.h"
#include "tools/frm_water_mark.h"
#include "widgets/video_widget.h"
#include "tool_window_support.h"

using namespace tavo;
using namespace tavo::test;

namespace {

TRgbPicture FromImage(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  TRgbPicture pic;
  pic.Width = rgb.width();
  pic.Height = rgb.height();
  for (int y = 0; y < rgb.height(); ++y)
    pic.Pixels.insert(pic.Pixels.end(), rgb.constScanLine(y), rgb.constScanLine(y) + rgb.width() * 3);
  return pic;
}

class TurnedWindows : public testing::Test {
 protected:
  // Each test makes a base clip and a turned copy of it; ASSERT_NO_FATAL_FAILURE stops SetUp when
  // either helper fails fatally.
  void SetUp() override {
    REQUIRE_LIBRARIES(ConverterLibraries);
    ASSERT_NO_FATAL_FAILURE(MakeTurnBase(dir_ / "base.mp4"));
    ASSERT_NO_FATAL_FAILURE(MakeTurnedClip(dir_ / "base.mp4", clip_, TurnMatrix(tag_)));
    row_.SourceFile = clip_;
    row_.DurationSecs = 1;
  }
  // Where the marker should appear once the turn matrix is applied to the base picture, for a
  // point half the marker size in from its corner.
  TShownPlace Shown() const {
    return ShownPlace(TurnMatrix(tag_), kTurnBaseWidth, kTurnBaseHeight, kTurnMarker / 2.0, kTurnMarker / 2.0);
  }
  // The picture a video widget shows, once the player has painted one.
  TMarkerSpot ShownIn(TVideoWidget& widget) {
    TMarkerSpot spot;
    // The wait's result is ignored: on timeout the last spot comes back with corner None and fails
    // the caller's corner check.
    QTest::qWaitFor([&] { return (spot = FindMarker(FromImage(widget.Picture()))).Corner != TCorner::None; }, 10000);
    return spot;
  }

  TTempDir dir_;
  TGlobalObject global_ = ToolGlobal(dir_);
  // tag_ drives both the clip made in SetUp and the expected place from Shown.
  const TTurnTag tag_{"cw90", 90, false};
  const std::string clip_ = dir_ / "cw90.mp4";
  TlvFilesRecord row_;
};

TEST_F(TurnedWindows, TrimAndWaterMarkShowThePictureUpright) {
  const TShownPlace shown = Shown();
  {
    TfrmTrim window(global_);
    Quiet(window.Player());
    window.SetRow(&row_);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const TMarkerSpot spot = ShownIn(*Child<TVideoWidget>(window, "imgPreview"));
    EXPECT_EQ(CornerName(spot.Corner), std::string(CornerName(shown.Corner)));
    // A box ratio that matches the shown width over height means the picture is drawn portrait,
    // not as stored.
    EXPECT_NEAR(double(spot.BoxWidth) / spot.BoxHeight, double(shown.Width) / shown.Height, 0.05);
    SaveScreenshot(window, "trim_window_turned");
  }
  {
    TfrmWaterMark window(global_, row_);
    Quiet(window.Player());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const TMarkerSpot spot = ShownIn(*Child<TVideoWidget>(window, "imgPreview"));
    EXPECT_EQ(CornerName(spot.Corner), std::string(CornerName(shown.Corner)));
    EXPECT_NEAR(double(spot.BoxWidth) / spot.BoxHeight, double(shown.Width) / shown.Height, 0.05);
    SaveScreenshot(window, "water_mark_window_turned");
  }
}

// "Up" ten steps in the crop window: the still shows the upright picture,
// the row keeps a crop of the shown top only, and the conversion loses the
// shown top (the marker sits there and comes out shorter).
TEST_F(TurnedWindows, CropUpTakesAwayTheShownTop) {
  const TShownPlace shown = Shown();
  // The marker must sit at the shown top, so cropping the top cuts into it.
  ASSERT_EQ(shown.Corner, TCorner::TopRight);
  {
    TfrmCrop window(global_, row_);
    Quiet(window.Player());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // PictureArea is in window coordinates; moving it by the picture box's position gives the same
    // area on the box's canvas.
    const QRect area = window.PictureArea();
    EXPECT_NEAR(double(area.width()) / area.height(), double(shown.Width) / shown.Height, 0.03);
    auto* still = Child<TPictureBox>(window, "imgPreview");
    TMarkerSpot spot;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (spot = FindMarker(FromImage(still->Canvas().copy(area.translated(-still->pos()))))).Corner != TCorner::None; },
        10000));
    EXPECT_EQ(CornerName(spot.Corner), std::string(CornerName(shown.Corner)));
    auto* up = Child<QSpinBox>(window, "spedUp");
    up->setFocus();
    // Ten Up key presses on the focused spin box, checked as an Up value of 10.
    for (int i = 0; i < 10; ++i) QTest::keyClick(up, Qt::Key_Up);
    EXPECT_EQ(window.SpinValues().Up, 10);
    QTest::qWait(200);
    SaveScreenshot(window, "crop_window_turned");
    Click(window, "btnOk");
  }
  // The row keeps the crop in the shown orientation: only its top is set, though the stored frames
  // are landscape.
  EXPECT_GT(row_.FrameCropTop, 0);
  EXPECT_EQ(row_.FrameCropLeft, 0);
  EXPECT_EQ(row_.FrameCropRight, 0);
  EXPECT_EQ(row_.FrameCropBottom, 0);

  TSettingsFile settings(dir_ / "convert.ini");
  ASSERT_TRUE(settings.SetOutPutDir(dir_ / "out"));
  TIniFile formatFile(BuildDir() + "/src/nuvramp4format.ini");
  TPromptRecorder prompt(true);
  std::set<std::string> given;
  TDOdiduZER component;
  const TQueuedRow queued = QueueRowJob(row_, 2, component, settings, formatFile, prompt, given);
  ASSERT_GE(queued.Task, 0) << queued.Error;
  // One task is run, and its end must be marked Finished before the output's first picture is
  // examined.
  const auto ends = RunTasks(component, 1);
  ASSERT_TRUE(ends.count(queued.Task) && ends.at(queued.Task).Finished);
  const TMarkerSpot spot = FindMarker(FirstPicture(queued.OutputFile));
  // The output keeps the shown height less the top crop, and the marker loses as many rows; for
  // instance a crop of 10 on a 40-row marker in a 200-row picture leaves 30 of 190.
  const int keptHeight = shown.Height - row_.FrameCropTop;
  EXPECT_EQ(CornerName(spot.Corner), std::string(CornerName(shown.Corner)));
  EXPECT_NEAR(double(spot.BoxWidth) / spot.BoxHeight, double(shown.Width) / keptHeight, 0.04);
  EXPECT_NEAR(double(spot.MarkerHeight) / spot.BoxHeight, double(kTurnMarker - row_.FrameCropTop) / keptHeight, 0.025);
}

}  // namespace

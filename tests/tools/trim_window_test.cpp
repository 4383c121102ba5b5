// The trim window on a playing clip: start and end buttons, reset, storing,
// cancel, the end of playback and the window kept between openings.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "support/screenshot.h"
#include "tools/frm_trim.h"
#include "widgets/preview_slider.h"
#include "widgets/tool_texts.h"
#include "tools/tool_windows.h"
#include "tool_window_support.h"

using namespace tavo;
using namespace tavo::test;

namespace {

// Each test gets its own temporary folder and global object; global_ is declared after dir_, so
// dir_ exists before ToolGlobal reads its path.
class TrimWindow : public testing::Test {
 protected:
  void SetUp() override { REQUIRE_LIBRARIES(PlayerLibraries); }

  // Opens the row in the window and waits for the first positions.
  void Show(TfrmTrim& window, TlvFilesRecord& row) {
    // The dummy audio driver is chosen before SetRow hands over the row, so any playback the row
    // starts runs without a sound device.
    Quiet(window.Player());
    window.SetRow(&row);
    window.show();
    // An ASSERT in this helper returns only from Show, not from the test, so a window that never
    // shows lets the test carry on to its own checks.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  QString Text(TfrmTrim& window, const char* name) { return Child<QLineEdit>(window, name)->text(); }

  TTempDir dir_;
  TGlobalObject global_ = ToolGlobal(dir_);
};

TEST_F(TrimWindow, StartAndEndButtonsTakeThePlayingPositionAndOkStoresThem) {
  TlvFilesRecord row = RowOf("clip.mp4");
  TfrmTrim window(global_);
  Show(window, row);
  // Positions are in microseconds, so the fixture's two seconds give a duration above 1900000, and
  // a start of 500000 reads "00:00:00.500".
  const int64_t duration = window.FileDuration();
  ASSERT_GT(duration, 1900000);
  EXPECT_EQ(Text(window, "edtStart"), "00:00:00.000");
  EXPECT_EQ(Text(window, "edtEnd"), FormatTrimTime(duration));
  EXPECT_EQ(Child<QLabel>(window, "lblLength")->text(), "Duration:    " + FormatTrimTime(duration));
  // Right after showing, the clip is already playing: play is disabled and pause enabled.
  EXPECT_FALSE(Child<QWidget>(window, "imgbtnPlay")->isEnabled());
  EXPECT_TRUE(Child<QWidget>(window, "imgbtnpause")->isEnabled());

  // Waiting past 0.3 seconds makes the taken start differ from the default start of zero.
  ASSERT_TRUE(PlayedPast(window.Player(), 300000));
  Click(window, "imgbtnpause");
  // Pictures queued before the pause can still move CurrentPTS, so the start is read only after it
  // stops changing.
  const int64_t start = SettledPTS(window.Player());
  Click(window, "btnOk1");
  EXPECT_EQ(window.StartTime(), start);
  EXPECT_EQ(Text(window, "edtStart"), FormatTrimTime(start));

  Click(window, "imgbtnPlay");
  // Playing half a second past the start keeps the end above it, and the check against the
  // duration keeps it apart from the default end.
  ASSERT_TRUE(PlayedPast(window.Player(), start + 500000));
  Click(window, "imgbtnpause");
  const int64_t end = SettledPTS(window.Player());
  ASSERT_LT(end, duration - 1000);
  Click(window, "btnOk2");
  EXPECT_EQ(window.EndTime(), end);
  EXPECT_EQ(Text(window, "edtEnd"), FormatTrimTime(end));
  EXPECT_EQ(Text(window, "edtTrimLength"), FormatTrimTime(end - start));
  auto* slider = Child<TPreviewSlider>(window, "trcPreview");
  EXPECT_LT(slider->SelStart(), slider->SelEnd());

  // OK stores the start and the length between the two marks, then hides the window.
  Click(window, "btnOk");
  EXPECT_TRUE(window.Stored());
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(row.TrimStart, start);
  EXPECT_EQ(row.TrimLength, end - start);
  EXPECT_EQ(window.TrimmedLength(), end - start);
  EXPECT_EQ(TrimmedLengthText(row), "0");
}

// The row opens pre-trimmed: start 500000 shows as 0.500, the end is start plus length, 1500000 as
// 1.500, and the length shows as 1.000.
TEST_F(TrimWindow, ResetAndDefaultTakeTheWholeFile) {
  TlvFilesRecord row = RowOf("clip.mp4");
  row.TrimStart = 500000;
  row.TrimLength = 1000000;
  TfrmTrim window(global_);
  Show(window, row);
  EXPECT_EQ(Text(window, "edtStart"), "00:00:00.500");
  EXPECT_EQ(Text(window, "edtEnd"), "00:00:01.500");
  EXPECT_EQ(Text(window, "edtTrimLength"), "00:00:01.000");
  const int64_t duration = window.FileDuration();
  // btnDefault runs on a window btnReset has already reset, so its pass shows it keeps the whole
  // file rather than that it undoes a trim; SCOPED_TRACE names the button in any failure.
  for (const char* button : {"btnReset", "btnDefault"}) {
    SCOPED_TRACE(button);
    Click(window, button);
    EXPECT_EQ(window.StartTime(), 0);
    EXPECT_EQ(window.EndTime(), duration);
    // After a reset the start field has no milliseconds, unlike the "00:00:00.000" shown when the
    // window opens.
    EXPECT_EQ(Text(window, "edtStart"), "00:00:00");
    EXPECT_EQ(Text(window, "edtEnd"), FormatTrimTime(duration));
    EXPECT_EQ(Text(window, "edtTrimLength"), FormatTrimTime(duration));
    auto* slider = Child<TPreviewSlider>(window, "trcPreview");
    EXPECT_EQ(slider->SelStart(), 0);
    EXPECT_EQ(slider->SelEnd(), slider->maximum());
  }
  SaveScreenshot(window, "trim_window");
  Click(window, "btnOk");
  // A whole-file range is stored as zero start and zero length, while TrimmedLength still reports
  // the full duration.
  EXPECT_EQ(row.TrimStart, 0);
  EXPECT_EQ(row.TrimLength, 0);
  EXPECT_EQ(window.TrimmedLength(), duration);
}

TEST_F(TrimWindow, CancelStoresNothing) {
  TlvFilesRecord row = RowOf("clip.mp4");
  row.TrimStart = 500000;
  row.TrimLength = 1000000;
  TfrmTrim window(global_);
  Show(window, row);
  Click(window, "btnReset");
  // Cancel after a reset must leave the row's earlier trim as it was.
  Click(window, "btnCancel");
  EXPECT_FALSE(window.Stored());
  EXPECT_EQ(row.TrimStart, 500000);
  EXPECT_EQ(row.TrimLength, 1000000);
}

TEST_F(TrimWindow, AFileThatCannotBeOpenedLeavesTheRowAlone) {
  // text.mp4 cannot be opened as video, so the window shows no source name and has no position to
  // take.
  TlvFilesRecord row = RowOf("text.mp4");
  row.TrimStart = 300000;
  TfrmTrim window(global_);
  Show(window, row);
  EXPECT_TRUE(Child<QLabel>(window, "lblSourceName")->text().isEmpty());
  Click(window, "btnOk1");  // no position: nothing happens
  EXPECT_EQ(window.StartTime(), 0);
  Click(window, "btnOk");
  EXPECT_FALSE(window.Stored());
  EXPECT_EQ(row.TrimStart, 300000);
}

TEST_F(TrimWindow, AtTheEndThePreviewRewindsAndPauses) {
  TlvFilesRecord row = RowOf("clip.mp4");
  TfrmTrim window(global_);
  Show(window, row);
  // The wait allows well over the clip's two seconds before AtEnd must hold.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.AtEnd(); }, 15000));
  auto* slider = Child<TPreviewSlider>(window, "trcPreview");
  EXPECT_FALSE(slider->isEnabled());
  EXPECT_EQ(slider->value(), 0);
  EXPECT_EQ(slider->SelEnd(), 0);
  EXPECT_TRUE(Child<QWidget>(window, "imgbtnPlay")->isEnabled());
  EXPECT_FALSE(Child<QWidget>(window, "imgbtnpause")->isEnabled());
  // The rewind's picture may still be queued, so the labels are read only after the position
  // settles.
  SettledPTS(window.Player());  // the rewind has shown its picture
  EXPECT_EQ(Child<QLabel>(window, "lblPTS")->text(), "00:00:00");
  EXPECT_EQ(Child<QLabel>(window, "lblLength")->text(), "00:00:00");
  // Play clears the end state and turns the slider back on, checked right after the click.
  Click(window, "imgbtnPlay");
  EXPECT_FALSE(window.AtEnd());
  EXPECT_TRUE(slider->isEnabled());
  Click(window, "btnCancel");
}

TEST_F(TrimWindow, TheEntryKeepsOneWindowAndReadsTheRowAtEveryOpening) {
  QWidget mainWindow;
  TlvFilesRecord first = RowOf("clip.mp4");
  TfrmTrim* shown = nullptr;
  // ExecuteTrim runs a modal loop and returns only when the window closes, so the answer is armed
  // first; the ASSERT inside the lambda returns only from the lambda.
  WhenModalShown([&](QWidget& modal) {
    shown = qobject_cast<TfrmTrim*>(&modal);
    ASSERT_NE(shown, nullptr);
    Click(modal, "btnOk");
  });
  std::string cell = "unchanged";
  EXPECT_TRUE(ExecuteTrim(global_, first, &mainWindow, &cell));
  EXPECT_EQ(cell, "2");
  ASSERT_NE(shown, nullptr);
  // OK without changes stores the whole file, so the row's TrimLength stays zero.
  EXPECT_EQ(first.TrimLength, 0);

  // A second row through the same entry: the timer records the window and its fields, then
  // cancels.
  TlvFilesRecord second = RowOf("clip.mkv");
  second.TrimStart = 250000;
  second.TrimLength = 1000000;
  TfrmTrim* again = nullptr;
  QString start, end;
  WhenModalShown([&](QWidget& modal) {
    again = qobject_cast<TfrmTrim*>(&modal);
    start = modal.findChild<QLineEdit*>("edtStart")->text();
    end = modal.findChild<QLineEdit*>("edtEnd")->text();
    Click(modal, "btnCancel");
  });
  EXPECT_FALSE(ExecuteTrim(global_, second, &mainWindow));
  // The same window object comes back and shows the new row's 250000 start and 1250000 end, not
  // the first row's range.
  EXPECT_EQ(again, shown);
  EXPECT_EQ(start, "00:00:00.250");
  EXPECT_EQ(end, "00:00:01.250");
}

}  // namespace

// The main window at 200 % scaling, for looking at.
#include <cstdlib>

#include "app/main_window_parts.h"
#include "clipped_texts.h"
#include "main_window_harness.h"
#include "support/screenshot.h"

namespace {
// Before the QApplication of the test program is made.
const bool kScaled = [] { return setenv("QT_SCALE_FACTOR", "2", 1) == 0; }();
}  // namespace

TEST_F(TMainWindowTest, MainWindowAtTwiceTheScale) {
  ASSERT_TRUE(kScaled);
  UseTestFolders();
  auto& w = MakeWindow();
  EXPECT_EQ(w.devicePixelRatio(), 2.0);
  w.AddFiles({QString::fromStdString(Fixture("clip.mp4")), QString::fromStdString(Fixture("audio.wav"))});
  QTest::qWait(50);
  tavo::test::SaveScreenshot(w, "main_window_200");
}

TEST_F(TMainWindowTest, EveryCaptionWholeAtTwiceTheScale) {
  ASSERT_TRUE(kScaled);
  UseTestFolders();
  auto& w = MakeWindow(false);
  tavo::AttachMainWindowParts(w);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  tavo::test::ExpectWholeTexts(w, dir_, "main_window_texts_200");
}

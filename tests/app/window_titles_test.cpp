// What the window system shows as each window's title: exactly the window's
// caption, with nothing appended, and message boxes wide enough for theirs.
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/about_window.h"
#include "app/directory_chooser.h"
#include "app/file_info_window.h"
#include "app/message_prompt.h"
#include "app/option_messages.h"
#include "app/preference_window.h"
#include "app/progress_window.h"
#include "app/settings_window.h"
#include "main_window_harness.h"
#include "support/window_system_title.h"

namespace {

using tavo::test::WindowSystemTitle;

TEST_F(TMainWindowTest, WindowTitlesAreExactlyTheirCaptions) {
  auto& w = MakeWindow();
  tavo::TGlobalObject& global = w.GlobalObject();
  // The expected title keeps its trailing space; the comparison is exact, so nothing may be added
  // or trimmed.
  EXPECT_EQ(WindowSystemTitle(w).toStdString(), "Nuvra ZI4 Divez Odizeraza 1.600 ");

  // Each entry builds its window as a child of the main window; the expected captions are the
  // exact texts, spelling included.
  const struct {
    const char* Caption;
    std::function<std::unique_ptr<QWidget>()> Make;
  } windows[] = {
      {"About", [&] { return std::make_unique<tavo::TfrmAbout>(global, &w); }},
      {"Progress", [&] { return std::make_unique<tavo::TfrmProgress>(&w); }},
      {"Settings", [&] { return std::make_unique<tavo::TfrmSettings>(global, &w); }},
      {"Preference", [&] { return std::make_unique<tavo::TfrmPreference>(global, &w); }},
      {"Brows", [&] { return std::make_unique<tavo::TfmDirectory>(global, &w); }},
      {"File infomation",
       [&] { return std::make_unique<tavo::TfrmFileInfo>(global, QString::fromStdString(Fixture("clip.mp4")), &w); }},
  };
  for (const auto& entry : windows) {
    std::unique_ptr<QWidget> window = entry.Make();
    window->show();
    // The title is read only after the window is mapped, when the window system has one to report.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get())) << entry.Caption;
    EXPECT_EQ(WindowSystemTitle(*window).toStdString(), entry.Caption);
    window->close();
  }
}

TEST_F(TMainWindowTest, MessageBoxesShowTheirWholeCaption) {
  auto& w = MakeWindow();
  tavo::TMessagePrompt prompt(&w);
  const struct {
    const char* Caption;
    std::function<void()> Show;
  } boxes[] = {
      {"Warning", [&] { prompt.Warning("Warning", "Cannot create output directory: /x."); }},
      {"Input Error!", [&] { tavo::ShowInputError(&w, "Frame Size must be a multiple of 2.\nThe correct value:2x2"); }},
      {"Nuvra ZI4 Divez Odizeraza", [&] { tavo::ShowMessage(&w, "Please enter numerical."); }},
  };
  for (const auto& entry : boxes) {
    QString shown;
    int width = 0, titleWidth = 0;
    // Each Show call blocks in a modal box, so the check is queued before it. The check waits up
    // to five seconds for the box to appear and be exposed, then reads it.
    QTimer::singleShot(0, [&] {
      ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000));
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
      shown = WindowSystemTitle(*box);
      width = box->width();
      // The title bar's font is used to measure how wide the caption is drawn.
      titleWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(shown);
      // Clicking the first button ends the modal loop, so entry.Show() returns and the checks
      // below run.
      box->buttons().first()->click();
    });
    entry.Show();
    EXPECT_EQ(shown.toStdString(), entry.Caption);
    // Room for the caption beside a title bar's buttons.
    EXPECT_GE(width, titleWidth + 40) << entry.Caption;
  }
}

}  // namespace

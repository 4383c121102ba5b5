// Pieces of the windows that need no real screen: the progress window's
// picture fitting and its state on show, the texts shown for times and file
// names, the error text rule, the floating previewer and the themes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <stdexcept>
#include <thread>

#include "app/application.h"
#include "widgets/display_texts.h"
#include "app/previewer.h"
#include "widgets/screen_fit.h"
#include "app/progress_window.h"
#include "app/themes.h"
#include "engine/ffmpeg_exception.h"
#include "media/main_thread.h"

using namespace tavo;

// The expected rects keep the fitted side equal to the area less both rounded margins: 320 x 240
// leaves 372 - 2 x 46 = 280 wide, and 744 x 210 has an exact height of 105 and margins of 52.5,
// rounded to 52, so its height is 210 - 2 x 52 = 106.
TEST(ProgressWindow, FitsThePictureWithItsProportions) {
  const QSize image(372, 210);
  // 640 x 360: a = 1.720 >= b = 1.714, full width, margin round(0.375) = 0.
  EXPECT_EQ(FitPictureRect({640, 360}, image), QRect(0, 0, 372, 210));
  // 320 x 240: full height, side bars of round((372 - 280) / 2) = 46.
  EXPECT_EQ(FitPictureRect({320, 240}, image), QRect(46, 0, 280, 210));
  // Wide pictures get bars above and below.
  EXPECT_EQ(FitPictureRect({744, 210}, image), QRect(0, 52, 372, 106));  // round(52.5) = 52
  // A picture with no width has no shape to keep, so the result is a null rect rather than a
  // zero-sized one.
  EXPECT_TRUE(FitPictureRect({0, 240}, image).isNull());
}

TEST(ProgressWindow, ShowResetsItsStateAndDrawsThePicture) {
  TfrmProgress w(nullptr);
  QImage source(320, 240, QImage::Format_RGB888);
  source.fill(Qt::red);
  w.SetPreviewSource(&source);
  auto* openFolder = w.findChild<QCheckBox*>("ckOpenFolder");
  auto* shutDown = w.findChild<QCheckBox*>("ckShutDown");
  // The shut-down box starts unchecked. Show re-checks the open-folder box but keeps whatever
  // shut-down choice was made, as the checks after show() prove.
  EXPECT_FALSE(shutDown->isChecked());
  w.SetFileText("x");
  w.SetPercent(40);
  openFolder->setChecked(false);
  shutDown->setChecked(true);
  // Showing resets the run state set above: the percent goes to 0, the file label is emptied and
  // Resume is disabled, while the window takes its fixed 420 x 460 size.
  w.show();
  EXPECT_EQ(w.size(), QSize(420, 460));
  EXPECT_EQ(w.windowTitle(), "Progress");
  EXPECT_TRUE(openFolder->isChecked());
  EXPECT_TRUE(shutDown->isChecked());
  EXPECT_EQ(w.Percent(), 0);
  EXPECT_EQ(w.findChild<QLabel*>("lblFile")->text(), "");
  EXPECT_EQ(w.findChild<QLabel*>("lblFile")->width(), 283);
  // Until RefreshPreview is called, the picture is all background even though a source is already
  // set.
  EXPECT_EQ(w.PreviewPicture().pixelColor(5, 5), TfrmProgress::Background());
  EXPECT_FALSE(w.findChild<QPushButton*>("btnResume")->isEnabled());
  // Column 20 lies left of the 46-pixel side bar that a 320 x 240 source gets in the fitting test
  // above, and column 186 is the picture's middle.
  w.RefreshPreview();
  EXPECT_EQ(w.PreviewPicture().pixelColor(20, 100), TfrmProgress::Background());  // side bar
  EXPECT_EQ(w.PreviewPicture().pixelColor(186, 100), QColor(Qt::red));

  int pauses = 0, resumes = 0;
  std::vector<bool> closes;
  w.OnPause = [&] { ++pauses; };
  w.OnResume = [&] { ++resumes; };
  w.OnClose = [&](bool cancelled) { closes.push_back(cancelled); };
  // Pause enables Resume, and each button fires its callback once.
  QTest::mouseClick(w.findChild<QPushButton*>("btnPause"), Qt::LeftButton);
  EXPECT_TRUE(w.findChild<QPushButton*>("btnResume")->isEnabled());
  QTest::mouseClick(w.findChild<QPushButton*>("btnResume"), Qt::LeftButton);
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(resumes, 1);
  // Cancel hides the window and reports true to OnClose; CloseAtRunEnd reports false, so the two
  // calls record {true, false} in that order.
  QTest::mouseClick(w.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
  EXPECT_FALSE(w.isVisible());
  w.show();
  w.CloseAtRunEnd();
  EXPECT_EQ(closes, (std::vector<bool>{true, false}));
}

TEST(DisplayTexts, TimesAndFileNames) {
  // Times are in microseconds: 3725400000 is 3725.4 s, shown as 1:02:05; 59600000 (59.6 s) shows
  // as 0:01:00, so the clock rounds to the nearest second.
  EXPECT_EQ(FormatClock(3725400000), "1:02:05");
  EXPECT_EQ(FormatClock(0), "0:00:00");
  EXPECT_EQ(FormatClock(59600000), "0:01:00");
  // The play position keeps milliseconds and drops the rest: 3725400999 µs shows .400, not .401.
  EXPECT_EQ(FormatPlayPosition(83250000), "00:01:23.250");
  EXPECT_EQ(FormatPlayPosition(3725400999), "01:02:05.400");
  const QString fifty = "/" + QString(45, 'a') + ".mp4";  // 50 characters
  EXPECT_EQ(ShortFileText(fifty), fifty);
  // The 61-character name keeps its first 44 characters, then "...", then the extension's letters.
  const QString sixty = "/" + QString(55, 'b') + ".mpeg";
  EXPECT_EQ(ShortFileText(sixty), sixty.left(44) + "...mpeg");
  // Percent is truncated (1 of 3 gives 33), a zero total gives -1 and a count above the total is
  // capped at 100.
  EXPECT_EQ(ProgressPercent(1, 3), 33);
  EXPECT_EQ(ProgressPercent(5, 0), -1);
  EXPECT_EQ(ProgressPercent(7, 5), 100);
}

TEST(DisplayTexts, ProgressTimesAndTheFileCounter) {
  // One second in microseconds, the unit of both position and length.
  const int64_t s = 1000000;
  const struct {
    int64_t At, Length;
    const char* Text;
  } times[] = {{910000, 1000000, "0.9 Second"}, {0, 2 * s, "0.0 Second"},  {44600000, 44600000, "44.6 Second"},
               {16290000, 44600000, "16.2 Second"}, {59 * s, 61 * s, "59 Second"}, {125 * s, 3600 * s, "125 Second"},
               {-5, 3 * s, "0.0 Second"},         {3 * s, -1, "3 Second"}};
  // The table fits this rule: one decimal, truncated (0.91 s gives 0.9, 16.29 s gives 16.2), when
  // the length is under a minute; whole seconds when it is 61 s or more, or unknown (-1); a
  // negative position shows 0.0.
  for (const auto& t : times) EXPECT_EQ(ProgressSecondsText(t.At, t.Length), t.Text) << t.At << " of " << t.Length;
  const struct {
    int Ended, Running, Count;
    const char* Text;
  } counters[] = {{0, 1, 12, "[1/12]"},  {0, 2, 12, "[1-2/12]"}, {3, 2, 12, "[4-5/12]"}, {11, 1, 12, "[12/12]"},
                  {11, 2, 12, "[12/12]"}, {12, 0, 12, "[12/12]"}, {0, 0, 3, "[1/3]"}};
  // The counter shows file Ended + 1, or the range Ended + 1 to Ended + Running when two run at
  // once; both ends are capped at Count, so 11 ended with 2 running gives [12/12], and none
  // running still shows the next file.
  for (const auto& c : counters) EXPECT_EQ(FileCounterText(c.Ended, c.Running, c.Count), c.Text);
}

TEST(DisplayTexts, PathsCutInTheirMiddleKeepTheFileName) {
  const QFontMetrics metrics(QApplication::font());
  const QString ellipsis(QChar(0x2026));
  const QString folder = "/home/ann/Videos from the summer holiday at the sea/copied from the phone";
  const struct {
    QString Path;
    int Width;  // in characters of "x"
    QString Start, End;  // what the shown text starts and ends with
  } cases[] = {
      {"/tmp/a.mp4", 40, "/tmp/a.mp4", "/tmp/a.mp4"},                    // fits: whole
      {folder + "/beach day 1.mp4", 30, "/home", ellipsis + "/beach day 1.mp4"},
      {folder + "/beach day 1.mp4", 19, "", ellipsis + "/beach day 1.mp4"},  // little room for the folder
      {folder + "/a very long name of a video from the phone.mkv", 20, "a very", ".mkv"},
      {"no folder at all, just a long file name.webm", 12, "no", ".webm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path.toStdString() + " in " + std::to_string(c.Width));
    // Widths are counted in advances of "x", so the cases hold whatever the application font is.
    const int width = c.Width * metrics.horizontalAdvance('x');
    const QString shown = ElidePath(metrics, c.Path, width);
    EXPECT_LE(metrics.horizontalAdvance(shown), width) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(c.Start)) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(c.End)) << shown.toStdString();
  }
}

TEST(DisplayTexts, AnElidedPathFitsTheLabelItIsShownIn) {
  // A label asks for its text's bounding box, which may be a pixel wider than
  // the text's advance: the shown text must fit by the label's own measure.
  const QString paths[] = {"/work/wt/profiles/build/tests/fixtures/win_o..avi  ",
                           "/srv/ci/clone-2741/build/tests/fixtures/win_odd_174x142.avi",
                           "/home/ann/Videos/Wolf & Ivy — Ålesund (live) [1080p].webm"};
  QLabel label;
  for (const QString& path : paths) {
    // Every width is tried one pixel at a time, so a rounding that overflows at a single width is
    // caught.
    for (int width = 60; width <= 320; ++width) {
      label.setFixedWidth(width);
      // contentsRect leaves out the label's margins, which is the room the text actually gets.
      label.setText(ElidePath(label.fontMetrics(), path, label.contentsRect().width()));
      ASSERT_LE(label.sizeHint().width(), width) << path.toStdString() << " shown as " << label.text().toStdString();
    }
  }
}

// The cases fit a rule where a dot follows a last character whose code is above '.': ':', '2' and
// 'n' get one, while '!' and '.' do not, and an empty text stays empty.
TEST(ApplicationErrors, ADotIsAppendedAfterCharactersThatSortAfterIt) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {{"Cannot open", "Cannot open."}, {"Done.", "Done."}, {"Stop!", "Stop!"},
               {"Values:", "Values:."},    {"", ""},               {"Size 2", "Size 2."}};
  for (const auto& c : cases) EXPECT_EQ(ErrorMessageText(c.text), c.shown) << c.text;
}

// An FFmpegException becomes a warning with the dot rule applied; any other exception is shown as
// critical with its text unchanged.
TEST(ApplicationErrors, EngineErrorsWarnOtherErrorsAreErrors) {
  const struct {
    std::exception_ptr error;
    QMessageBox::Icon icon;
    const char* text;
  } cases[] = {{std::make_exception_ptr(FFmpegException("Invalid frame size")), QMessageBox::Warning,
                "Invalid frame size."},
               {std::make_exception_ptr(std::runtime_error("Disk full!")), QMessageBox::Critical, "Disk full!"}};
  for (const auto& c : cases) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    // ShowApplicationError blocks in a modal box, so the check is queued first; it runs inside the
    // box's event loop, reads the icon and text, and accepts to let the call return.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      icon = box->icon();
      text = box->text();
      box->accept();
    });
    ShowApplicationError(c.error);
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(text, c.text);
  }
}

TEST(Previewer, ShowsPicturesFromAWorkerUntilClosed) {
  TPreviewer previewer;
  FrameBitmap bitmap;
  bitmap.SetSize(64, 48);
  std::fill(bitmap.Bits(), bitmap.Bits() + bitmap.Stride() * 48, uint8_t(0x80));
  bool shown = false;
  std::thread worker([&] { shown = previewer.Show(bitmap, 1, 2500000); });
  while (!QTest::qWaitFor([&] { return previewer.Window() != nullptr; }, 10)) ProcessPendingMessages();
  worker.join();
  EXPECT_TRUE(shown);
  ASSERT_NE(previewer.Window(), nullptr);
  EXPECT_EQ(previewer.Window()->size(), QSize(64, 48));
  EXPECT_FALSE(previewer.Window()->windowTitle().isEmpty());
  previewer.Window()->close();
  // Once the window is closed, the previewer reports Closed and later Show calls return false.
  EXPECT_TRUE(previewer.Closed());
  EXPECT_FALSE(previewer.Show(bitmap, 2, 2600000));
}

TEST(ScreenFit, LargePicturesShrinkInTheirShapeSmallOnesStay) {
  const struct {
    QSize Picture, Bounds, Fitted;
  } kCases[] = {{{640, 360}, {1000, 800}, {640, 360}},      {{3840, 2160}, {1000, 800}, {1000, 563}},
                {{1080, 1920}, {1000, 800}, {450, 800}},    {{7680, 4320}, {1728, 972}, {1728, 972}},
                {{100, 5000}, {1000, 800}, {16, 800}},      {{0, 0}, {1000, 800}, {}},
                {{640, 360}, {0, 0}, {640, 360}}};
  // Pictures scale by the tighter ratio and round: 3840 x 2160 in 1000 x 800 scales by 1000/3840,
  // giving a height of 562.5, which becomes 563. A 0 x 0 picture gives an empty size, and zero
  // bounds leave the picture unchanged.
  for (const auto& c : kCases) EXPECT_EQ(FitWithin(c.Picture, c.Bounds), c.Fitted) << c.Picture.width() << "x" << c.Picture.height();
}

// The conversion preview of a 4K picture or of a tall portrait one opens no
// window larger than the screen, and keeps the picture's shape.
TEST(Previewer, LargePicturesGetAWindowThatFitsTheScreen) {
  // The available geometry leaves out task bars and panels, so this is the room a window can
  // really take.
  const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
  for (const QSize picture : {QSize(3840, 2160), QSize(1080, 3840)}) {
    TPreviewer previewer;
    FrameBitmap bitmap;
    bitmap.SetSize(picture.width(), picture.height());
    std::fill(bitmap.Bits(), bitmap.Bits() + size_t(bitmap.Stride()) * picture.height(), uint8_t(0x80));
    std::thread worker([&] { previewer.Show(bitmap, 1, 0); });
    while (!QTest::qWaitFor([&] { return previewer.Window() != nullptr; }, 10)) ProcessPendingMessages();
    worker.join();
    const QSize window = previewer.Window()->size();
    EXPECT_LE(window.width(), screen.width());
    EXPECT_LE(window.height(), screen.height());
    // Rounding each side to whole pixels may move the shape slightly; the test allows a 0.01
    // difference in the width-to-height ratio.
    EXPECT_NEAR(double(window.width()) / window.height(), double(picture.width()) / picture.height(), 0.01);
    previewer.Window()->close();
  }
}

TEST(Themes, SevenNamedThemesAndTheirStripes) {
  EXPECT_EQ(ThemeNames(), (QStringList{"Default", "Gray", "Orange", "Purple", "Red", "Green", "Light blue"}));
  // There are seven themes, so index 7 is out of range and is refused.
  EXPECT_FALSE(ApplyTheme(7));
  ASSERT_TRUE(ApplyTheme(5));
  EXPECT_EQ(CurrentTheme(), 5);
  EXPECT_EQ(StripeColor(0), QColor(226, 230, 246));
  EXPECT_EQ(StripeColor(6), QColor(225, 240, 247));
  EXPECT_EQ(StripeColor(-1), QColor(235, 235, 235));
  // Going back to theme 0 keeps the theme choice from leaking into later tests in the same
  // process.
  ApplyTheme(0);
}

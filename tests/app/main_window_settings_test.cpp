// The main window's remembered state and preview: first start, themes,
// volume and mute, snapshots, the output folder controls, About and splash.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <filesystem>

#include "app/about_window.h"
#include "app/cover_window.h"
#include "app/themes.h"
#include "main_window_harness.h"
#include "support/screenshot.h"

namespace fs = std::filesystem;

// Checks what a window shows when no settings file exists yet: the output folder from
// DefaultOutputDir, theme 0, volume 0 and unmuted on both the controls and the fake player, format
// code 1, and the preview controls in their idle state.
TEST_F(TMainWindowTest, FirstStartWithoutSettingsFile) {
  auto& w = MakeWindow();
  EXPECT_EQ(Find<QLineEdit>("edtOutPutDir")->text().toStdString(), tavo::DefaultOutputDir());
  EXPECT_EQ(tavo::CurrentTheme(), 0);
  EXPECT_EQ(Find<QSlider>("trcVolume")->value(), 0);
  EXPECT_FALSE(Find<QCheckBox>("ckMute")->isChecked());
  EXPECT_EQ(player_->Volume, 0);
  EXPECT_FALSE(player_->Muted);
  EXPECT_EQ(w.Settings().FormatCode(), 1);
  // The title is the app title joined directly to the file version text, with no separator added
  // between them.
  EXPECT_EQ(w.windowTitle().toStdString(), w.GlobalObject().AppTitle() + w.GlobalObject().GetFileVersionText());
  // Showing the window writes nothing: no settings file yet.
  EXPECT_FALSE(fs::exists(SettingsPath()));
  // Play, pause, stop and capture start as documented.
  EXPECT_TRUE(Find<QPushButton>("btnPlay")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("btnPause")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("btnCapture")->isEnabled());
  EXPECT_EQ(Find<QLabel>("lblDuration")->text(), "00:00:00");
  // This 243x171 panel size comes back later as the small snapshot's size and as the scaled size
  // OnFileOpen hands back.
  EXPECT_EQ(Find<QWidget>("pnlPreview")->size(), QSize(243, 171));
  EXPECT_NE(Find<QWidget>("pnlProfileHost"), nullptr);
  EXPECT_NE(Find<QWidget>("pnlOptionsHost"), nullptr);
}

TEST_F(TMainWindowTest, ThemesSwitchAndPersist) {
  {
    auto& w = MakeWindow();
    w.ChooseSkin(3);
    EXPECT_EQ(tavo::CurrentTheme(), 3);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(tavo::TSettingsFile(SettingsPath()).SkinIndex(), 3);
    auto* skinMenu = Find<QMenu>("mnuSkin");
    // The test emits aboutToShow by hand before reading the check mark, as a real opening of the
    // menu would.
    emit skinMenu->aboutToShow();
    auto* purple = skinMenu->findChild<QAction*>("mnuSkin3");
    ASSERT_NE(purple, nullptr);
    EXPECT_TRUE(purple->isChecked());
    EXPECT_EQ(purple->text(), "Purple");
    // Another window opened now takes the theme.
    QWidget other;
    EXPECT_EQ(other.palette().color(QPalette::Highlight), QApplication::palette().color(QPalette::Highlight));
  }
  window_.reset();
  // Resetting the global theme to 0 means a theme of 3 after creation can only come from the
  // settings file.
  tavo::ApplyTheme(0);
  MakeWindow(false);
  EXPECT_EQ(tavo::CurrentTheme(), 3);  // restored at creation
  window_.reset();
  tavo::TSettingsFile(SettingsPath()).SetSkinIndex(9);
  // The stored index 9 is out of range, and theme 2 is applied first, so reading 0 shows the
  // window picked the first theme rather than keeping the current one.
  tavo::ApplyTheme(2);
  MakeWindow(false);
  EXPECT_EQ(tavo::CurrentTheme(), 0);  // out of range: the first theme
}

TEST_F(TMainWindowTest, VolumeAndMutePersist) {
  {
    MakeWindow();
    auto* volume = Find<QSlider>("trcVolume");
    // Moving the slider drives the player at once, but the settings file is still unchanged until
    // the release signal below.
    volume->setValue(100);
    EXPECT_EQ(player_->Volume, 100);
    // Only releasing the slider stores the value.
    EXPECT_NE(tavo::TSettingsFile(SettingsPath()).Volume(), 100);
    emit volume->sliderReleased();
    // The mute click is stored straight away: the settings read just after already see it.
    QTest::mouseClick(Find<QCheckBox>("ckMute"), Qt::LeftButton);
    EXPECT_TRUE(player_->Muted);
    tavo::TSettingsFile settings(SettingsPath());
    EXPECT_EQ(settings.Volume(), 100);
    EXPECT_TRUE(settings.Mute());
  }
  window_.reset();
  MakeWindow();
  EXPECT_EQ(Find<QSlider>("trcVolume")->value(), 100);
  EXPECT_TRUE(Find<QCheckBox>("ckMute")->isChecked());
  EXPECT_EQ(player_->Volume, 100);
  EXPECT_TRUE(player_->Muted);
  window_.reset();
  // A stored volume of 200 is outside what the slider takes; after creation the slider shows 64,
  // neither 200 nor the 100 stored before.
  tavo::TSettingsFile(SettingsPath()).SetVolume(200);
  MakeWindow();
  EXPECT_EQ(Find<QSlider>("trcVolume")->value(), 64);
}

// One capture scenario: the two size flags, the two format flags, and the file names expected
// afterwards, in sorted order.
struct TSnapshotCase {
  bool Full, Small, Bmp, Jpg;
  std::vector<std::string> Files;
};

TEST_F(TMainWindowTest, ASnapshotWritesTheFilesThePreferencesAskFor) {
  // The last case asks for no size, so nothing is written even with both formats on; the second
  // drops BMP for both sizes.
  const TSnapshotCase cases[] = {
      {true, true, true, true, {"Snapshot_full.bmp", "Snapshot_full.jpg", "Snapshot_small.bmp", "Snapshot_small.jpg"}},
      {true, true, false, true, {"Snapshot_full.jpg", "Snapshot_small.jpg"}},
      {true, false, true, true, {"Snapshot_full.bmp", "Snapshot_full.jpg"}},
      {false, false, true, true, {}},
  };
  UseTestFolders();
  auto& w = MakeWindow();
  // A 320x240 frame filled with red (200, 40, 40); the size and colour are checked again in the
  // snapshots below.
  player_->Frame = QImage(320, 240, QImage::Format_RGB888);
  player_->Frame.fill(QColor(200, 40, 40));
  w.AddFiles({QString::fromStdString(Fixture("clip.mp4"))});
  w.Play();
  // The clip must be open in the player, or the capture has no source.
  ASSERT_EQ(player_->Opened.size(), 1u);
  for (const TSnapshotCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Full << c.Small << c.Bmp << c.Jpg);
    // Each case starts from a missing folder, so the listing sees only this capture's files and
    // the folder has to be created on demand.
    fs::remove_all(SnapshotDir());
    tavo::TSettingsFile settings(SettingsPath());
    settings.SetSnapFullSize(c.Full);
    settings.SetSnapSmallSize(c.Small);
    settings.SetSnapBmp(c.Bmp);
    settings.SetSnapJpg(c.Jpg);
    // Cleared so each case proves one capture opens the snapshot folder exactly once, with a
    // trailing slash.
    desktop_.Folders.clear();
    QTest::mouseClick(Find<QPushButton>("btnCapture"), Qt::LeftButton);
    std::vector<std::string> written;
    // The existence check is needed because the last case writes nothing, and directory_iterator
    // throws on a missing folder.
    if (fs::exists(SnapshotDir()))
      for (const auto& entry : fs::directory_iterator(SnapshotDir())) written.push_back(entry.path().filename());
    // directory_iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, c.Files);
    EXPECT_EQ(desktop_.Folders, std::vector<QString>{QString::fromStdString(SnapshotDir() + "/")});
  }
  // The sizes: the frame's own and the preview panel's.
  tavo::TSettingsFile settings(SettingsPath());
  // BMP and JPG are both still on from the last case, so both sizes are written in both formats
  // here.
  settings.SetSnapFullSize(true);
  settings.SetSnapSmallSize(true);
  w.CaptureImage();
  EXPECT_EQ(QImage(QString::fromStdString(SnapshotDir() + "/Snapshot_full.bmp")).size(), QSize(320, 240));
  const QImage small(QString::fromStdString(SnapshotDir() + "/Snapshot_small.jpg"));
  EXPECT_EQ(small.size(), QSize(243, 171));
  // The centre of the small JPEG should still be close to red 200; the tolerance of 12 allows for
  // JPEG loss.
  EXPECT_NEAR(small.pixelColor(100, 80).red(), 200, 12);
  // No picture yet: nothing is written.
  fs::remove_all(SnapshotDir());
  // A null image counts as no picture, and capturing then does not even create the folder.
  player_->Frame = QImage();
  w.CaptureImage();
  EXPECT_FALSE(fs::exists(SnapshotDir()));
}

// The default folder lives in $HOME: a home of the test's own.
class THomeOverride {
 public:
  explicit THomeOverride(const std::string& home) {
    // The value is copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* h = std::getenv("HOME")) saved_ = h;
    setenv("HOME", home.c_str(), 1);
  }
  ~THomeOverride() { setenv("HOME", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

TEST_F(TMainWindowTest, AnUnusableSnapshotFolderFallsBackWithAWarning) {
  const THomeOverride home(dir_ / "home");
  UseTestFolders();
  // The output setting is a path inside a regular file, so the folder can never be created.
  WriteBytes(dir_ / "file", "x");
  tavo::TSettingsFile(SettingsPath()).SetSnapOutPutDir(dir_ / "file/sub");
  auto& w = MakeWindow();
  player_->Frame = QImage(64, 48, QImage::Format_RGB888);
  player_->Frame.fill(Qt::green);
  // The fallback is HOME plus /videoconverter, so here it lies inside the test's own home.
  const std::string fallback = dir_ / "home/videoconverter";
  ASSERT_EQ(w.Settings().DefaultDir(), fallback);
  w.CaptureImage();
  ASSERT_EQ(prompt_->Shown.size(), 1u);
  // The warning text is compared word for word, including the spacing and punctuation exactly as
  // the window builds it.
  EXPECT_EQ(prompt_->Shown[0], "Warning: Cannot create output directory:" + (dir_ / "file/sub") +
                                   ".It will create default directory " + fallback + "!");
  // The fallback is also kept as the snapshot folder, so later captures go straight there.
  EXPECT_EQ(w.Settings().SnapOutPutDir(), fallback);
  EXPECT_TRUE(fs::exists(fallback + "/Snapshot_full.jpg"));
}

TEST_F(TMainWindowTest, PreviewButtonsFollowPlayPauseStopAndTheEnd) {
  UseTestFolders();
  auto& w = MakeWindow();
  w.AddFiles({QString::fromStdString(Fixture("clip.mp4"))});
  QTest::mouseClick(Find<QPushButton>("btnPlay"), Qt::LeftButton);
  EXPECT_EQ(player_->Opened, std::vector<std::string>{Fixture("clip.mp4")});
  EXPECT_FALSE(Find<QPushButton>("btnPlay")->isEnabled());
  int sw = 0, sh = 0;
  // Times are in microseconds: 3725400000 is 3725.4 s, which is 1 h 2 min 5.4 s, shown as
  // "1:02:05". sw and sh return the picture scaled to the 243x171 panel.
  player_->OnFileOpen(3725400000, 320, 240, sw, sh);
  EXPECT_EQ(QSize(sw, sh), QSize(243, 171));
  EXPECT_EQ(Find<QLabel>("lblDuration")->text(), "1:02:05");
  // 83250000 µs is 83.25 s, and the position label shows milliseconds and two-digit hours:
  // "00:01:23.250".
  player_->OnPosition(83250000);
  EXPECT_EQ(Find<QLabel>("lblPosition")->text(), "00:01:23.250");
  // A click at the middle of the slider seeks to half the duration.
  auto* slider = Find<tavo::TPreviewSlider>("trcPosition");
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, slider->height() / 2));
  ASSERT_EQ(player_->Seeks.size(), 1u);
  // The tolerance is two slider steps, 2 × duration / maximum, since the click is rounded to a
  // slider value.
  EXPECT_NEAR(double(player_->Seeks[0]), 3725400000.0 / 2, 2 * 3725400000.0 / slider->maximum());
  QTest::mouseClick(Find<QPushButton>("btnPause"), Qt::LeftButton);
  EXPECT_EQ(player_->Pauses, 1);
  EXPECT_TRUE(w.PreviewPaused());
  QTest::mouseClick(Find<QPushButton>("btnPlay"), Qt::LeftButton);
  EXPECT_EQ(player_->Resumes, 1);
  // Reaching the end counts as stopped and rewinds with a seek to 0.
  player_->OnState(tavo::psEnd);
  EXPECT_TRUE(w.PreviewStopped());
  EXPECT_EQ(player_->Seeks.back(), 0);
  // The rewind's position arrives after the end: both labels stay at zero.
  player_->OnPosition(3725400000);
  player_->OnPosition(0);
  EXPECT_EQ(Find<QLabel>("lblPosition")->text(), "00:00:00");
  EXPECT_EQ(Find<QLabel>("lblDuration")->text(), "00:00:00");
  EXPECT_TRUE(Find<QPushButton>("btnPlay")->isEnabled());
  // Removing the only row stops the preview.
  w.Play();
  // Stops counts one in total across the earlier end and this removal.
  w.Remove();
  EXPECT_TRUE(w.PreviewStopped());
  EXPECT_EQ(player_->Stops, 1);
}

TEST_F(TMainWindowTest, ClickingThePositionBarSeeksToTheClickedPlacePlayingOrPaused) {
  UseTestFolders();
  auto& w = MakeWindow();
  w.AddFiles({QString::fromStdString(Fixture("clip.mp4"))});
  QTest::mouseClick(Find<QPushButton>("btnPlay"), Qt::LeftButton);
  // 600000000 µs is ten minutes.
  const int64_t duration = 600000000;  // ten minutes
  int sw = 0, sh = 0;
  player_->OnFileOpen(duration, 320, 240, sw, sh);
  auto* slider = Find<tavo::TPreviewSlider>("trcPosition");
  ASSERT_TRUE(slider->isEnabled());
  // The playing pass runs first; Pause is clicked once, before the paused pass.
  for (const bool paused : {false, true}) {
    if (paused) QTest::mouseClick(Find<QPushButton>("btnPause"), Qt::LeftButton);
    ASSERT_EQ(w.PreviewPaused(), paused);
    for (const double place : {0.75, 0.2, 0.5}) {
      SCOPED_TRACE(testing::Message() << (paused ? "paused " : "playing ") << place);
      // The click lands at the given fraction of the width, truncated to a whole pixel.
      const QPoint at(int(slider->width() * place), slider->height() / 2);
      const size_t seeks = player_->Seeks.size();
      QTest::mouseClick(slider, Qt::LeftButton, {}, at);
      ASSERT_EQ(player_->Seeks.size(), seeks + 1);
      // The thumb sits under the pointer and the seek goes where it sits.
      QStyleOptionSlider opt;
      // The option mirrors the slider so the style can say where it draws the handle for the
      // current value.
      opt.initFrom(slider);
      opt.orientation = Qt::Horizontal;
      opt.minimum = slider->minimum(), opt.maximum = slider->maximum();
      opt.sliderPosition = opt.sliderValue = slider->value();
      const QRect thumb = slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
      // The handle containing the click point shows the bar jumped to the click rather than moving
      // by a page step.
      EXPECT_TRUE(thumb.contains(at)) << thumb.left() << ".." << thumb.right() << " " << at.x();
      // The seek is value / maximum × duration, truncated; for a value at half the maximum that
      // would be 300000000.
      EXPECT_EQ(player_->Seeks.back(), int64_t(double(slider->value()) / slider->maximum() * duration));
      // The handle's width and the style's margins shift the value a little from the raw x
      // fraction, hence 0.06.
      EXPECT_NEAR(double(player_->Seeks.back()) / duration, place, 0.06);
    }
  }
  // Nothing seeks once stopped.
  QTest::mouseClick(Find<QPushButton>("btnStop"), Qt::LeftButton);
  const size_t seeks = player_->Seeks.size();
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, slider->height() / 2));
  // After Stop a click on the bar must not seek.
  EXPECT_EQ(player_->Seeks.size(), seeks);
}

TEST_F(TMainWindowTest, ThePreviewPlaysWithTheRealPlayerAndCapturesItsPicture) {
  // The real player needs an audio driver; SDL's dummy driver lets it run without a sound device.
  setenv("SDL_AUDIODRIVER", "dummy", 1);  // no sound device needed
  UseTestFolders();
  auto& w = MakeWindow(true, true);
  w.AddFiles({QString::fromStdString(Fixture("clip.mp4"))});
  w.Play();
  auto* duration = Find<QLabel>("lblDuration");
  auto* position = Find<QLabel>("lblPosition");
  // The two-second fixture shows "0:00:02"; the log lines are printed if it never loads.
  ASSERT_TRUE(QTest::qWaitFor([&] { return duration->text() == "0:00:02"; }, 10000)) << w.LogLines().join("\n").toStdString();
  // A moving position shows that frames are really being decoded.
  ASSERT_TRUE(QTest::qWaitFor([&] { return position->text() != "00:00:00"; }, 10000));
  tavo::test::SaveScreenshot(w, "main_window_playing");
  QTest::mouseClick(Find<QPushButton>("btnCapture"), Qt::LeftButton);
  // The full snapshot keeps the clip's native 320x240, and the small one takes the panel's size.
  EXPECT_EQ(QImage(QString::fromStdString(SnapshotDir() + "/Snapshot_full.bmp")).size(), QSize(320, 240));
  EXPECT_EQ(QImage(QString::fromStdString(SnapshotDir() + "/Snapshot_small.bmp")).size(), QSize(243, 171));
  w.StopPreview();
  EXPECT_TRUE(w.PreviewStopped());
}

TEST_F(TMainWindowTest, PlayWithAnEmptyListAsksForFilesAndPlaysTheFirst) {
  UseTestFolders();
  auto& w = MakeWindow();
  // The hook stands in for the file dialog, so Play on an empty list adds what it returns and
  // opens the first file.
  w.ChooseFiles = [] { return QStringList{QString::fromStdString(Fixture("clip.mkv"))}; };
  w.Play();
  EXPECT_EQ(w.FileList().Count(), 1);
  EXPECT_EQ(player_->Opened, std::vector<std::string>{Fixture("clip.mkv")});
}

TEST_F(TMainWindowTest, OutputFolderControls) {
  UseTestFolders();
  auto& w = MakeWindow();
  auto* field = Find<QLineEdit>("edtOutPutDir");
  EXPECT_EQ(field->text().toStdString(), OutputDir());
  EXPECT_TRUE(field->isReadOnly());
  const std::string chosen = dir_ / "elsewhere";
  // The hook stands in for the folder dialog; Brows must copy its answer to the read-only field
  // and to the settings.
  w.ChooseDirectory = [&](const QString&) { return QString::fromStdString(chosen); };
  QTest::mouseClick(Find<QPushButton>("btnBrows"), Qt::LeftButton);
  EXPECT_EQ(field->text().toStdString(), chosen);
  EXPECT_EQ(w.Settings().OutPutDir(), chosen);
  QTest::mouseClick(Find<QPushButton>("btnOpen"), Qt::LeftButton);
  // Unlike the snapshot folder, the output folder is opened exactly as chosen, with no trailing
  // slash added.
  EXPECT_EQ(desktop_.Folders, std::vector<QString>{QString::fromStdString(chosen)});
}

TEST_F(TMainWindowTest, EditEntriesNeedARowAndTheirTool) {
  UseTestFolders();
  auto& w = MakeWindow();
  auto* edit = Find<QMenu>("mnuEdit");
  w.AddFiles({QString::fromStdString(Fixture("clip.mp4"))});
  int trimmed = -1;
  // Records which row the trim tool was opened for, in place of the real window.
  w.OpenTrim = [&](int row) { trimmed = row; };
  emit edit->aboutToShow();
  auto* trim = w.findChild<QAction*>("mnuTrim");
  auto* crop = w.findChild<QAction*>("mnuCrop");
  auto* checkAll = w.findChild<QAction*>("mnuCheckAll");
  ASSERT_TRUE(trim && crop && checkAll);
  EXPECT_TRUE(trim->isEnabled());
  // The crop entry stays off because this harness supplies no crop window.
  EXPECT_FALSE(crop->isEnabled());  // no crop window supplied
  EXPECT_TRUE(checkAll->isEnabled());
  // Playing first shows that opening a tool stops the preview.
  w.Play();
  trim->trigger();
  EXPECT_EQ(trimmed, 0);
  EXPECT_TRUE(w.PreviewStopped());  // the tool gets the file to itself
  // With no row selected, both Trim and Check All turn off.
  w.FileList().clearSelection();
  emit edit->aboutToShow();
  EXPECT_FALSE(trim->isEnabled());
  EXPECT_FALSE(checkAll->isEnabled());
}

TEST_F(TMainWindowTest, HelpMenuOpensTheManualAndAConfiguredPageAndAbout) {
  // The manual beside the program.
  const std::string manual = dir_ / "doc/manual.html";
  // The manual is looked for in a doc folder beside the program, here the test folder.
  fs::create_directories(dir_ / "doc");
  WriteBytes(manual, "<html>Tavo</html>\n");
  auto& w = MakeWindow();
  auto* help = w.findChild<QMenu*>("mnuHelpMenu");
  auto* manualEntry = w.findChild<QAction*>("mnuHelp");
  auto* webSite = w.findChild<QAction*>("mnuWebSite");
  auto* support = w.findChild<QAction*>("mnuSupport");
  ASSERT_TRUE(help && manualEntry && webSite && support);
  emit help->aboutToShow();
  EXPECT_TRUE(manualEntry->isVisible());
  manualEntry->trigger();
  ASSERT_EQ(desktop_.Urls.size(), 1u);
  EXPECT_EQ(QUrl(desktop_.Urls[0]).toLocalFile().toStdString(), manual);
  // No project page in this build: no entries for one.
  if (w.GlobalObject().WebSiteUrl().empty()) {
    EXPECT_FALSE(webSite->isVisible());
    EXPECT_FALSE(support->isVisible());
  }
  // Once a page is set, both entries show on the next opening and open the same address.
  w.GlobalObject().SetWebSiteUrl("https://tavo.example.org/");
  emit help->aboutToShow();
  EXPECT_TRUE(webSite->isVisible());
  EXPECT_TRUE(support->isVisible());
  webSite->trigger();
  support->trigger();
  EXPECT_EQ(desktop_.Urls, (std::vector<QString>{desktop_.Urls[0], "https://tavo.example.org/",
                                                 "https://tavo.example.org/"}));
  bool shown = false;
  // About is modal, so the trigger below blocks; this timer runs inside its event loop, checks the
  // dialog and closes it with OK so the trigger can return.
  QTimer::singleShot(200, [&] {
    auto* about = dynamic_cast<tavo::TfrmAbout*>(QApplication::activeModalWidget());
    // A failed ASSERT here only leaves the lambda, and shown then stays false.
    ASSERT_NE(about, nullptr);
    shown = true;
    EXPECT_EQ(about->size(), QSize(360, 190));
    EXPECT_EQ(about->windowTitle(), "About");
    EXPECT_EQ(about->findChild<QLabel*>("lblTitle")->text().toStdString(),
              w.GlobalObject().AppTitle() + w.GlobalObject().VersionText());
    tavo::test::SaveScreenshot(*about, "about_window");
    QTest::mouseClick(about->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
  });
  w.findChild<QAction*>("mnuAbout")->trigger();
  // Proves the timer found the dialog while it was open.
  EXPECT_TRUE(shown);
}

TEST(Splash, BuiltInPictureOrTheSkinFile) {
  TTempDir dir;
  // The temp folder has no skin picture, so the built-in one is used at 399x239.
  tavo::TfrmCover builtIn(QString::fromStdString(dir.Path() + "/"));
  builtIn.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&builtIn));
  EXPECT_EQ(builtIn.size(), QSize(399, 239));
  tavo::test::SaveScreenshot(builtIn, "splash");
  // The main window's showing closes it.
  QWidget main;
  // Once the watched window is shown, the splash closes by itself.
  builtIn.WatchMainWindow(&main);
  main.show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !builtIn.isVisible(); }, 5000));

  fs::create_directories(dir / "skin");
  QImage picture(200, 100, QImage::Format_RGB888);
  picture.fill(Qt::blue);
  // A picture at skin/mp4videocover.jpg replaces the built-in one, and the splash takes the
  // picture's 200x100 size.
  ASSERT_TRUE(picture.save(QString::fromStdString(dir / "skin/mp4videocover.jpg")));
  tavo::TfrmCover fromFile(QString::fromStdString(dir.Path() + "/"));
  fromFile.show();
  EXPECT_EQ(fromFile.size(), QSize(200, 100));
}

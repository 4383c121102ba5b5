// The main window as a new user meets it, through key presses and clicks: a
// list read back after a restart starts from the toolbar, Ctrl+O and Delete,
// the Add dialog's filter, the profile search, and a picture with
// transparency laid over the converted video.
#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QMessageBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

#include "app/main_window_parts.h"
#include "app/progress_window.h"
#include "app/profile_field.h"
#include "app/profile_list_box.h"
#include "main_window_harness.h"
#include "media/stopped_part.h"
#include "support/ffprobe.h"
#include "support/modal_answer.h"
#include "support/screenshot.h"
#include "widgets/video_widget.h"
#include "tools/frm_water_mark.h"

namespace fs = std::filesystem;
using tavo::TFileList;

namespace {

QString Cell(TFileList& list, int row, int column) { return list.topLevelItem(row)->text(column); }

// The window the keys go to, as after a click on it: its shortcuts work.
void MakeActive(QWidget& w) {
  w.activateWindow();
  QApplication::setActiveWindow(&w);
  EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
}

// A left click in the middle of a list row, as the mouse gives it.
void ClickRow(TFileList& list, int row) {
  const QRect rect = list.visualItemRect(list.topLevelItem(row));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rect.center() + QPoint(40, 0));
}

class TrustedRunTest : public TMainWindowTest {
 protected:
  // An AVI profile at 320x240, picture stretched, no sound: what a frame of
  // the output holds can be compared pixel by pixel with the source.
  void UsePlainProfile() {
    tavo::TSettingsFile settings(SettingsPath());
    constexpr int kProfile = 803;
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
             {tavo::kKeyParaVideoEncoder, "mpeg4"},
             {tavo::kKeyParaVideoSize, "320x240"},
             {tavo::kKeyParaVideoBitRate, "8000"},
             {tavo::kKeyParaFrameRate, "25"},
             {tavo::kKeyParaZoom, "full"},
             {tavo::kKeyParaAudioEncoder, " "}})
      ASSERT_TRUE(settings.WriteFormatInfo(kProfile, key, value));
    ASSERT_TRUE(settings.SetFormatCode(kProfile));
  }
};

// The frame at index as bgr24 bytes, decoded by the ffmpeg CLI.
std::vector<uint8_t> Frame(const std::string& file, int index, int w, int h) {
  const std::string out = RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(file) + " -vf 'select=eq(n\\," +
                                     std::to_string(index) + ")' -vsync 0 -frames:v 1 -f rawvideo -pix_fmt bgr24 -");
  std::vector<uint8_t> bytes(out.begin(), out.end());
  if (bytes.size() != size_t(w) * h * 3) bytes.clear();
  return bytes;
}

// Mean of each channel (b, g, r) over a box of a bgr24 frame of width w.
std::array<double, 3> Mean(const std::vector<uint8_t>& f, int w, QRect box) {
  std::array<double, 3> sum{};
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      for (int c = 0; c < 3; ++c) sum[size_t(c)] += f[(size_t(y) * w + x) * 3 + c];
  for (double& s : sum) s /= double(box.width()) * box.height();
  return sum;
}

}  // namespace

TEST_F(TrustedRunTest, ARestoredListStartsFromTheToolbarAsOneJustAdded) {
  UseTestFolders();
  {
    auto& w = MakeWindow();
    w.AddFiles({QString::fromStdString(Fixture("clip.mp4")), QString::fromStdString(Fixture("clip.avi"))});
    ASSERT_EQ(w.FileList().Count(), 2);
  }
  window_.reset();  // the program ends; the list is kept

  auto& w = MakeAssembledWindow();
  ASSERT_EQ(w.FileList().Count(), 2);
  auto* start = Find<QPushButton>("btnStart");
  auto* actStart = Find<QAction>("actStart");
  auto* actRemove = Find<QAction>("actRemove");
  auto* actClear = Find<QAction>("actClear");
  ClickRow(w.FileList(), 1);
  EXPECT_EQ(w.SelectedRow(), 1);
  tavo::test::SaveScreenshot(w, "restored_list");
  EXPECT_TRUE(start->isEnabled());
  EXPECT_TRUE(actStart->isEnabled());
  EXPECT_TRUE(actRemove->isEnabled());
  EXPECT_TRUE(actClear->isEnabled());

  w.FileList().SetChecked(0, false);
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_TRUE(w.Converting());
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(Cell(w.FileList(), 1, tavo::fcProgress), "100%");
  EXPECT_TRUE(fs::exists(w.RowRecord(1).DestFile));
  EXPECT_TRUE(start->isEnabled());
}

TEST_F(TrustedRunTest, CtrlOOpensTheAddDialogWithEveryReadableExtensionAndDeleteRemovesTheRow) {
  UseTestFolders();
  auto& w = MakeWindow();
  QStringList filters;
  QString shown;
  tavo::test::TModalAnswer<QFileDialog> answer([&](QFileDialog& dialog) {
    filters = dialog.nameFilters();
    shown = dialog.selectedNameFilter();
    tavo::test::SaveScreenshot(dialog, "add_dialog");
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  MakeActive(w);
  QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.Count() == 1; }, 10000));
  ASSERT_FALSE(filters.isEmpty());
  EXPECT_TRUE(filters.first().startsWith("All media files (")) << filters.first().toStdString();
  EXPECT_EQ(shown, filters.first());
  for (const char* ext : {"webm", "mts", "m2ts", "mkv", "mov", "opus", "flac", "mp4", "avi", "mp3", "ts", "vob"})
    EXPECT_TRUE(filters.first().contains(QString(" *.%1 ").arg(ext)) ||
                filters.first().contains(QString("(*.%1 ").arg(ext)))
        << ext;
  EXPECT_FALSE(filters.first().contains("*.txt "));
  EXPECT_FALSE(filters.first().contains("*.srt "));
  // The filters of old stay after it.
  EXPECT_TRUE(filters.last().startsWith("All files")) << filters.last().toStdString();

  w.AddFiles({QString::fromStdString(Fixture("clip.mp4")), QString::fromStdString(Fixture("clip.avi")),
              QString::fromStdString(Fixture("clip.mkv"))});
  ASSERT_EQ(w.FileList().Count(), 3);
  ClickRow(w.FileList(), 1);
  QTest::keyClick(&w.FileList(), Qt::Key_Delete);
  ASSERT_EQ(w.FileList().Count(), 2);
  EXPECT_EQ(w.FileList().Caption(1).toStdString(), Fixture("clip.mkv"));
  EXPECT_EQ(w.SelectedRow(), 1);
  QTest::keyClick(&w.FileList(), Qt::Key_Delete);
  EXPECT_EQ(w.FileList().Count(), 1);
}

TEST_F(TrustedRunTest, TypingInTheOpenProfileListFiltersItsCategoriesAndProfiles) {
  auto& w = MakeAssembledWindow();
  auto* field = w.findChild<tavo::TProfileField*>();
  ASSERT_NE(field, nullptr);
  QTest::mouseClick(&field->Edit(), Qt::LeftButton);
  ASSERT_TRUE(field->IsListShown());
  tavo::TProfileListBox& list = field->ListBox();
  const int all = list.Model().rowCount();
  QTest::keyClicks(&list, "web");
  EXPECT_EQ(list.SearchField().text(), "web");
  const tavo::TProfileList& rows = list.Model().List();
  ASSERT_TRUE(rows.FindRow("WebM"));
  EXPECT_TRUE(rows.Item(*rows.FindRow("WebM")).IsCategory);
  EXPECT_TRUE(rows.FindRow("WebM VP9 Video 720p (*.webm)"));
  EXPECT_FALSE(rows.FindRow("Sony PSP"));
  EXPECT_LT(list.Model().rowCount(), all);
  tavo::test::SaveScreenshot(w, "profile_search");
  // Enter chooses the first match; the list then opens whole again.
  const int selected = list.Model().Selected();
  ASSERT_GE(selected, 0);
  const std::string chosen = rows.Text(selected);
  QTest::keyClick(&list, Qt::Key_Return);
  EXPECT_FALSE(field->IsListShown());
  EXPECT_EQ(field->Edit().text().toStdString(), chosen);
  QTest::mouseClick(&field->Edit(), Qt::LeftButton);
  EXPECT_TRUE(list.SearchField().text().isEmpty());
  EXPECT_TRUE(list.Model().List().FindRow("Sony PSP"));
  QTest::keyClick(&list, Qt::Key_Escape);
}

// A PNG whose left half is opaque orange and whose right half is the same
// orange with no opacity at all: only the left half may show.
TEST_F(TrustedRunTest, APictureWithTransparencyShowsOnlyWhereItIsOpaque) {
  UseTestFolders();
  UsePlainProfile();
  const std::string source = dir_ / "grey.mp4";
  int status = -1;
  RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i color=c=0x808080:size=320x240:rate=25 -t 1 -c:v libx264 "
             "-preset ultrafast -crf 10 -pix_fmt yuv420p " + ShellQuote(source), &status);
  ASSERT_EQ(status, 0);
  QImage png(80, 40, QImage::Format_ARGB32);
  png.fill(QColor(255, 128, 0, 0));
  QPainter(&png).fillRect(0, 0, 40, 40, QColor(255, 128, 0, 255));
  const std::string picture = dir_ / "half.png";
  ASSERT_TRUE(png.save(QString::fromStdString(picture), "PNG"));
  const std::string notPicture = dir_ / "notes.png";
  {
    std::ofstream(notPicture) << "not a picture\n";
  }

  auto& w = MakeAssembledWindow();
  w.AddFiles({QString::fromStdString(source)});
  ASSERT_EQ(w.FileList().Count(), 1);
  ClickRow(w.FileList(), 0);
  tavo::test::TMessageRecorder messages;
  QString refused;
  QRect previewOrange;
  tavo::test::TModalAnswer<tavo::TfrmWaterMark> edit([&](tavo::TfrmWaterMark& window) {
    // A file that is no picture is refused with the reason.
    window.ChoosePicture = [&](QWidget*) { return QString::fromStdString(notPicture); };
    QTest::mouseClick(window.findChild<QPushButton*>("btnBrows"), Qt::LeftButton);
    refused = window.findChild<QLineEdit*>("edtAddImage")->text();
    window.ChoosePicture = [&](QWidget*) { return QString::fromStdString(picture); };
    QTest::mouseClick(window.findChild<QPushButton*>("btnBrows"), Qt::LeftButton);
    window.findChild<QSlider*>("trcImageHoriz")->setValue(25);  // x 80
    window.findChild<QSlider*>("trcImageVert")->setValue(50);   // y 120
    window.findChild<QSlider*>("trcImageAlpha")->setValue(255);
    QTest::mouseClick(window.findChild<QRadioButton*>("rbTransparent1"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window.Positions().ImageLeft == 80 && window.Positions().ImageTop == 120; }, 10000));
    QTest::qWait(300);
    tavo::test::SaveScreenshot(window, "water_mark_png");
    // The preview shows the opaque half only: an orange square, not a 2:1 box.
    const QImage shown = window.findChild<tavo::TVideoWidget*>("imgPreview")->Picture();
    QRect orange;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const QColor c = shown.pixelColor(x, y);
        if (c.red() > 200 && c.green() > 90 && c.green() < 170 && c.blue() < 70) orange |= QRect(x, y, 1, 1);
      }
    previewOrange = orange;
    QTest::mouseClick(window.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
  });
  w.findChild<QAction*>("mnuWaterMark")->trigger();
  ASSERT_EQ(edit.Count(), 1);
  ASSERT_FALSE(previewOrange.isEmpty()) << "the picture is not in the preview";
  EXPECT_NEAR(double(previewOrange.width()) / previewOrange.height(), 1.0, 0.2)
      << previewOrange.width() << "x" << previewOrange.height();
  EXPECT_TRUE(refused.isEmpty());
  ASSERT_EQ(messages.Messages.size(), 1u);
  EXPECT_TRUE(messages.Messages[0].Text.contains("is not a readable picture")) << messages.Messages[0].Text.toStdString();
  ASSERT_EQ(w.RowRecord(0).MarkImageFile, picture);
  EXPECT_EQ(w.RowRecord(0).MarkImageX, 80);
  EXPECT_EQ(w.RowRecord(0).MarkImageY, 120);

  QTest::mouseClick(Find<QPushButton>("btnStart"), Qt::LeftButton);
  ASSERT_TRUE(WaitForRunEnd());
  ASSERT_EQ(Cell(w.FileList(), 0, tavo::fcProgress), "100%") << w.FileList().Failure(0).toStdString();
  const std::vector<uint8_t> out = Frame(w.RowRecord(0).DestFile, 12, 320, 240);
  ASSERT_FALSE(out.empty());
  // Under the opaque half: orange (b 0, g 128, r 255) within the codec's error.
  const auto opaque = Mean(out, 320, QRect(84, 124, 32, 32));
  EXPECT_NEAR(opaque[0], 0, 20);
  EXPECT_NEAR(opaque[1], 128, 20);
  EXPECT_NEAR(opaque[2], 255, 20);
  // Under the transparent half and around it: the grey of the source.
  for (const QRect& box : {QRect(124, 124, 32, 32), QRect(20, 20, 40, 40)}) {
    const auto grey = Mean(out, 320, box);
    for (double c : grey) EXPECT_NEAR(c, 128, 8) << box.x() << "," << box.y();
  }

  // A picture that has gone by the time of Start fails its row with the
  // reason, and nothing is written for it.
  fs::rename(picture, dir_ / "moved.png");
  const std::string earlier = w.RowRecord(0).DestFile;
  fs::remove(earlier);
  QTest::mouseClick(Find<QPushButton>("btnStart"), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !w.Converting(); }, 30000));
  EXPECT_EQ(w.FileList().State(0), tavo::TRowState::rsFailed);
  EXPECT_TRUE(w.FileList().Failure(0).contains("watermark picture")) << w.FileList().Failure(0).toStdString();
  EXPECT_TRUE(w.FileList().Failure(0).contains("half.png"));
  EXPECT_FALSE(fs::exists(earlier));
}

// Help opens the user manual shipped beside the program, not the developers'
// README; it covers what a user needs.
TEST(UserManual, ShippedBesideTheProgramWithWhatAUserNeeds) {
  const std::string path = BuildDir() + "/src/doc/manual.html";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* part : {"Installing and starting", "The main window", "Profiles and their options",
                           "The command line: tavo-cli", "Troubleshooting", "The activity log", "Ctrl</kbd>+<kbd>O",
                           ".part.mp4"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  EXPECT_EQ(text.find("make test"), std::string::npos) << "no developer instructions";
}

namespace {

class StopRunTest : public TrustedRunTest {
 protected:
  // A minute of small video with sound: long enough to stop in its middle.
  std::string LongSource() {
    const std::string path = dir_ / "long.mp4";
    int status = -1;
    RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440 "
               "-t 60 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac " + ShellQuote(path),
               &status);
    EXPECT_EQ(status, 0);
    return path;
  }
  // Waits until the row's progress reads at least that percentage.
  bool ReachedPercent(tavo::TfrmMain& w, int row, int percent) {
    return QTest::qWaitFor(
        [&] {
          const QString text = Cell(w.FileList(), row, tavo::fcProgress);
          return text.endsWith('%') && text.chopped(1).toInt() >= percent;
        },
        60000);
  }
};

}  // namespace

TEST_F(StopRunTest, EscapeAsksOnceNamingTheFileAndKeepsOrDeletesItsPart) {
  UseTestFolders();
  tavo::TSettingsFile(SettingsPath()).SetFilesAtOnce(1);
  const std::string source = LongSource();
  auto& w = MakeWindow();
  w.AddFiles({QString::fromStdString(source), QString::fromStdString(Fixture("clip.mp4"))});
  ASSERT_EQ(w.FileList().Count(), 2);
  // The short clip converted once: its "100%" is its earlier outcome.
  w.FileList().SetChecked(0, false);
  w.Start();
  ASSERT_TRUE(WaitForRunEnd());
  ASSERT_EQ(Cell(w.FileList(), 1, tavo::fcProgress), "100%");
  w.FileList().SetChecked(0, true);

  // "No": the run goes on.
  w.Start();
  ASSERT_TRUE(ReachedPercent(w, 0, 2));
  tavo::TfrmProgress* progress = w.ProgressWindow();
  QTest::mouseClick(progress->findChild<QPushButton*>("btnPause"), Qt::LeftButton);
  QString asked;
  tavo::test::TModalAnswer<QMessageBox> no([&](QMessageBox& box) {
    asked = box.text();
    tavo::test::SaveScreenshot(box, "stop_question");
    QTest::keyClick(&box, Qt::Key_Escape);  // Escape on the question: No
  });
  QTest::keyClick(progress, Qt::Key_Escape);
  ASSERT_EQ(no.Count(), 1);
  EXPECT_TRUE(asked.contains("long.mp4")) << asked.toStdString();
  EXPECT_TRUE(asked.contains(" of 60.0 s")) << asked.toStdString();
  EXPECT_TRUE(w.Converting());
  EXPECT_TRUE(progress->isVisible());

  // The log opens over the progress window, the run's lines in it.
  QTest::mouseClick(progress->findChild<QPushButton*>("btnActivityLog"), Qt::LeftButton);
  ASSERT_NE(w.ActivityWindow(), nullptr);
  EXPECT_TRUE(w.ActivityWindow()->isVisible());
  EXPECT_FALSE(w.ActivityWindow()->List().findItems("Run started", Qt::MatchStartsWith, 3).isEmpty());
  w.ActivityWindow()->close();
  QTest::mouseClick(progress->findChild<QPushButton*>("btnResume"), Qt::LeftButton);
  ASSERT_TRUE(ReachedPercent(w, 0, 5));

  // "Yes, delete": nothing is left of the file; the clip not reached keeps its "100%".
  tavo::test::TModalAnswer<QMessageBox> remove(
      [](QMessageBox& box) { QTest::mouseClick(box.findChild<QPushButton*>("btnStopDelete"), Qt::LeftButton); });
  QTest::mouseClick(progress->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(remove.Count(), 1);
  const std::string output = w.RowRecord(0).DestFile;
  EXPECT_TRUE(Cell(w.FileList(), 0, tavo::fcProgress).startsWith("Stopped at ")) << Cell(w.FileList(), 0, tavo::fcProgress).toStdString();
  EXPECT_TRUE(Cell(w.FileList(), 0, tavo::fcProgress).endsWith(" of 60.0 s"));
  EXPECT_EQ(Cell(w.FileList(), 1, tavo::fcProgress), "100%");
  EXPECT_FALSE(fs::exists(output));
  EXPECT_FALSE(fs::exists(tavo::PartFileName(output)));

  // "Yes, keep": only the part, under a name that says so.
  w.FileList().SetChecked(1, false);
  w.Start();
  ASSERT_TRUE(ReachedPercent(w, 0, 5));
  tavo::test::TModalAnswer<QMessageBox> keep(
      [](QMessageBox& box) { QTest::mouseClick(box.findChild<QPushButton*>("btnStopKeep"), Qt::LeftButton); });
  QTest::keyClick(w.ProgressWindow(), Qt::Key_Escape);
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(keep.Count(), 1);
  const std::string kept = w.RowRecord(0).DestFile;
  const std::string part = tavo::PartFileName(kept);
  EXPECT_FALSE(fs::exists(kept));
  ASSERT_TRUE(fs::exists(part)) << part;
  std::vector<std::string> outputs;
  for (const auto& entry : fs::directory_iterator(OutputDir())) outputs.push_back(entry.path().string());
  EXPECT_EQ(std::count(outputs.begin(), outputs.end(), part), 1);
  for (const std::string& o : outputs) EXPECT_TRUE(o == part || o.find("clip_(new)") != std::string::npos) << o;
  const QString text = Cell(w.FileList(), 0, tavo::fcProgress);
  EXPECT_TRUE(text.startsWith("Stopped at ")) << text.toStdString();
  EXPECT_TRUE(w.FileList().topLevelItem(0)->toolTip(tavo::fcProgress).contains("kept as"));
  tavo::test::SaveScreenshot(w, "stopped_rows");
  // What it reached, a playable part of the minute.
  const auto probe = FFprobe(part);
  ASSERT_TRUE(probe.count("format.duration")) << part;
  const double seconds = std::stod(probe.at("format.duration"));
  EXPECT_GT(seconds, 1.0);
  EXPECT_LT(seconds, 59.0);

  // Closing the main window during a run asks the same; "No" keeps it open.
  w.Start();
  ASSERT_TRUE(ReachedPercent(w, 0, 2));
  tavo::test::TModalAnswer<QMessageBox> stay(
      [](QMessageBox& box) { QTest::mouseClick(box.findChild<QPushButton*>("btnStopNo"), Qt::LeftButton); });
  EXPECT_FALSE(w.close());
  EXPECT_EQ(stay.Count(), 1);
  EXPECT_TRUE(w.Converting());
  tavo::test::TModalAnswer<QMessageBox> end(
      [](QMessageBox& box) { QTest::mouseClick(box.findChild<QPushButton*>("btnStopDelete"), Qt::LeftButton); });
  QTest::mouseClick(w.ProgressWindow()->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
  ASSERT_TRUE(WaitForRunEnd());
}

TEST_F(TrustedRunTest, TheActivityLogShowsErrorsAndOpensAtAFailedFile) {
  UseTestFolders();
  const std::string broken = dir_ / "broken.mp4";
  fs::copy_file(Fixture("clip.mp4"), broken);
  const std::string notes = dir_ / "notes.mp4";
  {
    std::ofstream(notes) << "not a movie\n";
  }
  auto& w = MakeWindow();
  w.AddFiles({QString::fromStdString(broken), QString::fromStdString(notes), QString::fromStdString(dir_ / "gone.mkv"),
              QString::fromStdString(Fixture("clip.avi"))});
  ASSERT_EQ(w.FileList().Count(), 2);
  // One message for the two files not added, each named with why.
  ASSERT_EQ(prompt_->Shown.size(), 1u);
  EXPECT_NE(prompt_->Shown[0].find("These 2 files were not added"), std::string::npos) << prompt_->Shown[0];
  EXPECT_NE(prompt_->Shown[0].find("notes.mp4"), std::string::npos);
  EXPECT_NE(prompt_->Shown[0].find("gone.mkv"), std::string::npos);

  std::ofstream(broken, std::ios::trunc) << "not a movie any more";
  w.Start();
  ASSERT_TRUE(WaitForRunEnd());
  ASSERT_EQ(w.FileList().State(0), tavo::TRowState::rsFailed);

  // View > Activity Log, by its key.
  MakeActive(w);
  QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
  tavo::TfrmActivityLog* log = w.ActivityWindow();
  ASSERT_NE(log, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(log));
  QTreeWidget& lines = log->List();
  const auto starts = [&](const char* text) { return lines.findItems(text, Qt::MatchStartsWith, 3); };
  EXPECT_FALSE(starts("Run started").isEmpty());
  EXPECT_FALSE(starts("Run ended: 1 converted, 1 failed").isEmpty());
  EXPECT_FALSE(starts("Converted to").isEmpty());
  ASSERT_FALSE(starts("Failed: ").isEmpty());
  QTreeWidgetItem* failed = starts("Failed: ").first();
  EXPECT_EQ(failed->text(1), "Error");
  EXPECT_EQ(failed->text(2).toStdString(), broken);
  EXPECT_EQ(failed->background(3).color(), QColor(255, 220, 220)) << "errors stand out";
  EXPECT_EQ(lines.findItems(QString::fromStdString(notes), Qt::MatchExactly, 2).size(), 1);
  tavo::test::SaveScreenshot(*log, "activity_log");
  log->close();

  // The failed row's entry opens the log at its error.
  ClickRow(w.FileList(), 1);
  auto* popup = Find<QMenu>("popFiles");
  auto* show = Find<QAction>("popShowLog");
  emit popup->aboutToShow();
  EXPECT_FALSE(show->isVisible());
  ClickRow(w.FileList(), 0);
  emit popup->aboutToShow();
  ASSERT_TRUE(show->isVisible());
  show->trigger();
  EXPECT_TRUE(log->isVisible());
  ASSERT_NE(lines.currentItem(), nullptr);
  EXPECT_EQ(lines.currentItem()->text(2).toStdString(), broken);
  EXPECT_EQ(lines.currentItem()->text(1), "Error");

  // Copy takes the selected lines; Save writes them all.
  QTest::mouseClick(log->findChild<QPushButton*>("btnCopyLog"), Qt::LeftButton);
  const QString copied = QApplication::clipboard()->text();
  EXPECT_TRUE(copied.contains("Error")) << copied.toStdString();
  EXPECT_TRUE(copied.contains(QString::fromStdString(broken)));
  const std::string saved = dir_ / "activity.log";
  ASSERT_TRUE(log->SaveTo(QString::fromStdString(saved)));
  std::ifstream in(saved);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Run started"), std::string::npos);
  EXPECT_NE(text.find("Error  " + broken + ": Failed: "), std::string::npos) << text;
  EXPECT_NE(text.find("Not added: "), std::string::npos);
}

// The main window with real windows: adding, converting, failing, cancelling,
// after-run actions, drag and drop, and screenshots.
#include <QCheckBox>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <atomic>
#include <filesystem>

#include "app/progress_window.h"
#include "main_window_harness.h"
#include "support/modal_answer.h"
#include "support/ffprobe.h"
#include "support/screenshot.h"

namespace fs = std::filesystem;
using tavo::TFileList;

namespace {

QStringList Clips(std::initializer_list<const char*> names) {
  QStringList paths;
  for (const char* n : names) paths << QString::fromStdString(Fixture(n));
  return paths;
}

QString Cell(TFileList& list, int row, int column) { return list.topLevelItem(row)->text(column); }

}  // namespace

TEST_F(TMainWindowTest, AddingThreeFilesGivesThreeCheckedRowsWithLengthsAndNewNames) {
  UseTestFolders();
  auto& w = MakeWindow();
  // A folder, a file that is not media and a repeated path are skipped.
  w.AddFiles(Clips({"clip.mp4", "clip.avi", "audio.mp3", "text.mp4"}) << QString::fromStdString(FixtureDir()));
  w.AddFiles(Clips({"clip.mp4"}));
  TFileList& list = w.FileList();
  ASSERT_EQ(list.Count(), 3);
  const char* expectedNames[] = {"clip_(new).mp4", "clip_(new).mp4", "audio_(new).mp4"};
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_TRUE(list.Checked(row));
    EXPECT_EQ(Cell(list, row, tavo::fcLength), "2");
    EXPECT_EQ(Cell(list, row, tavo::fcTrimmedLength), "2");
    EXPECT_EQ(Cell(list, row, tavo::fcDestination), expectedNames[row]);
    EXPECT_EQ(Cell(list, row, tavo::fcProgress), "");
    EXPECT_EQ(list.Record(row).DestFile, OutputDir() + "/" + expectedNames[row]);
    EXPECT_EQ(list.Record(row).SelectionIndex, row);
    EXPECT_EQ(list.Record(row).ZoomMode, "lbox");
  }
  EXPECT_EQ(list.SelectedRow(), 0);
  EXPECT_TRUE(Find<QPushButton>("btnStart")->isEnabled());
  // The file that is not media is named, with why, in one message; the
  // folder and the repeated path are not.
  ASSERT_EQ(prompt_->Shown.size(), 1u);
  EXPECT_EQ(prompt_->Shown[0].rfind("Files Not Added: This file was not added", 0), 0u) << prompt_->Shown[0];
  EXPECT_NE(prompt_->Shown[0].find("text.mp4 \u2014 "), std::string::npos) << prompt_->Shown[0];
  tavo::test::SaveScreenshot(w, "main_window_rows");

  // Remove selects the row now at the removed index, else the new last row.
  list.SelectRow(2);
  w.Remove();
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.SelectedRow(), 1);
  list.SelectRow(0);
  w.Remove();
  EXPECT_EQ(Cell(list, 0, tavo::fcSource), QString::fromStdString(Fixture("clip.avi")));
  w.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(Find<QPushButton>("btnStart")->isEnabled());
}

TEST_F(TMainWindowTest, DroppedFilesGoThroughTheAddSteps) {
  UseTestFolders();
  auto& w = MakeWindow();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Fixture("clip.mkv"))),
                QUrl::fromLocalFile(QString::fromStdString(Fixture("empty.mp4")))});
  QWidget* viewport = w.FileList().viewport();
  const QPoint at(20, 20);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &drop);
  ASSERT_EQ(w.FileList().Count(), 1);
  EXPECT_EQ(Cell(w.FileList(), 0, tavo::fcDestination), "clip_(new).mp4");
  EXPECT_TRUE(w.FileList().Checked(0));
}

TEST_F(TMainWindowTest, StartConvertsTheCheckedRowsWithALivePicture) {
  UseTestFolders();
  auto& w = MakeWindow();
  w.AddFiles(Clips({"clip.mp4", "clip.avi", "clip.mkv"}));
  ASSERT_EQ(w.FileList().Count(), 3);
  int highestPercent = 0;
  bool sawPicture = false, grabbed = false;
  w.Start();
  ASSERT_TRUE(w.Converting());
  tavo::TfrmProgress* progress = w.ProgressWindow();
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(progress->isVisible());
  EXPECT_TRUE(progress->isModal());
  EXPECT_FALSE(Find<QPushButton>("btnStart")->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        highestPercent = std::max(highestPercent, progress->Percent());
        if (!w.PreviewBitmap().isNull() && progress->isVisible()) {
          progress->RefreshPreview();
          // Not the plain background any more: the picture is drawn.
          const QImage& shown = progress->PreviewPicture();
          sawPicture = sawPicture || shown.pixelColor(shown.width() / 2, shown.height() / 2) !=
                                         tavo::TfrmProgress::Background();
          if (sawPicture && !grabbed) {
            grabbed = true;
            tavo::test::SaveScreenshot(*progress, "progress_window_mid_run");
          }
        }
        return !w.Converting();
      },
      120000));
  highestPercent = std::max(highestPercent, progress->Percent());
  EXPECT_TRUE(sawPicture);
  EXPECT_EQ(highestPercent, 100);
  EXPECT_FALSE(progress->isVisible());
  for (int row = 0; row < 3; ++row) EXPECT_EQ(Cell(w.FileList(), row, tavo::fcProgress), "100%") << row;
  // Three sources share a base name: three distinct outputs, all playable.
  for (const char* name : {"clip_(new).mp4", "clip_(new_1).mp4", "clip_(new_2).mp4"}) {
    const auto probe = FFprobe(OutputDir() + "/" + name);
    EXPECT_EQ(probe.count("streams.stream.0.codec_name") ? probe.at("streams.stream.0.codec_name") : "", "h264")
        << name;
  }
  EXPECT_EQ(desktop_.Folders, std::vector<QString>{QString::fromStdString(OutputDir())});
  EXPECT_EQ(desktop_.PowerOffs, 0);
  EXPECT_TRUE(Find<QPushButton>("btnStart")->isEnabled());
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.Converter().TaskCount() == 0; }, 5000));

  // A second Start checks "Open the output folder" again and keeps "Shut down".
  auto* openFolder = progress->findChild<QCheckBox*>("ckOpenFolder");
  auto* shutDown = progress->findChild<QCheckBox*>("ckShutDown");
  openFolder->setChecked(false);
  shutDown->setChecked(true);
  w.UncheckAll();
  w.FileList().SetChecked(0, true);
  w.Start();
  EXPECT_TRUE(openFolder->isChecked());
  EXPECT_TRUE(shutDown->isChecked());
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(desktop_.PowerOffs, 1);
}

TEST_F(TMainWindowTest, AfterRunActionsRunWhenTheLastTaskEndsWhicheverRowsWereChecked) {
  UseTestFolders();
  auto& w = MakeWindow();
  w.AddFiles(Clips({"clip.mp4", "clip.avi", "clip.mkv"}));
  w.FileList().SetChecked(2, false);  // the list's last row is not converted
  w.Start();
  w.ProgressWindow()->findChild<QCheckBox*>("ckShutDown")->setChecked(true);
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(Cell(w.FileList(), 0, tavo::fcProgress), "100%");
  EXPECT_EQ(Cell(w.FileList(), 1, tavo::fcProgress), "100%");
  EXPECT_EQ(Cell(w.FileList(), 2, tavo::fcProgress), "");
  EXPECT_EQ(desktop_.Folders.size(), 1u);
  EXPECT_EQ(desktop_.PowerOffs, 1);
  EXPECT_FALSE(fs::exists(OutputDir() + "/clip_(new_2).mp4"));
}

TEST_F(TMainWindowTest, AFailingRowReadsFailedWithTheErrorAsToolTip) {
  UseTestFolders();
  const std::string broken = dir_ / "broken.mp4";
  fs::copy_file(Fixture("clip.mp4"), broken);
  auto& w = MakeWindow();
  w.AddFiles({QString::fromStdString(broken)});
  w.AddFiles(Clips({"clip.avi"}));
  ASSERT_EQ(w.FileList().Count(), 2);
  // The first source turns into something that is not media after it was listed.
  WriteBytes(broken, "not a movie any more");
  w.Start();
  ASSERT_TRUE(WaitForRunEnd());
  QTreeWidgetItem* failed = w.FileList().topLevelItem(0);
  EXPECT_EQ(failed->text(tavo::fcProgress), "Failed");
  const QString reason = failed->toolTip(tavo::fcProgress);
  EXPECT_FALSE(reason.isEmpty());
  EXPECT_EQ(Cell(w.FileList(), 1, tavo::fcProgress), "100%");
  // The row's pop-up menu says why, for the failed row only.
  auto* popup = Find<QMenu>("popFiles");
  auto* why = w.findChild<QAction*>("popFailure");
  ASSERT_TRUE(popup && why);
  w.FileList().SelectRow(1);
  emit popup->aboutToShow();
  EXPECT_FALSE(why->isVisible());
  w.FileList().SelectRow(0);
  emit popup->aboutToShow();
  EXPECT_TRUE(why->isVisible());
  why->trigger();
  ASSERT_EQ(prompt_->Shown.size(), 1u);
  EXPECT_EQ(prompt_->Shown[0], "Failed: " + broken + "\n\n" + reason.toStdString());
  // A run that converts it clears the reason.
  fs::remove(broken);
  fs::copy_file(Fixture("clip.mp4"), broken);
  w.FileList().SetChecked(1, false);
  w.Start();
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(Cell(w.FileList(), 0, tavo::fcProgress), "100%");
  emit popup->aboutToShow();
  EXPECT_FALSE(why->isVisible());
}

TEST_F(TMainWindowTest, ATaskThatFailsWhileRunningReadsFailed) {
  UseTestFolders();
  // A sound encoder the MP4 container cannot hold: the job fails when it
  // writes the file's header.
  tavo::TSettingsFile(SettingsPath()).WriteFormatInfo(1, tavo::kKeyParaAudioEncoder, "pcm_alaw");
  auto& w = MakeWindow();
  w.AddFiles(Clips({"clip.mp4"}));
  w.Start();
  ASSERT_TRUE(WaitForRunEnd());
  QTreeWidgetItem* row = w.FileList().topLevelItem(0);
  EXPECT_EQ(row->text(tavo::fcProgress), "Failed");
  EXPECT_FALSE(row->toolTip(tavo::fcProgress).isEmpty());
  // The task was queued and failed while running, not before.
  for (const QString& line : w.LogLines()) EXPECT_FALSE(line.startsWith(QString::fromStdString(Fixture("clip.mp4"))));
  EXPECT_TRUE(Find<QPushButton>("btnStart")->isEnabled());
}

TEST_F(TMainWindowTest, CancelStopsTheWholeRun) {
  UseTestFolders();
  tavo::TSettingsFile(SettingsPath()).SetFilesAtOnce(1);  // one at a time: the second file never starts
  auto& w = MakeWindow();
  // A first file long enough to be cancelled while it converts.
  w.AddFiles(Clips({"queue_long.avi", "clip.avi", "clip.mkv"}));
  w.Start();
  // Cancel once the first file is converting. The question is answered "Yes, delete".
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Cell(w.FileList(), 0, tavo::fcProgress).isEmpty(); }, 60000));
  tavo::test::TModalAnswer<QMessageBox> answer(
      [](QMessageBox& box) { box.findChild<QPushButton*>("btnStopDelete")->click(); });
  QTest::mouseClick(w.ProgressWindow()->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(answer.Count(), 1);
  EXPECT_FALSE(w.ProgressWindow()->isVisible());
  EXPECT_TRUE(Cell(w.FileList(), 0, tavo::fcProgress).startsWith("Stopped"));
  // Rows the run never reached keep what they had: nothing yet.
  for (int row = 1; row < 3; ++row) EXPECT_EQ(Cell(w.FileList(), row, tavo::fcProgress), "") << row;
  EXPECT_FALSE(fs::exists(w.RowRecord(0).DestFile)) << "the deleted part";
  // The tasks are let go of after the run, and with them the outputs that never got a byte.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Converter().TaskCount() == 0; }, 5000));
  EXPECT_FALSE(fs::exists(w.RowRecord(1).DestFile));
  EXPECT_FALSE(fs::exists(w.RowRecord(2).DestFile));
  EXPECT_TRUE(fs::is_empty(OutputDir())) << "no part, no partial file";
  EXPECT_TRUE(desktop_.Folders.empty());
  EXPECT_TRUE(Find<QPushButton>("btnStart")->isEnabled());
  // The list is ready for another run.
  w.Start();
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(Cell(w.FileList(), 2, tavo::fcProgress), "100%");
}

TEST_F(TMainWindowTest, StartWithNothingCheckedDoesNothing) {
  UseTestFolders();
  auto& w = MakeWindow();
  w.AddFiles(Clips({"clip.mp4"}));
  w.Play();
  w.UncheckAll();
  w.Start();
  EXPECT_FALSE(w.Converting());
  EXPECT_FALSE(w.PreviewStopped());  // the preview keeps playing
  EXPECT_EQ(w.ProgressWindow(), nullptr);
}

TEST_F(TMainWindowTest, ProgressWithoutATotalLeavesColumnAndBar) {
  UseTestFolders();
  auto& w = MakeWindow();
  w.AddFiles(Clips({"clip.mp4"}));
  w.Start();
  auto progress = w.Converter().OnProgress.Get();
  tavo::TProgressInfo info;
  info.TaskIndex = 0;
  info.CurrentDuration = 1000000;
  info.TotalDuration = 4000000;
  info.TotalSize = 2048000;
  progress(w.Converter(), &info);
  EXPECT_EQ(Cell(w.FileList(), 0, tavo::fcProgress), "25%");
  EXPECT_EQ(w.ProgressWindow()->Percent(), 25);
  EXPECT_EQ(w.ProgressWindow()->findChild<QLabel*>("lblFileSize")->text(), "2048 kb");
  EXPECT_EQ(w.ProgressWindow()->findChild<QLabel*>("lblLength")->text(), "4.0 Second");  // a clip under a minute: tenths
  EXPECT_EQ(w.ProgressWindow()->findChild<QLabel*>("lblProgress")->text(), "[1/1]");
  info.TotalDuration = 0;
  info.CurrentDuration = 3000000;
  progress(w.Converter(), &info);
  EXPECT_EQ(Cell(w.FileList(), 0, tavo::fcProgress), "25%");
  EXPECT_EQ(w.ProgressWindow()->Percent(), 25);
  ASSERT_TRUE(WaitForRunEnd());
}

TEST_F(TMainWindowTest, JobsAreBuiltFromASnapshotOfTheRows) {
  UseTestFolders();
  auto& w = MakeWindow();
  w.AddFiles(Clips({"clip.mp4", "clip.avi"}));
  std::vector<std::pair<int, tavo::TlvFilesRecord>> queued;
  std::atomic<int> decorated{0}, clears{0};
  w.ClearDecorations = [&] { ++clears; };
  w.QueueDecorations = [&](int task, const tavo::TlvFilesRecord& row) { queued.emplace_back(task, row); };
  w.DecorateFrame = [&](tavo::PHookInfo info) {
    if (info->TaskIndex == 0 && info->Bitmap) ++decorated;
  };
  w.FileList().Record(0).MarkText = "Tavo";
  w.Start();
  // Edits made while the run is under way do not reach its jobs.
  w.FileList().Record(0).MarkText.clear();
  w.FileList().Record(0).Brightness = 100;
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(clears, 1);
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].first, 0);
  EXPECT_EQ(queued[0].second.MarkText, "Tavo");
  EXPECT_EQ(queued[0].second.Brightness, 255);
  EXPECT_EQ(queued[1].second.SourceFile, Fixture("clip.avi"));
  EXPECT_GT(decorated, 0);  // every frame of the decorated row went through the hook
  EXPECT_EQ(Cell(w.FileList(), 0, tavo::fcProgress), "100%");
}

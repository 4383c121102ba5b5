// The window and a real one-node Slurm (scripts/local-slurm, started by the
// test fixture): "Convert on Cluster…" from the list's menu, rows following
// their tasks, across a restart of the window.
#include <stdlib.h>

#include <QMenu>
#include <QTest>
#include <filesystem>

#include "app/main_window_harness.h"
#include "cli/profile_run.h"
#include "profiles/kept_list.h"
#include "support/ffprobe.h"
#include "support/screenshot.h"

namespace fs = std::filesystem;
using namespace tavo::test;

namespace {

// Fixture for the main window with a local Slurm. It points SLURM_CONF at the test cluster's
// configuration, uses the test folders, stores format code 1 in the settings before any window is
// made, and creates a src folder under work_.
class ClusterWindowTest : public TMainWindowTest {
 protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    ::setenv("SLURM_CONF", TAVO_LOCAL_SLURM "/slurm.conf", 1);
    UseTestFolders();
    tavo::TSettingsFile(SettingsPath()).SetFormatCode(1);
    fs::create_directories(work_ + "/src");
  }

  tavo::TfrmMain& Window() {
    tavo::TfrmMain& w = MakeWindow();
    // ClusterProgram is set to the TAVO_CLI path, so submitted tasks name that program.
    w.ClusterProgram = TAVO_CLI;
    // Replaces the options dialog with a callback that sets AtOnce to 2 and accepts. No modal
    // dialog then blocks the test.
    w.ChooseClusterOptions = [](tavo::TClusterChoices& c) {
      c.AtOnce = 2;
      return true;
    };
    return w;
  }

  QString Progress(int row) { return window_->FileList().topLevelItem(row)->text(tavo::fcProgress); }
  QString Tip(int row) { return window_->FileList().topLevelItem(row)->toolTip(tavo::fcProgress); }

  // The list's own menu, opened and chosen from with the mouse.
  void ChooseFromListMenu(const char* action) {
    tavo::TFileList& list = window_->FileList();
    // Row 0 is clicked first so a row is selected when the menu opens.
    const QRect row = list.visualItemRect(list.topLevelItem(0));
    QMenu* menu = window_->findChild<QMenu*>("popFiles");
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row.center());
    // A QContextMenuEvent, with the row centre mapped to global coordinates, is sent straight to
    // the viewport. It opens the list's popup menu as a right click would.
    QContextMenuEvent event(QContextMenuEvent::Mouse, row.center(), list.viewport()->mapToGlobal(row.center()));
    QApplication::sendEvent(list.viewport(), &event);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000));
    QAction* chosen = window_->findChild<QAction*>(action);
    ASSERT_NE(chosen, nullptr);
    // Fails with the action's object name if the entry is hidden or disabled.
    ASSERT_TRUE(chosen->isVisible() && chosen->isEnabled()) << action;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
  }
};

TEST_F(ClusterWindowTest, CheckedRowsRunOnTheClusterWithTheirEditsAndTheRowsFollowAcrossARestart) {
  // Four copies of one clip: row 0 is trimmed, row 1 gets a watermark, row 2's file is deleted
  // after submission, and row 3 is unchecked.
  const std::string a = work_ + "/src/trimmed.mp4", b = work_ + "/src/marked.mp4", c = work_ + "/src/gone.mp4",
                    d = work_ + "/src/unchecked.mp4";
  for (const std::string& f : {a, b, c, d}) fs::copy_file(Fixture("clip.mp4"), f);
  tavo::TfrmMain& w = Window();
  w.AddFiles({QString::fromStdString(a), QString::fromStdString(b), QString::fromStdString(c),
              QString::fromStdString(d)});
  ASSERT_EQ(w.FileList().Count(), 4);
  // Times are in microseconds: the trim starts at 0.2 s and lasts 0.5 s. The output duration check
  // below expects 0.5 s within 0.1.
  w.RowRecord(0).TrimStart = 200000;
  w.RowRecord(0).TrimLength = 500000;
  w.RowRecord(1).MarkText = "CLUSTER";
  w.RowRecord(1).MarkFont.Size = 28;
  w.RowRecord(1).MarkFont.Color = 0xffffff;
  // The unchecked row must stay out of the submission. Its progress stays empty and its kept-list
  // row has no FarmJob.
  w.FileList().SetChecked(3, false);

  ChooseFromListMenu("actConvertOnCluster");
  for (int row : {0, 1, 2}) EXPECT_TRUE(Progress(row).startsWith("On cluster: ")) << Progress(row).toStdString();
  EXPECT_EQ(Progress(3), "");
  // The file goes after submission, so its task fails when it runs. The row then shows "On
  // cluster: failed" with the system error in its tooltip.
  fs::remove(c);  // gone before its task runs

  // The window closes while the job runs; the next one finds the rows on the cluster.
  window_.reset();
  tavo::TfrmMain& again = Window();
  ASSERT_EQ(again.FileList().Count(), 4);
  // Allows up to 180 s for the cluster to finish all three tasks.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Progress(0) == "On cluster: done" && Progress(1) == "On cluster: done" &&
                                           Progress(2) == "On cluster: failed"; },
                              180000))
      << Progress(0).toStdString() << " / " << Progress(1).toStdString() << " / " << Progress(2).toStdString();
  EXPECT_NE(Tip(2).toStdString().find("No such file or directory"), std::string::npos) << Tip(2).toStdString();
  EXPECT_EQ(Progress(3), "");
  SaveScreenshot(again, "cluster_rows_done");

  // Each row names its output: the trim and the mark went with the rows.
  const std::string trimmed = again.RowRecord(0).DestFile, marked = again.RowRecord(1).DestFile;
  EXPECT_EQ(fs::path(trimmed).parent_path(), fs::path(OutputDir()));
  EXPECT_NEAR(Seconds(FFprobe(trimmed)), 0.5, 0.1);
  const std::string local = work_ + "/plain.png", ours = work_ + "/marked.png";
  // The marked output's first frame is compared with the source's first frame scaled to the
  // output's size. Differing bytes show the mark was drawn into the pictures.
  RunCommand("ffmpeg -nostdin -v error -y -i " + ShellQuote(marked) + " -frames:v 1 " + ShellQuote(ours));
  RunCommand("ffmpeg -nostdin -v error -y -i " + ShellQuote(b) + " -frames:v 1 -s " +
             Field(FFprobe(marked), 0, "width") + "x" + Field(FFprobe(marked), 0, "height") + " " + ShellQuote(local));
  EXPECT_NE(ReadBytes(ours), ReadBytes(local)) << "the mark is drawn into the pictures";
  // The kept list records the job folder of each submitted row.
  const std::vector<tavo::TKeptRow> kept = tavo::ReadKeptList(tavo::TIniFile(again.KeptListPath()));
  // All four rows are kept, the unchecked one included, but only submitted rows carry a job
  // folder.
  ASSERT_EQ(kept.size(), 4u);
  EXPECT_FALSE(kept[0].FarmJob.empty());
  EXPECT_EQ(kept[2].FarmTask, 2);
  EXPECT_TRUE(kept[3].FarmJob.empty());
}

TEST_F(ClusterWindowTest, WithoutSbatchTheEntriesAreNotOffered) {
  const std::string a = work_ + "/src/a.mp4";
  fs::copy_file(Fixture("clip.mp4"), a);
  // PATH is saved so it can be restored before any ASSERT can return early and leave sbatch hidden
  // for later tests.
  const std::string path = ::getenv("PATH");
  ::setenv("PATH", "/nonexistent", 1);
  tavo::TfrmMain& w = Window();
  w.AddFiles({QString::fromStdString(a)});
  QMenu* menu = window_->findChild<QMenu*>("mnuFile");
  ASSERT_NE(menu, nullptr);
  menu->popup(w.mapToGlobal(QPoint(0, 0)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000));
  EXPECT_FALSE(Find<QAction>("actConvertOnCluster")->isVisible());
  menu->hide();
  // Asked for all the same (a stale shortcut): said plainly.
  w.ConvertOnCluster();
  ::setenv("PATH", path.c_str(), 1);
  ASSERT_FALSE(prompt_->Shown.empty());
  EXPECT_NE(prompt_->Shown.back().find("sbatch was not found on PATH"), std::string::npos);
  // The refused request leaves the row's progress untouched.
  EXPECT_EQ(Progress(0), "");
}

}  // namespace

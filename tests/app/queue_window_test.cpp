// The window's queue: several files at once, Cancel, the list kept across a
// kill of the program, and the word when a run ends.
#include <signal.h>
#include <stdlib.h>

#include <QPushButton>
#include <filesystem>
#include <map>

#include "app/progress_window.h"
#include "engine/files_at_once.h"
#include "main_window_harness.h"
#include "media/main_thread.h"
#include "media/stopped_part.h"
#include "support/modal_answer.h"
#include "support/ffprobe.h"
#include "support/screenshot.h"

namespace fs = std::filesystem;
using tavo::TFileList;

namespace {

QString Cell(TFileList& list, int row, int column) { return list.topLevelItem(row)->text(column); }

// What the conversion comparison looks at: streams, codecs, sizes, durations to the tenth of a second.
std::string Shape(const std::string& file) {
  const auto probe = FFprobe(file);
  std::string shape;
  for (const char* key : {"format.nb_streams", "streams.stream.0.codec_name", "streams.stream.0.width",
                          "streams.stream.0.sample_rate", "streams.stream.1.codec_name", "streams.stream.1.sample_rate"})
    shape += std::string(key) + "=" + (probe.count(key) ? probe.at(key) : "-") + " ";
  const double duration = probe.count("format.duration") ? std::stod(probe.at("format.duration")) : -1;
  return shape + "duration=" + std::to_string(int(duration * 10 + 0.5));
}

class QueueWindowTest : public TMainWindowTest {
 protected:
  void SetFilesAtOnce(int count) { tavo::TSettingsFile(SettingsPath()).SetFilesAtOnce(count); }

  QStringList Sources(std::initializer_list<const char*> names) {
    QStringList paths;
    for (const char* n : names) paths << QString::fromStdString(Fixture(n));
    return paths;
  }
};

// Per task: the media times reported, then its end; and the order of ends.
struct TEventLog {
  std::map<int, std::vector<int64_t>> Progress;
  std::map<int, int> ProgressAfterEnd;
  std::vector<int> Ends;
};

void RecordEvents(tavo::TfrmMain& w, TEventLog& log) {
  auto progress = w.Converter().OnProgress.Get();
  w.Converter().OnProgress = [&log, progress](tavo::TCustomDOdiduZER& sender, tavo::PProgressInfo info) {
    const bool ended = std::find(log.Ends.begin(), log.Ends.end(), info->TaskIndex) != log.Ends.end();
    if (ended) ++log.ProgressAfterEnd[info->TaskIndex];
    log.Progress[info->TaskIndex].push_back(info->CurrentDuration);
    progress(sender, info);
  };
  auto terminate = w.Converter().OnTerminate.Get();
  w.Converter().OnTerminate = [&log, terminate](tavo::TCustomDOdiduZER& sender, tavo::TTerminateInfo info) {
    tavo::RunInMainThread([&] { log.Ends.push_back(info.TaskIndex); });
    terminate(sender, info);
  };
}

}  // namespace

TEST_F(QueueWindowTest, SeveralAtOnceGiveTheOutputsOfOneAtATimeWithEventsInOrder) {
  UseTestFolders();
  // Automatic, the default: small pictures and sound leave room for two at once.
  attended_ = false;  // the user is elsewhere: the run's end is told
  auto& w = MakeWindow();
  w.AddFiles(Sources({"clip.mp4", "clip.avi", "clip.mkv", "queue_sound.mp3"}));
  ASSERT_EQ(w.FileList().Count(), 4);
  TEventLog log;
  RecordEvents(w, log);
  w.Start();
  ASSERT_TRUE(w.Converting());
  EXPECT_EQ(w.FilesAtOnce(), std::min(2, tavo::AvailableCores()));
  EXPECT_EQ(w.ProgressWindow()->SeveralAtOnce(), w.FilesAtOnce() > 1);
  size_t listed = 0;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const size_t running = w.ProgressWindow()->RunningTasks().size();
        if (running > listed && running > 1) tavo::test::SaveScreenshot(*w.ProgressWindow(), "progress_window_several");
        listed = std::max(listed, running);
        return !w.Converting();
      },
      120000));
  std::vector<std::string> together;
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(Cell(w.FileList(), row, tavo::fcProgress), "100%") << row;
    together.push_back(Shape(w.RowRecord(row).DestFile));
  }
  // Each task's reports go forward and stop at its end; the run's end is last.
  ASSERT_EQ(log.Ends.size(), 5u);
  EXPECT_EQ(log.Ends.back(), -1);
  for (int task = 0; task < 4; ++task) {
    EXPECT_TRUE(std::is_sorted(log.Progress[task].begin(), log.Progress[task].end())) << task;
    EXPECT_EQ(log.ProgressAfterEnd[task], 0) << task;
  }
  if (w.FilesAtOnce() > 1) EXPECT_GE(listed, 1u);
  EXPECT_EQ(desktop_.Folders.size(), 1u);  // after the last one, once
  ASSERT_EQ(desktop_.Notes.size(), 1u);
  EXPECT_EQ(desktop_.Notes[0], QString::fromStdString(w.GlobalObject().AppTitle()) + ": 4 converted, 0 failed.");

  // The same rows one at a time: the same outputs.
  SetFilesAtOnce(1);
  w.Start();
  EXPECT_EQ(w.FilesAtOnce(), 1);
  EXPECT_FALSE(w.ProgressWindow()->SeveralAtOnce());
  ASSERT_TRUE(WaitForRunEnd());
  for (int row = 0; row < 4; ++row) {
    const std::string output = w.RowRecord(row).DestFile;
    EXPECT_EQ(Shape(output), together[size_t(row)]) << output;
  }
}

TEST_F(QueueWindowTest, CancelStopsEveryRunningFileAndKeepsWhatFinished) {
  UseTestFolders();
  SetFilesAtOnce(2);
  const std::string longA = dir_ / "long_a.avi", longB = dir_ / "long_b.avi";
  fs::copy_file(Fixture("queue_long.avi"), longA);
  fs::copy_file(Fixture("queue_long.avi"), longB);
  auto& w = MakeWindow();
  w.AddFiles(Sources({"clip.mp4"}));
  w.AddFiles({QString::fromStdString(longA), QString::fromStdString(longB)});
  w.AddFiles(Sources({"clip.avi"}));
  ASSERT_EQ(w.FileList().Count(), 4);
  w.Start();
  // Cancel once the short first file is done, with the long ones running.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.FileList().State(0) == tavo::TRowState::rsDone; }, 60000));
  QString question;
  tavo::test::TModalAnswer<QMessageBox> answer([&](QMessageBox& box) {
    question = box.text();
    box.findChild<QPushButton*>("btnStopKeep")->click();
  });
  QTest::mouseClick(w.ProgressWindow()->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(answer.Count(), 1);
  // Both running files named.
  EXPECT_TRUE(question.contains("long_a.avi") && question.contains("long_b.avi")) << question.toStdString();
  EXPECT_EQ(Cell(w.FileList(), 0, tavo::fcProgress), "100%");
  EXPECT_FALSE(Shape(w.RowRecord(0).DestFile).empty());
  EXPECT_TRUE(fs::exists(w.RowRecord(0).DestFile));  // nothing finished is removed
  EXPECT_EQ(Cell(w.FileList(), 3, tavo::fcProgress), "");  // never started: what it had
  // The running ones: their parts kept under names that say so, none under the final name.
  for (int row = 1; row < 3; ++row) {
    EXPECT_TRUE(Cell(w.FileList(), row, tavo::fcProgress).startsWith("Stopped at ")) << row;
    EXPECT_FALSE(fs::exists(w.RowRecord(row).DestFile)) << row;
    EXPECT_TRUE(fs::exists(tavo::PartFileName(w.RowRecord(row).DestFile))) << row;
  }
  // The tasks are let go of after the run, and with them outputs that never got a byte.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Converter().TaskCount() == 0; }, 5000));
  EXPECT_FALSE(fs::exists(w.RowRecord(3).DestFile));
  for (int row = 1; row < 3; ++row) EXPECT_NE(Cell(w.FileList(), row, tavo::fcProgress), "Not converted") << row;
  EXPECT_TRUE(desktop_.Folders.empty());
  EXPECT_TRUE(desktop_.Notes.empty());  // the user was there
  EXPECT_TRUE(Find<QPushButton>("btnStart")->isEnabled());
}

// The program is killed while it writes the second file, then started again.
TEST_F(QueueWindowTest, TheListSurvivesAKillMidRun) {
  // The killed process is this test run again: it works in this one's folder.
  const char* inherited = std::getenv("TAVO_QUEUE_KILL_DIR");
  work_ = inherited ? inherited : dir_.Path();
  setenv("TAVO_QUEUE_KILL_DIR", work_.c_str(), 1);
  const std::string gone = work_ + "/gone.avi";
  // On this test's display: a server of its own would outlive the killed process.
  const bool ownDisplay = !std::getenv("TAVO_TEST_DISPLAY");
  if (ownDisplay && std::getenv("DISPLAY")) setenv("TAVO_TEST_DISPLAY", std::getenv("DISPLAY"), 1);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        UseTestFolders();
        SetFilesAtOnce(1);
        fs::copy_file(Fixture("clip.avi"), gone, fs::copy_options::overwrite_existing);
        auto& w = MakeWindow();
        w.AddFiles(Sources({"clip.mp4", "queue_long.avi", "clip.mkv"}));
        w.AddFiles({QString::fromStdString(gone)});
        w.RowRecord(2).TrimStart = 500000;
        w.RowRecord(2).MarkText = "kept\ntext";
        w.FileList().SetChecked(3, false);
        w.Converter().SetProgressInterval(100);
        auto progress = w.Converter().OnProgress.Get();
        w.Converter().OnProgress = [progress](tavo::TCustomDOdiduZER& sender, tavo::PProgressInfo info) {
          progress(sender, info);
          if (info->TaskIndex == 1 && info->CurrentDuration > 1000000) raise(SIGKILL);
        };
        w.Start();
        QTest::qWaitFor([&] { return !w.Converting(); }, 120000);
        _exit(0);  // not killed: the test fails
      },
      ::testing::KilledBySignal(SIGKILL), "");
  if (inherited) return;
  unsetenv("TAVO_QUEUE_KILL_DIR");
  if (ownDisplay) unsetenv("TAVO_TEST_DISPLAY");

  const tavo::TIniFile keptFile(tavo::KeptListFileName(SettingsPath()));
  const auto kept = tavo::ReadKeptList(keptFile);
  ASSERT_EQ(kept.size(), 4u);
  const std::string finished = kept[0].Record.DestFile, partial = kept[1].Claim.PartialFile;
  ASSERT_TRUE(fs::exists(finished));
  ASSERT_TRUE(fs::exists(partial));  // what the kill left behind
  EXPECT_FALSE(fs::exists(kept[1].Record.DestFile)) << "nothing under a final name but whole files";
  EXPECT_TRUE(fs::exists(kept[2].Claim.PartialFile)) << "the queued row's claim";
  fs::remove(gone);

  auto& w = MakeWindow();
  ASSERT_EQ(w.FileList().Count(), 4);
  EXPECT_EQ(Cell(w.FileList(), 0, tavo::fcProgress), "100%");
  EXPECT_EQ(Cell(w.FileList(), 1, tavo::fcProgress), "Not converted");
  EXPECT_EQ(Cell(w.FileList(), 2, tavo::fcProgress), "Not converted");  // queued, never started
  EXPECT_EQ(Cell(w.FileList(), 3, tavo::fcProgress), "Missing");
  EXPECT_TRUE(fs::exists(finished));
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_FALSE(fs::exists(kept[2].Claim.PartialFile));
  EXPECT_EQ(w.FileList().Caption(1), QString::fromStdString(Fixture("queue_long.avi")));
  EXPECT_EQ(w.RowRecord(2).TrimStart, 500000);
  EXPECT_EQ(w.RowRecord(2).MarkText, "kept\ntext");
  EXPECT_TRUE(w.FileList().Checked(2));
  EXPECT_FALSE(w.FileList().Checked(3));

  // The kept rows convert again.
  w.UncheckAll();
  w.FileList().SetChecked(2, true);
  w.Start();
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(Cell(w.FileList(), 2, tavo::fcProgress), "100%");
  EXPECT_EQ(Cell(w.FileList(), 1, tavo::fcProgress), "Not converted");
  // A clean end keeps nothing marked as being written.
  window_.reset();
  for (const auto& row : tavo::ReadKeptList(keptFile)) EXPECT_FALSE(row.Writing) << row.Record.SourceFile;
}

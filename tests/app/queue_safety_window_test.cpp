// The window beside another one on the same settings, stopped by a signal,
// with a source that stalls next to others, and with a damaged one.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <filesystem>

#include "widgets/quit_on_signal.h"
#include "main_window_harness.h"
#include "support/ffprobe.h"
#include "profiles/kept_list.h"

namespace fs = std::filesystem;

namespace {

QString Cell(tavo::TFileList& list, int row, int column) { return list.topLevelItem(row)->text(column); }

std::pair<uint64_t, uint64_t> InodeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {0, 0};
  return {st.st_dev, st.st_ino};
}

// Every file of the folder whose name ends in ".partial".
std::vector<std::string> PartialFiles(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".partial") found.push_back(e.path().string());
  return found;
}

// A program of its own that serves a copy of `source` through the named pipe
// at every open, each after `stall` seconds without a byte: a source on a
// share that stops answering for a while.
class TStallingPipe {
 public:
  TStallingPipe(const std::string& pipe, const std::string& source, int stall) {
    EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      // A pause after each copy lets the reader see its end.
      const std::string script = "while true; do { sleep " + std::to_string(stall) + "; cat '" + source +
                                 "' 2>/dev/null; } > '" + pipe + "'; sleep 1; done";
      ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ::setpgid(pid_, pid_);
  }
  ~TStallingPipe() {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

// Longest pause between the ticks of a 20 ms timer while it runs: how long
// the window went without handling its events.
class TResponsiveness {
 public:
  TResponsiveness() {
    clock_.start();
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      longest_ = std::max(longest_, clock_.restart());
    });
    timer_.start(20);
  }
  qint64 LongestPauseMs() const { return longest_; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

class QueueSafetyWindowTest : public TMainWindowTest {
 protected:
  void SetFilesAtOnce(int count) { tavo::TSettingsFile(SettingsPath()).SetFilesAtOnce(count); }
  std::string KeptListPathFor() const { return tavo::KeptListFileName(SettingsPath()); }
};

}  // namespace

// A second window on the same settings while the first converts: it neither
// recovers nor rewrites the first one's list, nor touches its files, and says
// why; the first one's conversion ends whole.
TEST_F(QueueSafetyWindowTest, ASecondWindowLeavesTheFirstOnesListAndFilesAlone) {
  UseTestFolders();
  SetFilesAtOnce(1);
  auto& first = MakeWindow();
  first.AddFiles({QString::fromStdString(Fixture("queue_long.avi"))});
  first.Start();
  // Once a tenth of it is written.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return first.FileList().topLevelItem(0)->text(tavo::fcProgress).chopped(1).toInt() >= 10; }, 60000));
  first.Converter().PauseTasks();  // its file holds still while the second one starts
  const auto kept = tavo::ReadKeptList(tavo::TIniFile(first.KeptListPath()));
  ASSERT_EQ(kept.size(), 1u);
  ASSERT_TRUE(kept[0].Writing);
  const std::string partial = kept[0].Claim.PartialFile;
  QTest::qWait(200);  // what the muxer held is written out
  const std::string bytes = ReadBytes(partial), list = ReadBytes(first.KeptListPath());
  const auto inode = InodeOf(partial);
  ASSERT_FALSE(bytes.empty());

  {
    tavo::TAppLocations where;
    where.ExeDir = work_ + "/";
    where.SettingsFileName = SettingsPath();
    where.FormatFileName = formatFile_;
    tavo::TfrmMain second(std::make_unique<tavo::TGlobalObject>(where), std::make_unique<TFakePlayer>());
    auto prompt = std::make_unique<TPromptRecorder>();
    TPromptRecorder* told = prompt.get();
    second.SetPrompt(std::move(prompt));
    second.show();
    QTest::qWait(100);
    EXPECT_TRUE(second.KeptListReadOnly());
    EXPECT_EQ(second.FileList().Count(), 1);
    EXPECT_NE(Cell(second.FileList(), 0, tavo::fcProgress), "Not converted") << "not recovered by the second";
    ASSERT_EQ(told->Shown.size(), 1u);
    EXPECT_NE(told->Shown[0].find("(process " + std::to_string(::getpid()) + ") is using the file list"),
              std::string::npos)
        << told->Shown[0];
    EXPECT_TRUE(second.LogLines().join("\n").contains("is using the file list"));
    // What the second window does is not kept.
    second.FileList().SetChecked(0, false);
    QTest::qWait(50);
    EXPECT_EQ(ReadBytes(partial), bytes);
    EXPECT_EQ(InodeOf(partial), inode);
    EXPECT_EQ(ReadBytes(first.KeptListPath()), list);
  }
  EXPECT_EQ(ReadBytes(partial), bytes);
  EXPECT_EQ(InodeOf(partial), inode);
  EXPECT_EQ(ReadBytes(first.KeptListPath()), list);

  first.Converter().ResumeTasks();
  ASSERT_TRUE(WaitForRunEnd(120000));
  EXPECT_EQ(Cell(first.FileList(), 0, tavo::fcProgress), "100%");
  const std::string output = first.RowRecord(0).DestFile;
  EXPECT_EQ(InodeOf(output), inode) << "the very file written, given its name";
  EXPECT_EQ(RunCommand("ffmpeg -nostdin -v error -i '" + output + "' -f null - 2>&1"), "");
  EXPECT_TRUE(PartialFiles(OutputDir()).empty());
  // Once the first has gone, a window owns the list again.
  window_.reset();
  auto& again = MakeWindow();
  EXPECT_FALSE(again.KeptListReadOnly());
}

// SIGTERM or SIGHUP to the program closes the window without asking: the
// run stops, its partial file goes, the list keeps the row as stopped.
TEST_F(QueueSafetyWindowTest, AStopSignalStopsTheRunAndLeavesNoPartialFile) {
  UseTestFolders();
  SetFilesAtOnce(1);
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    auto& w = MakeWindow();
    const tavo::TQuitOnSignal onSignal([&w] { w.CloseWithoutAsking(); });
    w.AddFiles({QString::fromStdString(Fixture("queue_long.avi"))});
    w.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Cell(w.FileList(), 0, tavo::fcProgress).isEmpty(); }, 60000));
    ::raise(signal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 10000));
    EXPECT_TRUE(Cell(w.FileList(), 0, tavo::fcProgress).startsWith("Stopped")) << Cell(w.FileList(), 0, tavo::fcProgress).toStdString();
    window_.reset();
    EXPECT_TRUE(PartialFiles(OutputDir()).empty());
    EXPECT_TRUE(fs::is_empty(OutputDir()));
    const auto kept = tavo::ReadKeptList(tavo::TIniFile(KeptListPathFor()));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].State, tavo::TRowState::rsStopped);
    EXPECT_FALSE(kept[0].Writing);
    fs::remove(KeptListPathFor());
  }
}

// A source that gives nothing for ten seconds beside three others: the window
// goes on meanwhile, and the three convert as fast as they do alone.
TEST_F(QueueSafetyWindowTest, AStallingSourceHoldsUpOnlyItsOwnRow) {
  UseTestFolders();
  SetFilesAtOnce(2);
  QStringList three;
  for (const char* name : {"a.avi", "b.avi", "c.avi"}) {
    fs::create_hard_link(Fixture("queue_long.avi"), dir_ / name);
    three << QString::fromStdString(dir_ / name);
  }
  auto& w = MakeWindow();
  // The three alone.
  w.AddFiles(three);
  QElapsedTimer clock;
  clock.start();
  w.Start();
  ASSERT_TRUE(WaitForRunEnd(60000));
  const qint64 alone = clock.elapsed();
  w.Clear();

  const std::string pipe = dir_ / "share.ts";
  TStallingPipe stalling(pipe, Fixture("clip.ts"), 10);
  {
    TResponsiveness looking;
    w.AddFiles(QStringList{QString::fromStdString(pipe)} + three);  // the pipe is looked at for ten seconds
    EXPECT_LT(looking.LongestPauseMs(), 1000) << "the window stopped while Add looked at the files";
  }
  ASSERT_EQ(w.FileList().Count(), 4);
  TResponsiveness running;
  clock.restart();
  w.Start();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (int row = 1; row < 4; ++row)
          if (w.FileList().State(row) != tavo::TRowState::rsDone) return false;
        return true;
      },
      60000));
  const qint64 withStall = clock.elapsed();
  EXPECT_LT(withStall, alone * 12 / 10 + 500) << "alone " << alone << " ms";
  EXPECT_TRUE(w.Converting()) << "the stalling source is still on its way";
  ASSERT_TRUE(WaitForRunEnd(90000));
  EXPECT_LT(running.LongestPauseMs(), 1000) << "the window stopped while the source stalled";
  EXPECT_EQ(Cell(w.FileList(), 0, tavo::fcProgress), "100%");
  EXPECT_EQ(RunCommand("ffmpeg -nostdin -v error -i '" + w.RowRecord(0).DestFile + "' -f null - 2>&1"), "");
}

// A source whose sound cannot be decoded converts without it, and the row
// and the log say so.
TEST_F(QueueSafetyWindowTest, ARowWithoutItsDamagedSoundSaysSo) {
  UseTestFolders();
  std::string bytes = ReadBytes(Fixture("clip.mkv"));
  const size_t codec = bytes.find("A_AC3");
  ASSERT_NE(codec, std::string::npos);
  bytes.replace(codec, 5, "A_ZZZ");  // a codec no library knows
  const std::string damaged = dir_ / "damaged.mkv";
  WriteBytes(damaged, bytes);
  auto& w = MakeWindow();
  w.AddFiles({QString::fromStdString(damaged)});
  ASSERT_EQ(w.FileList().Count(), 1);
  w.Start();
  ASSERT_TRUE(WaitForRunEnd());
  QTreeWidgetItem* row = w.FileList().topLevelItem(0);
  EXPECT_EQ(row->text(tavo::fcProgress), "100% (warning)");
  EXPECT_TRUE(row->toolTip(tavo::fcProgress).contains("the output has no sound from it")) << row->toolTip(tavo::fcProgress).toStdString();
  EXPECT_TRUE(w.LogLines().join("\n").contains(QString::fromStdString(damaged) + ": Input stream #0.1 (Audio)"));
  const auto probe = FFprobe(w.RowRecord(0).DestFile);
  EXPECT_EQ(probe.count("streams.stream.1.codec_name"), 0u) << "no sound stream";
  EXPECT_NEAR(std::stod(probe.at("format.duration")), 2.0, 0.2);
}

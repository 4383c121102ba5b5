// tavo-cli farm against a real one-node Slurm (scripts/local-slurm, started
// by the test fixture): the files a job array makes, cancelled and lost
// tasks resumed, sources that fail.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli/profile_run.h"
#include "media/partial_output.h"
#include "profiles/farm_job.h"
#include "support/ffprobe.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace tavo;
using namespace tavo::test;

namespace {

// Exit status and the captured stdout and stderr of one run; Status starts at -1, not 0, so a
// result nobody filled in never reads as a success.
struct TResult {
  int Status = -1;
  std::string Out, Err;
};

// Returns the rest of the line after the first occurrence of prefix, or empty when prefix is
// absent. For "Job folder: /t/j\n..." and prefix "Job folder: " it gives "/t/j". With no newline
// after it, find gives npos and the count wraps, so substr takes the text to its end.
std::string Line(const std::string& text, const std::string& prefix) {
  const size_t at = text.find(prefix);
  if (at == std::string::npos) return {};
  const size_t from = at + prefix.size();
  return text.substr(from, text.find('\n', from) - from);
}

// The output path goes last, after the ffmpeg arguments, and -y overwrites a file left from
// before. The ASSERT here ends only this helper, not the calling test, which then goes on without
// the file.
void MakeMedia(const std::string& path, const std::string& args) {
  int status = -1;
  RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " " + ShellQuote(path) + " 2>&1", &status);
  ASSERT_EQ(status, 0) << path;
}

// A clip that takes the converter some seconds: long enough to be caught running.
void MakeLongClip(const std::string& path) {
  // Sixty seconds at 320x240, which is why later checks expect a 60.0 s output.
  MakeMedia(path,
            "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=330 -t 60 -c:v libx264 -preset "
            "ultrafast -pix_fmt yuv420p -c:a aac");
}

// Runs a copy of tavo-cli in a folder of its own (its settings file is the
// test's), against the fixture's cluster.
class FarmTest : public ::testing::Test {
 protected:
  // The third setenv argument overwrites any SLURM_CONF already set, and every command the test
  // starts inherits it, sbatch and scancel included. The program is copied into bin with the
  // format file beside it, so each test runs its own copy.
  void SetUp() override {
    ::setenv("SLURM_CONF", TAVO_LOCAL_SLURM "/slurm.conf", 1);
    fs::create_directories(tmp_ / "bin");
    fs::create_directories(tmp_ / "src");
    fs::copy_file(TAVO_CLI, cli_);
    fs::copy_file(FormatFilePath(), tmp_ / "bin/nuvramp4format.ini");
  }
  // jobDir_ is set only by Submit or by the test that creates its job by hand; a test that never
  // got that far has nothing to cancel.
  void TearDown() override {
    // Nothing of this test outlives it on the shared cluster.
    if (!jobDir_.empty()) Run("farm cancel " + ShellQuote(jobDir_));
  }

  // The environment prefix applies to the tavo-cli command after cd, so HOME points its settings
  // at the test folder and XDG_STATE_HOME puts partial-file markers under tmp_/state, where
  // ExpectNoPartialWork looks. stdout and stderr are overwritten on each call, so a result holds
  // only its own run.
  TResult Run(const std::string& args) {
    TResult r;
    const std::string out = tmp_ / "stdout", err = tmp_ / "stderr";
    RunCommand("cd " + ShellQuote(tmp_.Path()) + " && HOME=" + ShellQuote(tmp_.Path()) + " XDG_STATE_HOME=" + ShellQuote(tmp_ / "state") + " " + ShellQuote(cli_) + " " +
                   args + " </dev/null >" + ShellQuote(out) + " 2>" + ShellQuote(err),
               &r.Status);
    r.Out = ReadBytes(out);
    r.Err = ReadBytes(err);
    return r;
  }

  // Submits and keeps the job folder and the Slurm job id.
  void Submit(const std::string& args) {
    const TResult r = Run("farm submit " + args);
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    jobDir_ = Line(r.Out, "Job folder: ");
    slurmJob_ = Line(r.Out, "Submitted Slurm job ");
    // Everything from the first ':' on is dropped to leave the job id; with no ':' the text stays
    // whole. Both lines must be present or the asserts below stop the test.
    slurmJob_ = slurmJob_.substr(0, slurmJob_.find(':'));
    ASSERT_TRUE(fs::is_directory(jobDir_)) << r.Out;
    ASSERT_FALSE(slurmJob_.empty()) << r.Out;
  }

  // farm status until it satisfies `done` (or the time is up).
  TResult WaitForStatus(const std::function<bool(const TResult&)>& done, int seconds = 180) {
    // steady_clock, so changes to the wall clock neither shorten nor stretch the wait. Polls every
    // 300 ms.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    TResult r;
    while (std::chrono::steady_clock::now() < until) {
      r = Run("farm status " + ShellQuote(jobDir_));
      if (done(r)) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // A timeout is a non-fatal failure, and the last status is still returned so the caller's
    // checks print its text.
    ADD_FAILURE() << "farm status did not get there:\n" << r.Out << r.Err;
    return r;
  }
  TResult WaitForEnd() {
    return WaitForStatus([](const TResult& r) {
      // Zero running and zero pending is not enough on its own: a status that says "Slurm could
      // not" keeps the wait going.
      return r.Out.find(" 0 running, 0 pending") != std::string::npos && r.Out.find("Slurm could not") == std::string::npos;
    });
  }

  // Waits until the task runs and has written part of its output.
  TFarmTaskStatus WaitUntilConverting(int task) {
    std::string error;
    // Reads the task's state straight from the job folder rather than through farm status, and
    // polls every 50 ms for up to 180 s.
    const auto job = TFarmJob::Open(jobDir_, error);
    EXPECT_TRUE(job) << error;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (job && std::chrono::steady_clock::now() < until) {
      const TFarmTaskStatus s = job->ReadStatus(task);
      std::error_code ec;
      // On error file_size with an error_code returns uintmax_t(-1), which is above 20000, so the
      // !ec check is what keeps a not-yet-created partial file from passing. More than 20000 bytes
      // means the conversion is really under way.
      if (s.State == TFarmState::fsRunning && !s.Output.empty() &&
          fs::file_size(PartialNameFor(s.Output), ec) > 20000 && !ec)
        return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "task " << task << " was not seen converting";
    // An empty status; callers assert on its State or Pid, so the test stops there.
    return {};
  }

  // The files in the output folder, the job folder left out.
  std::vector<std::string> Outputs(const std::string& dir) {
    std::vector<std::string> names;
    // rfind with position 0 is a starts-with test, so only the job folder's "tavo-farm-" entries
    // are skipped.
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind("tavo-farm-", 0) != 0) names.push_back(e.path().filename().string());
    // Sorted so comparisons with literal lists do not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
  }

  // No partial file in the output folder, nor a marker of one.
  void ExpectNoPartialWork() {
    for (const auto& e : fs::directory_iterator(tmp_ / "farm"))
      EXPECT_FALSE(IsPartialName(e.path().filename().string())) << e.path() << " was left";
    std::error_code ec;
    // The error_code overloads make a missing marker folder count as empty instead of throwing.
    EXPECT_TRUE(!fs::exists(tmp_ / "state/tavo/partial", ec) || fs::is_empty(tmp_ / "state/tavo/partial", ec))
        << "a partial file's marker was left";
  }

  TTempDir tmp_;
  // Built from tmp_, which works because members are initialised in declaration order and tmp_
  // comes first.
  std::string cli_ = tmp_ / "bin/tavo-cli";
  std::string jobDir_, slurmJob_;
};

TEST_F(FarmTest, SixClipsOfDifferentShapesComeOutAsConvertMakesThem) {
  const struct {
    const char* Name;
    const char* Args;
  } clips[] = {
      {"wide.mp4", "-f lavfi -i testsrc=size=320x180:rate=25 -f lavfi -i sine=frequency=440 -t 1 -c:v libx264 "
                   "-preset ultrafast -pix_fmt yuv420p -c:a aac"},
      {"portrait.mp4", "-f lavfi -i testsrc=size=180x320:rate=30 -f lavfi -i sine=frequency=550:sample_rate=48000 "
                       "-t 1.2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -ac 1"},
      {"odd.mkv", "-f lavfi -i testsrc=size=322x182:rate=24 -f lavfi -i sine=frequency=660:sample_rate=22050 -t 0.8 "
                  "-c:v mpeg4 -c:a mp2"},
      {"silent.mp4", "-f lavfi -i testsrc=size=160x120:rate=15 -t 1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p"},
      {"tone.wav", "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 -ac 2 -c:a pcm_s16le"},
      {"small.avi", "-f lavfi -i testsrc=size=176x144:rate=25 -f lavfi -i sine=frequency=300 -t 1 -c:v mjpeg "
                    "-c:a pcm_s16le"},
  };
  std::string files;
  for (const auto& c : clips) {
    MakeMedia(tmp_ / ("src/" + std::string(c.Name)), c.Args);
    files += " src/" + std::string(c.Name);
  }
  // Two tasks at a time, so the six files take several rounds of the array.
  Submit("--profile 1 --out farm --at-once 2" + files);
  const TResult status = WaitForEnd();
  EXPECT_NE(status.Out.find("6 files: 6 done, 0 running, 0 pending, 0 failed"), std::string::npos) << status.Out;
  // After the end a second status exits 0, since no task failed.
  EXPECT_EQ(Run("farm status " + ShellQuote(jobDir_)).Status, 0);

  const TResult local = Run("convert --profile 1 --out local" + files);
  ASSERT_EQ(local.Status, 0) << local.Err;
  const std::vector<std::string> farmed = Outputs(tmp_ / "farm"), converted = Outputs(tmp_ / "local");
  // Same names from farm and from a local convert of the same files with the same profile; the
  // sizes check below then depends on that.
  ASSERT_EQ(farmed, converted) << "the same names as convert gives";
  ASSERT_EQ(farmed.size(), std::size(clips));
  for (const std::string& name : farmed) {
    SCOPED_TRACE(name);
    const auto ours = FFprobe(tmp_ / ("farm/" + name)), reference = FFprobe(tmp_ / ("local/" + name));
    EXPECT_EQ(ours.at("format.nb_streams"), reference.at("format.nb_streams"));
    // Keys that do not fit a stream's type, such as width on sound, are compared too; both sides
    // must report them alike.
    for (int s = 0; s < std::stoi(reference.at("format.nb_streams")); ++s)
      for (const char* key : {"codec_type", "codec_name", "width", "height", "sample_rate", "channels", "pix_fmt"})
        EXPECT_EQ(Field(ours, s, key), Field(reference, s, key)) << "stream " << s << " " << key;
    EXPECT_NEAR(Seconds(ours), Seconds(reference), 0.05);
  }
  ExpectNoPartialWork();
}

TEST_F(FarmTest, ATaskCancelledWhileRunningIsNotDoneAndResumeCompletesIt) {
  MakeLongClip(tmp_ / "src/long.mp4");
  MakeClip(tmp_ / "src/short.mp4");
  Submit("--profile 1 --out farm --at-once 2 src/long.mp4 src/short.mp4");
  const TFarmTaskStatus running = WaitUntilConverting(0);
  ASSERT_EQ(running.State, TFarmState::fsRunning);
  int cancelled = -1;
  // "<job>_<index>" is Slurm's name for one task of a job array, so only task 0 is cancelled and
  // task 1 goes on.
  RunCommand("scancel " + slurmJob_ + "_0", &cancelled);
  ASSERT_EQ(cancelled, 0);

  TResult status = WaitForEnd();
  // farm status exits 1 once any task has failed.
  EXPECT_EQ(status.Status, 1) << status.Out;
  EXPECT_NE(status.Out.find("1 done, 0 running, 0 pending, 1 failed"), std::string::npos) << status.Out;
  // A failed task's line starts with its index and source path.
  EXPECT_NE(status.Out.find("0 " + (tmp_ / "src/long.mp4") + ": "), std::string::npos) << status.Out;
  // Neither the partial output nor the name it had claimed is left.
  EXPECT_EQ(Outputs(tmp_ / "farm"), std::vector<std::string>{"short_(new).mp4"});

  const TResult resumed = Run("farm resume " + ShellQuote(jobDir_));
  ASSERT_EQ(resumed.Status, 0) << resumed.Err;
  // Resume resubmits only the task that did not finish.
  EXPECT_NE(resumed.Out.find("1 file (tasks 0)"), std::string::npos) << resumed.Out;
  status = WaitForEnd();
  EXPECT_EQ(status.Status, 0) << status.Out;
  EXPECT_EQ(Outputs(tmp_ / "farm"), (std::vector<std::string>{"long_(new).mp4", "short_(new).mp4"}));
  EXPECT_NEAR(Seconds(tmp_ / "farm/long_(new).mp4"), 60.0, 0.1);
  ExpectNoPartialWork();
  // Nothing is left to resume, and a task run again leaves its output alone.
  EXPECT_NE(Run("farm resume " + ShellQuote(jobDir_)).Out.find("Nothing to resume"), std::string::npos);
  // Running a finished task again must not rewrite its output, checked by the unchanged
  // modification time.
  const auto before = fs::last_write_time(tmp_ / "farm/short_(new).mp4");
  const TResult again = Run("farm run-task " + ShellQuote(jobDir_) + " 1");
  EXPECT_EQ(again.Status, 0) << again.Err;
  EXPECT_EQ(fs::last_write_time(tmp_ / "farm/short_(new).mp4"), before);
}

TEST_F(FarmTest, ASourceThatCannotBeConvertedFailsItsTaskWithTheReasonWhileTheRestFinish) {
  MakeClip(tmp_ / "src/a.mp4");
  MakeClip(tmp_ / "src/b.mp4", "240x160");
  // Bytes of one repeated value, which no demuxer reads as media.
  WriteBytes(tmp_ / "src/noise.mp4", std::string(4096, '\x5a'));
  WriteBytes(tmp_ / "src/gone.mp4", "soon removed");
  Submit("--profile 1 --out farm --at-once 2 src/a.mp4 src/noise.mp4 src/gone.mp4 src/b.mp4");
  // gone.mp4 had to exist at submit, which refuses missing files; removed now, its task finds it
  // gone.
  fs::remove(tmp_ / "src/gone.mp4");
  const TResult status = WaitForEnd();
  EXPECT_EQ(status.Status, 1);
  EXPECT_NE(status.Out.find("2 done, 0 running, 0 pending, 2 failed"), std::string::npos) << status.Out;
  EXPECT_NE(status.Out.find("1 " + (tmp_ / "src/noise.mp4") + ": "), std::string::npos) << status.Out;
  EXPECT_NE(status.Out.find("Invalid data found"), std::string::npos) << status.Out;
  EXPECT_NE(status.Out.find("2 " + (tmp_ / "src/gone.mp4") + ": No such file or directory"), std::string::npos)
      << status.Out;
  EXPECT_EQ(Outputs(tmp_ / "farm"), (std::vector<std::string>{"a_(new).mp4", "b_(new).mp4"}));
  ExpectNoPartialWork();
}

TEST_F(FarmTest, SlurmdKilledMidTaskAndStartedAgainThenResumeCompletesTheJob) {
  MakeLongClip(tmp_ / "src/long.mp4");
  Submit("--profile 1 --out farm src/long.mp4");
  const TFarmTaskStatus running = WaitUntilConverting(0);
  ASSERT_GT(running.Pid, 0);
  // The node goes down under the task: its slurmd and the task with it.
  const std::string pidFile = TAVO_LOCAL_SLURM "/slurmd.pid";
  // The pid file holds slurmd's process id; stol skips leading whitespace and stops at the first
  // non-digit.
  const pid_t slurmd = pid_t(std::stol(ReadBytes(pidFile)));
  ASSERT_EQ(::kill(slurmd, SIGKILL), 0);
  // The task is killed as well, so it cannot go on after its node's daemon is gone.
  ASSERT_EQ(::kill(pid_t(running.Pid), SIGKILL), 0);
  int started = -1;
  // The local cluster must come back, or the waits and the resume below cannot reach Slurm.
  const std::string restart = RunCommand(ShellQuote(TAVO_SOURCE_DIR "/scripts/local-slurm") + " start " +
                                             ShellQuote(TAVO_LOCAL_SLURM) + " 2>&1",
                                         &started);
  ASSERT_EQ(started, 0) << restart;

  TResult status = WaitForEnd();
  // A task lost with its node counts as failed, not as still running.
  EXPECT_NE(status.Out.find("0 done, 0 running, 0 pending, 1 failed"), std::string::npos) << status.Out;
  const TResult resumed = Run("farm resume " + ShellQuote(jobDir_));
  ASSERT_EQ(resumed.Status, 0) << resumed.Err;
  status = WaitForEnd();
  EXPECT_EQ(status.Status, 0) << status.Out;
  // The name the killed attempt had claimed went to the one that finished.
  EXPECT_EQ(Outputs(tmp_ / "farm"), std::vector<std::string>{"long_(new).mp4"});
  EXPECT_NEAR(Seconds(tmp_ / "farm/long_(new).mp4"), 60.0, 0.1);
  ExpectNoPartialWork();
}

// run-task by hand, as Slurm runs it: stopped by SIGTERM (scancel, a time
// limit) it leaves nothing; killed outright on one node it leaves its partial
// file, which the task's next attempt removes before it claims a name, even
// where no marker proves the file dead (another node wrote it).
TEST_F(FarmTest, ATaskStoppedLeavesNothingAndAKilledAttemptsPartialFileIsTakenBack) {
  MakeLongClip(tmp_ / "src/long.mp4");
  fs::create_directories(tmp_ / "farm");
  // The settings name another output folder, so the output showing up in farm proves the job's own
  // OutDir wins.
  TSettingsFile(tmp_ / "settings.ini").SetOutPutDir(tmp_ / "elsewhere");
  TFarmJobFacts facts;
  facts.Profile = 1;
  facts.OutDir = tmp_ / "farm";
  facts.Program = cli_;
  TlvFilesRecord row;
  row.SourceFile = tmp_ / "src/long.mp4";
  std::string error;
  // The job is made without sbatch, and run-task is started by hand below.
  const auto job = TFarmJob::Create(facts, {row}, tmp_ / "settings.ini", tmp_ / "bin/nuvramp4format.ini", error);
  ASSERT_TRUE(job) << error;
  jobDir_ = job->Dir();
  // Started in the background, given the signal once it has written part of its output.
  const auto runUntilConvertingThen = [&](const char* signal) {
    int status = -1;
    RunCommand("cd " + ShellQuote(tmp_.Path()) + " && { HOME=" + ShellQuote(tmp_.Path()) + " XDG_STATE_HOME=" +
                   ShellQuote(tmp_ / "state") + " " + ShellQuote(cli_) + " farm run-task " + ShellQuote(jobDir_) +
                   " 0 >stdout 2>stderr & pid=$!; for i in $(seq 1 3000); do [ -n \"$(find farm -name "
                   "'*.partial' -size +20k)\" ] && break; sleep 0.01; done; kill -" + signal + " $pid; wait $pid; }",
               &status);
    return status;
  };

  // SIGTERM is handled: the task records signal 15 as its reason and removes its partial file and
  // marker.
  EXPECT_NE(runUntilConvertingThen("TERM"), 0);
  TFarmTaskStatus s = job->ReadStatus(0);
  EXPECT_EQ(s.State, TFarmState::fsFailed);
  EXPECT_NE(s.Reason.find("stopped by signal 15"), std::string::npos) << s.Reason;
  EXPECT_EQ(Outputs(tmp_ / "farm"), std::vector<std::string>{});
  ExpectNoPartialWork();

  // SIGKILL cannot be caught, so the status stays running and the partial file stays behind.
  runUntilConvertingThen("KILL");
  s = job->ReadStatus(0);
  EXPECT_EQ(s.State, TFarmState::fsRunning);
  EXPECT_EQ(s.Output, tmp_ / "farm/long_(new).mp4");
  ASSERT_EQ(Outputs(tmp_ / "farm"), std::vector<std::string>{"long_(new).mp4.partial"});
  // As if another node had written it: its marker cannot prove its writer gone.
  const auto markers = fs::directory_iterator(tmp_ / "state/tavo/partial");
  ASSERT_NE(markers, fs::directory_iterator());
  const std::string marker = markers->path();
  std::string text = ReadBytes(marker);
  // Replaces what follows "host=" up to the end of that line.
  text.replace(text.find("host=") + 5, text.find('\n', text.find("host=")) - text.find("host=") - 5, "another-node");
  WriteBytes(marker, text);

  // The new attempt must remove the old partial file, say so on stderr, and then finish under the
  // same name.
  const TResult again = Run("farm run-task " + ShellQuote(jobDir_) + " 0");
  EXPECT_EQ(again.Status, 0) << again.Err;
  EXPECT_NE(again.Err.find("removed " + (tmp_ / "farm/long_(new).mp4.partial")), std::string::npos) << again.Err;
  EXPECT_EQ(Outputs(tmp_ / "farm"), std::vector<std::string>{"long_(new).mp4"});
  EXPECT_NEAR(Seconds(tmp_ / "farm/long_(new).mp4"), 60.0, 0.1);
  EXPECT_EQ(job->ReadStatus(0).State, TFarmState::fsDone);
  ExpectNoPartialWork();
}

TEST_F(FarmTest, SubmitRefusesWhatCannotRunAndSaysWhy) {
  MakeClip(tmp_ / "src/a.mp4");
  WriteBytes(tmp_ / "not-a-folder", "x");
  const struct {
    std::string Args;
    int Status;
    std::string Message;
  } cases[] = {
      {"--out farm src/a.mp4", 2, "a profile is needed"},
      {"--profile 1 src/a.mp4", 2, "an output folder is needed"},
      {"--profile 1 --out farm", 2, "no file to convert"},
      {"--profile 1 --out farm --at-once 0 src/a.mp4", 2, "'--at-once' needs a number"},
      {"--profile 1 --out farm src/a.mp4 src/missing.mp4", 1, "src/missing.mp4: No such file or directory"},
      {"--profile 1 --out farm src", 1, "src: is a folder"},
      {"--profile 1 --out not-a-folder src/a.mp4", 1, "cannot write into the output folder"},
      {"--profile 1 --out farm --partition nosuchpartition src/a.mp4", 1, "Slurm refused the job: "},
      {"--profile 1 --out farm --time 'an hour' src/a.mp4", 1, "Slurm refused the job: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args);
    const TResult r = Run("farm submit " + c.Args);
    // Usage errors exit 2; files, folders and Slurm refusals exit 1.
    EXPECT_EQ(r.Status, c.Status) << r.Out;
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
  }
  // Slurm's own words come through, and nothing is left behind.
  EXPECT_NE(Run("farm submit --profile 1 --out farm --partition nosuchpartition src/a.mp4").Err.find("partition"),
            std::string::npos);
  // None of the refused submits may leave a job folder or output behind.
  EXPECT_TRUE(!fs::exists(tmp_ / "farm") || fs::is_empty(tmp_ / "farm"));

  // Without Slurm's commands on PATH.
  TResult r;
  // With PATH pointing nowhere sbatch cannot be found; stderr goes to a file because Run would set
  // no PATH.
  RunCommand("cd " + ShellQuote(tmp_.Path()) + " && PATH=/nonexistent " + ShellQuote(cli_) +
                 " farm submit --profile 1 --out farm src/a.mp4 2>stderr",
             &r.Status);
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(ReadBytes(tmp_ / "stderr").find("sbatch was not found on PATH"), std::string::npos);

  const TResult help = Run("farm submit --help");
  EXPECT_EQ(help.Status, 0);
  // The help must say that files have to sit at the same paths on every node.
  EXPECT_NE(help.Out.find("visible at the same paths on every node"), std::string::npos) << help.Out;
}

}  // namespace

// The cluster job folder and the reading of Slurm's answers, without Slurm:
// what a job folder keeps, array specs, squeue/sacct lines, and how status
// files and Slurm's word make a task's state.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "profiles/farm_job.h"
#include "profiles/farm_view.h"
#include "profiles/ini_file.h"
#include "profiles/settings_file.h"
#include "profiles/slurm.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace tavo;

namespace {

// ArraySpec sorts the task numbers, drops duplicates and folds consecutive runs into "a-b". It
// adds "%n" only when AtOnce is above 0. For example, {7,1,3,8,9,3} becomes 1,3,7,8,9 and is
// written "1,3,7-9", while {0,2,4} with AtOnce 1 has no runs and becomes "0,2,4%1".
TEST(FarmArraySpec, RangesAndTheLimitOfTasksAtOnce) {
  const struct {
    std::vector<int> Tasks;
    int AtOnce;
    std::string Text;
  } cases[] = {
      {{0, 1, 2, 3, 4, 5}, 2, "0-5%2"},
      {{3}, 0, "3"},
      {{7, 1, 3, 8, 9, 3}, 0, "1,3,7-9"},
      {{0, 2, 4}, 1, "0,2,4%1"},
  };
  for (const auto& c : cases) EXPECT_EQ(ArraySpec(c.Tasks, c.AtOnce), c.Text);
}

// Each line is job|array task|state|reason, and the map is keyed by array task. The higher job id
// wins whatever the line order. Task 0 keeps job 15 (PENDING), which comes before job 12, and task
// 1 keeps job 12 (COMPLETED) over job 9, which comes after it. The N/A line and the malformed line
// are dropped, which leaves two entries.
TEST(FarmSlurmLines, TheLatestSubmissionSpeaksForATask) {
  const std::map<int, TSlurmTask> queue = ParseQueueLines(
      "12|0|CANCELLED|None\n"
      "15|0|PENDING|JobArrayTaskLimit\n"
      "12|1|COMPLETED|None\n"
      "9|1|FAILED|None\n"
      "13|N/A|RUNNING|None\n"  // not an array task: another job
      "garbage\n");
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue.at(0).State, "PENDING");
  EXPECT_EQ(queue.at(0).Reason, "JobArrayTaskLimit");
  // A PENDING task counts as still in Slurm's hands; a COMPLETED one does not.
  EXPECT_TRUE(queue.at(0).Active());
  EXPECT_EQ(queue.at(1).State, "COMPLETED");
  EXPECT_FALSE(queue.at(1).Active());

  // sacct lines are job_task|state. Only the first word of the state is kept ("CANCELLED by 0"
  // becomes "CANCELLED"), and "21|FAILED", which has no array task, is dropped.
  const std::map<int, TSlurmTask> accounted = ParseAccountingLines("20_4|CANCELLED by 0\n20_5|NODE_FAIL\n21|FAILED\n");
  ASSERT_EQ(accounted.size(), 2u);
  EXPECT_EQ(accounted.at(4).State, "CANCELLED");
  EXPECT_EQ(accounted.at(5).State, "NODE_FAIL");
}

// Each test gets a temp folder holding an "out" folder, a one-profile format file, and settings
// whose output folder points elsewhere. The test at the job folder check can then show that the
// job's own copy of the settings is redirected to the job's output folder.
class FarmJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp_ / "out");
    WriteBytes(tmp_ / "format.ini", "[1]\nFileExt=mp4\n");
    TSettingsFile settings(tmp_ / "settings.ini");
    ASSERT_TRUE(settings.SetOutPutDir("/somewhere/else"));
  }

  // Builds a job of count rows with distinct sources and trims. Row 0 carries a mark with leading
  // and trailing blanks and a newline, so the round trip through the job folder can be checked
  // byte for byte. OutDir is given with a trailing slash, and Facts later report it without one.
  TFarmJob Make(int count) {
    std::vector<TlvFilesRecord> rows(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      rows[size_t(i)].SourceFile = tmp_ / ("clip " + std::to_string(i) + ".mp4");
      rows[size_t(i)].TrimStart = 1000 * i;
    }
    rows[0].MarkText = "  a mark\nof two lines ";
    TFarmJobFacts facts;
    facts.Profile = 1;
    facts.OutDir = tmp_ / "out/";
    facts.AtOnce = 2;
    facts.Program = "/opt/tavo/bin/tavo-cli";
    std::string error;
    auto job = TFarmJob::Create(facts, rows, tmp_ / "settings.ini", tmp_ / "format.ini", error);
    EXPECT_TRUE(job) << error;
    return *job;
  }

  TTempDir tmp_;
};

TEST_F(FarmJobTest, AJobFolderKeepsTheRowsTheSettingsAndAStatusPerTask) {
  TFarmJob made = Make(3);
  std::string error;
  ASSERT_TRUE(made.AddSlurmJob("41", error)) << error;
  ASSERT_TRUE(made.AddSlurmJob("57", error)) << error;
  // Reopening from the folder proves that the facts, including both recorded Slurm ids, come from
  // disk and not from the object in memory.
  const auto job = TFarmJob::Open(made.Dir(), error);
  ASSERT_TRUE(job) << error;
  // The job folder is created inside OutDir, and the job's Name is that folder's name.
  EXPECT_EQ(fs::path(job->Dir()).parent_path(), fs::path(tmp_ / "out"));
  EXPECT_EQ(job->Facts().OutDir, tmp_ / "out");
  EXPECT_EQ(job->Facts().Count, 3);
  EXPECT_EQ(job->Facts().AtOnce, 2);
  EXPECT_EQ(job->Facts().SlurmJobs, (std::vector<std::string>{"41", "57"}));
  EXPECT_EQ(job->Facts().Name, fs::path(job->Dir()).filename().string());
  const std::vector<TlvFilesRecord> rows = job->Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].SourceFile, tmp_ / "clip 2.mp4");
  EXPECT_EQ(rows[2].TrimStart, 2000);
  EXPECT_EQ(rows[0].MarkText, "  a mark\nof two lines ");
  // The job's own settings write into the job's output folder.
  EXPECT_EQ(TSettingsFile(job->SettingsFileName()).OutPutDir(), tmp_ / "out");
  EXPECT_EQ(ReadBytes(job->FormatFileName()), "[1]\nFileExt=mp4\n");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(job->ReadStatus(i).State, TFarmState::fsPending);
  // The batch script single-quotes the program and job folder paths and passes Slurm's array task
  // id to "farm run-task".
  const std::string script = ReadBytes(job->ScriptFileName());
  EXPECT_NE(script.find("exec '/opt/tavo/bin/tavo-cli' farm run-task '" + job->Dir() + "' \"$SLURM_ARRAY_TASK_ID\""),
            std::string::npos)
      << script;

  // A failed status with a multi-line reason, an output path and an attempt count must read back
  // unchanged.
  TFarmTaskStatus s;
  s.State = TFarmState::fsFailed;
  s.Reason = "a reason\nover lines";
  s.Output = tmp_ / "out/clip 1.mp4";
  s.Attempts = 2;
  ASSERT_TRUE(job->WriteStatus(1, s, error)) << error;
  const TFarmTaskStatus back = job->ReadStatus(1);
  EXPECT_EQ(back.State, TFarmState::fsFailed);
  EXPECT_EQ(back.Reason, s.Reason);
  EXPECT_EQ(back.Output, s.Output);
  EXPECT_EQ(back.Attempts, 2);
}

TEST_F(FarmJobTest, FoldersThatAreNotJobsAreRefused) {
  std::string error;
  // A folder without a job file is refused, and so is one whose job file holds a negative task
  // count.
  EXPECT_FALSE(TFarmJob::Open(tmp_ / "out", error));
  EXPECT_NE(error.find("not a cluster job folder"), std::string::npos) << error;
  fs::create_directories(tmp_ / "damaged");
  WriteBytes(tmp_ / "damaged/job.ini", "[job]\nVersion=1\nTasks=-4\n");
  EXPECT_FALSE(TFarmJob::Open(tmp_ / "damaged", error));
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
  // A job folder that cannot be made leaves nothing.
  std::vector<TlvFilesRecord> rows(1);
  TFarmJobFacts facts;
  facts.OutDir = tmp_ / "no/such/folder";
  // Create fails when OutDir does not exist, and also when the format file is missing; the empty
  // "out" folder checked below shows that a failed Create removes any job folder it had begun.
  EXPECT_FALSE(TFarmJob::Create(facts, rows, tmp_ / "settings.ini", tmp_ / "format.ini", error));
  facts.OutDir = tmp_ / "out";
  EXPECT_FALSE(TFarmJob::Create(facts, rows, tmp_ / "settings.ini", tmp_ / "missing.ini", error));
  EXPECT_NE(error.find("format file"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_empty(tmp_ / "out"));
}

TEST_F(FarmJobTest, StatusFilesAndSlurmsWordMakeEachTasksState) {
  // The file holds 15 bytes, which matches the size recorded for the first two "done" rows except
  // the one recorded as 99.
  WriteBytes(tmp_ / "out/done.mp4", "complete output");
  const struct {
    const char* Name;
    TFarmState File;
    const char* Output;  // done tasks: the file they say they wrote
    int64_t Size;
    const char* Slurm;  // squeue's state, "" when it no longer lists the task
    TFarmState Expected;
    const char* Reason;  // part of the reason
  } cases[] = {
      {"done with its output", TFarmState::fsDone, "done.mp4", 15, "COMPLETED", TFarmState::fsDone, ""},
      {"done, output changed since", TFarmState::fsDone, "done.mp4", 99, "", TFarmState::fsFailed, "is gone or was changed"},
      {"done, output gone", TFarmState::fsDone, "gone.mp4", 15, "", TFarmState::fsFailed, "is gone"},
      {"queued", TFarmState::fsPending, "", 0, "PENDING", TFarmState::fsPending, "JobArrayTaskLimit"},
      {"started", TFarmState::fsRunning, "", 0, "RUNNING", TFarmState::fsRunning, ""},
      {"killed with its node", TFarmState::fsRunning, "", 0, "NODE_FAIL", TFarmState::fsFailed, "lost with its node"},
      {"out of time", TFarmState::fsRunning, "", 0, "TIMEOUT", TFarmState::fsFailed, "time limit"},
      {"forgotten by Slurm", TFarmState::fsRunning, "", 0, "", TFarmState::fsFailed, "ended without finishing"},
      {"cancelled while queued", TFarmState::fsPending, "", 0, "CANCELLED", TFarmState::fsFailed,
       "cancelled before it started"},
      {"failed, resubmitted", TFarmState::fsFailed, "", 0, "PENDING", TFarmState::fsPending, ""},
      {"failed", TFarmState::fsFailed, "", 0, "FAILED", TFarmState::fsFailed, "its own reason"},
  };
  const TFarmJob job = Make(int(std::size(cases)));
  std::map<int, TSlurmTask> controller;
  for (size_t i = 0; i < std::size(cases); ++i) {
    TFarmTaskStatus s;
    s.State = cases[i].File;
    // Only rows that name an output get a path; the rest keep an empty one.
    s.Output = *cases[i].Output ? tmp_ / ("out/" + std::string(cases[i].Output)) : "";
    s.OutputSize = cases[i].Size;
    s.Reason = cases[i].File == TFarmState::fsFailed ? "its own reason" : "";
    // Every task started at 1000, and done tasks ended at 1100, so the one finished task took 100
    // s by the clock of 1150 passed below.
    s.Started = 1000;
    s.Ended = cases[i].File == TFarmState::fsDone ? 1100 : 0;
    std::string error;
    ASSERT_TRUE(job.WriteStatus(int(i), s, error)) << error;
    // Only rows with a squeue state are put in the controller map, and an absent row means squeue
    // no longer lists the task. Every listed task carries the reason JobArrayTaskLimit, which only
    // the "queued" row checks for.
    if (*cases[i].Slurm) controller[int(i)] = {cases[i].Slurm, "JobArrayTaskLimit"};
  }
  const TFarmView view = ViewFarmJob(job, controller, {}, 1150);
  std::vector<int> resumable;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Name);
    EXPECT_EQ(FarmStateText(view.Tasks[i].State), std::string(FarmStateText(cases[i].Expected)));
    EXPECT_NE(view.Tasks[i].Reason.find(cases[i].Reason), std::string::npos) << view.Tasks[i].Reason;
    // A task may be resumed when it is not done and squeue does not still hold it as PENDING or
    // RUNNING.
    const bool queued = std::string(cases[i].Slurm) == "PENDING" || std::string(cases[i].Slurm) == "RUNNING";
    if (cases[i].Expected != TFarmState::fsDone && !queued) resumable.push_back(int(i));
  }
  // The eleven rows tally to 1 done ("done with its output"), 1 running ("started"), 2 pending
  // ("queued" and "failed, resubmitted") and 7 failed.
  EXPECT_EQ(view.Done, 1);
  EXPECT_EQ(view.Running, 1);
  EXPECT_EQ(view.Pending, 2);
  EXPECT_EQ(view.Failed, 7);
  EXPECT_EQ(TasksToResume(view), resumable) << "neither done nor still in Slurm's hands";
  // One task took 100 s; three are still to go, two at once, one of them 150 s in.
  ASSERT_TRUE(view.SecondsLeft);
  EXPECT_NEAR(*view.SecondsLeft, 100.0, 0.5);

  // Without Slurm's answer the files speak alone, and nothing is guessed lost.
  const TFarmView alone = ViewFarmJob(job, std::nullopt, {}, 1150);
  // Row 7 is "forgotten by Slurm" and row 8 is "cancelled while queued". Both keep their status
  // file's state here, while with the controller map both turned failed.
  EXPECT_EQ(alone.Tasks[7].State, TFarmState::fsRunning);
  EXPECT_EQ(alone.Tasks[8].State, TFarmState::fsPending);
}

}  // namespace

// tavo-cli farm run-task JOBDIR INDEX: what one Slurm array task runs. The
// task's file is converted the way convert converts it, straight into the
// output folder under a partial name; the complete output then takes its
// final name in one rename, so no final name ever holds a partial file.
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "context/global_object.h"
#include "cli/commands.h"
#include "cli/conversion_run.h"
#include "cli/stop_signals.h"
#include "media/partial_markers.h"
#include "media/partial_output.h"
#include "profiles/farm_job.h"
#include "profiles/farm_view.h"
#include "decorate/conversion_decorations.h"

namespace tavo::cli {
namespace {

std::string SlurmTaskName() {
  const char* job = std::getenv("SLURM_ARRAY_JOB_ID");
  const char* task = std::getenv("SLURM_ARRAY_TASK_ID");
  return job && task ? std::string(job) + "_" + task : std::string();
}

// The partial file an earlier attempt of this task left (killed with its
// node, or by Slurm's SIGKILL before it could clean up) is removed, so that
// its name goes to this attempt. Only that very file: still at its partial
// name, with the inode recorded when it was claimed, and one name only. Slurm
// runs one attempt of a task at a time, and this one has started.
void TakeBackPartial(const TFarmTaskStatus& last) {
  if (last.Output.empty() || last.ClaimInode == 0) return;
  const std::string partial = PartialNameFor(last.Output);
  struct stat st {};
  if (::lstat(partial.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return;
  if (uint64_t(st.st_dev) != last.ClaimDevice || uint64_t(st.st_ino) != last.ClaimInode) return;
  if (::unlink(partial.c_str()) != 0) return;
  std::fprintf(stderr, "tavo-cli farm run-task: removed %s, left by attempt %d\n", partial.c_str(), last.Attempts);
  ForgetPartialMarker(partial, st.st_dev, st.st_ino);  // written on whichever node it ran
}

// The task's status file, written at each step; a write that fails is told
// on stderr (Slurm's log of the task), and the task goes on.
class TTaskStatus {
 public:
  TTaskStatus(const TFarmJob& job, int task) : FJob(job), FTask(task), FStatus(job.ReadStatus(task)) {}
  TFarmTaskStatus& operator*() { return FStatus; }
  TFarmTaskStatus* operator->() { return &FStatus; }
  void Write() {
    std::string error;
    if (!FJob.WriteStatus(FTask, FStatus, error))
      std::fprintf(stderr, "tavo-cli farm run-task: cannot write the task's status: %s\n", error.c_str());
  }
  int Fail(const std::string& reason) {
    FStatus.State = TFarmState::fsFailed;
    FStatus.Reason = reason;
    FStatus.Ended = int64_t(std::time(nullptr));
    Write();
    std::fprintf(stderr, "tavo-cli farm run-task: task %d failed: %s\n", FTask, reason.c_str());
    return 1;
  }

 private:
  const TFarmJob& FJob;
  int FTask;
  TFarmTaskStatus FStatus;
};

// The decorations of a row that has them, drawn as the window draws them.
// The renderer draws text with Qt's fonts, which need an application object
// (without a display: cluster nodes have none).
struct TTaskDecorations {
  std::unique_ptr<QGuiApplication> App;
  TConversionDecorations Decorations;

  explicit TTaskDecorations(bool needed) {
    if (!needed || QGuiApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tavo-cli";
    static char* argv[] = {name, nullptr};
    App = std::make_unique<QGuiApplication>(argc, argv);
  }
};

}  // namespace

int FarmRunTask(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: tavo-cli farm run-task JOBDIR INDEX\n");
    return 2;
  }
  std::string error;
  const std::optional<TFarmJob> job = TFarmJob::Open(args[0], error);
  if (!job) {
    std::fprintf(stderr, "tavo-cli farm run-task: %s\n", error.c_str());
    return 2;
  }
  char* end = nullptr;
  const long index = std::strtol(args[1].c_str(), &end, 10);
  if (args[1].empty() || *end || index < 0 || index >= job->Facts().Count) {
    std::fprintf(stderr, "tavo-cli farm run-task: no task '%s' in a job of %d files\n", args[1].c_str(),
                 job->Facts().Count);
    return 2;
  }
  const int task = int(index);
  TTaskStatus status(*job, task);
  // A re-run of a task that got done leaves its output alone.
  if (FarmOutputComplete(*status)) {
    std::printf("%s (done before)\n", status->Output.c_str());
    return 0;
  }
  // scancel and a time limit send SIGTERM, a closed terminal SIGHUP: each
  // stops the conversion so that the task can say so before Slurm's SIGKILL.
  const TStopSignals stopSignals;

  const TFarmTaskStatus last = *status;
  status->Attempts = last.Attempts + 1;
  status->Host = HostName();
  status->SlurmTask = SlurmTaskName();
  status->Pid = int64_t(::getpid());
  status->Started = int64_t(std::time(nullptr));
  status->Ended = 0;
  status->Output.clear();
  status->OutputSize = -1;
  status->ClaimDevice = status->ClaimInode = 0;
  status->Reason.clear();

  const std::optional<TlvFilesRecord> jobRow = job->Row(task);
  if (!jobRow) return status.Fail("the job folder's row file " + job->RowFileName(task) + " is missing or damaged");
  TlvFilesRecord row = *jobRow;
  const TFarmJobFacts& facts = job->Facts();
  struct stat st {};
  if (::stat(facts.OutDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return status.Fail("the output folder " + facts.OutDir + " is not visible on " + status->Host +
                       " (it must be on storage every node sees)");

  TakeBackPartial(last);
  // The job's settings write into its output folder.
  TSettingsFile settings(job->SettingsFileName());
  const TIniFile formatFile(job->FormatFileName());

  TTaskDecorations decorations(row.HasDecorations());
  TConversionSetup setup;
  setup.Profile = facts.Profile;
  setup.Parallel = 1;
  setup.LibraryDir = TGlobalObject().LibraryDir();
  setup.Interrupted = &TStopSignals::Flag();
  // The claimed name and its partial file, recorded before the conversion
  // starts: a later attempt takes the file back if this one is killed.
  setup.Queued = [&status](size_t, const TQueuedRow& queued) {
    status->Output = queued.OutputFile;
    status->ClaimDevice = queued.ClaimDevice;
    status->ClaimInode = queued.ClaimInode;
    status->State = TFarmState::fsRunning;
    status.Write();
  };
  if (row.HasDecorations()) {
    setup.QueueDecorations = [&](int t, const TlvFilesRecord& r) { decorations.Decorations.Add(t, r); };
    setup.DecorateFrame = [&](PHookInfo info) { decorations.Decorations.HandleCustomHook(info); };
    setup.DecorationsProblem = [](const TlvFilesRecord& r) { return DecorationsProblem(r); };
  }
  const auto results = ConvertRows({row}, setup, settings, formatFile);
  if (!results) return status.Fail("the converter libraries cannot be loaded on " + status->Host);
  const TRowResult& result = results->front();
  if (TStopSignals::Asked())
    return status.Fail("stopped by signal " + std::to_string(TStopSignals::Signal()) +
                       " (cancelled, out of time or its node going down)");
  if (!result.Failure.empty()) return status.Fail(result.Failure);
  // The name it took when whole (a later one if the claimed one was taken meanwhile).
  const std::string output = result.Output;
  status->Output = output;
  if (::stat(output.c_str(), &st) != 0) return status.Fail("the output " + output + " is gone");
  status->OutputSize = int64_t(st.st_size);
  status->State = TFarmState::fsDone;
  status->Ended = int64_t(std::time(nullptr));
  status.Write();
  std::printf("%s\n", output.c_str());
  return 0;
}

}  // namespace tavo::cli

// tavo-cli farm run-task JOBDIR INDEX: what one Slurm array task runs. The
// task's file is converted the way convert converts it, into a private folder
// of the job; the complete output then takes its claimed name in the output
// folder in one rename, so the output folder never holds a partial file.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/context/global_object.h"
#include "cli/commands.h"
#include "cli/conversion_run.h"
#include "profiles/farm_job.h"
#include "profiles/farm_view.h"
#include "profiles/output_naming.h"
#include "profiles/profile_format.h"
#include "tools/conversion_decorations.h"

namespace tavo::cli {
namespace {

namespace fs = std::filesystem;

std::atomic<bool> gStopped{false};
std::atomic<int> gStopSignal{0};
void OnStop(int number) {
  gStopSignal.store(number);
  gStopped.store(true);
}

// scancel and a time limit send SIGTERM; a closed terminal SIGHUP. Each stops
// the conversion so that the task can say so before Slurm's SIGKILL.
class TStopOnSignals {
 public:
  TStopOnSignals() {
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &FPrevious[i]);
  }
  ~TStopOnSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &FPrevious[i], nullptr);
  }
  TStopOnSignals(const TStopOnSignals&) = delete;
  TStopOnSignals& operator=(const TStopOnSignals&) = delete;

 private:
  static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
  struct sigaction FPrevious[std::size(kSignals)] {};
};

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  return ::gethostname(name, sizeof name - 1) == 0 ? name : "";
}

std::string SlurmTaskName() {
  const char* job = std::getenv("SLURM_ARRAY_JOB_ID");
  const char* task = std::getenv("SLURM_ARRAY_TASK_ID");
  return job && task ? std::string(job) + "_" + task : std::string();
}

// The complete output takes the claimed name. One step, on the same file
// system (the job folder is inside the output folder), so no reader ever sees
// a partial file under the final name.
bool PublishOutput(const std::string& staged, const std::string& final, std::string& error) {
  if (std::rename(staged.c_str(), final.c_str()) == 0) return true;
  error = "cannot move the output to " + final + ": " + std::strerror(errno);
  return false;
}

// The empty file an earlier attempt claimed and left (killed before it could
// give it back) is given back, so the name goes to this attempt and no
// second name is taken. Only that very file, and only while it is empty.
void TakeBackClaim(const TFarmTaskStatus& last) {
  if (last.Output.empty() || last.ClaimInode == 0) return;
  struct stat st {};
  if (::lstat(last.Output.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) return;
  if (uint64_t(st.st_dev) != last.ClaimDevice || uint64_t(st.st_ino) != last.ClaimInode) return;
  ::unlink(last.Output.c_str());
}

// Earlier attempts' private folders: whatever they held was never published.
void RemoveWorkFolders(const TFarmJob& job, int task) {
  const fs::path work = fs::path(job.WorkDir(task)).parent_path();
  const std::string prefix = std::to_string(task) + ".";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(work, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) fs::remove_all(entry.path(), ec);
  }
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
  gStopped = false;
  const TStopOnSignals stopOnSignals;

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

  TakeBackClaim(last);
  RemoveWorkFolders(*job, task);
  TSettingsFile settings(job->SettingsFileName());
  const TIniFile formatFile(job->FormatFileName());
  TConsolePrompt prompt;
  const std::string suffix = "." + ReadProfileFormat(formatFile, facts.Profile).FileExt;
  TOutputClaim claim = ClaimOutputFileName(row.SourceFile, suffix, settings, prompt, nullptr, error);
  if (!claim.Claimed()) return status.Fail(error);
  if (::lstat(claim.Name().c_str(), &st) == 0) {
    status->ClaimDevice = uint64_t(st.st_dev);
    status->ClaimInode = uint64_t(st.st_ino);
  }
  status->Output = claim.Name();
  status->State = TFarmState::fsRunning;
  status.Write();

  // The private folder of this attempt, with a settings copy writing into it.
  const std::string work = job->WorkDir(task) + "." + std::to_string(status->Attempts);
  struct TWorkFolder {
    std::string Dir;
    ~TWorkFolder() {
      std::error_code ec;
      fs::remove_all(Dir, ec);
    }
  } workFolder{work};
  std::error_code ec;
  fs::create_directories(work + "/out", ec);
  if (!ec) fs::copy_file(job->SettingsFileName(), work + "/settings.ini", ec);
  if (ec) return status.Fail("cannot make the task's folder " + work + ": " + ec.message());
  TSettingsFile workSettings(work + "/settings.ini");
  if (!workSettings.SetOutPutDir(work + "/out")) return status.Fail(workSettings.LastErrMsg());

  TTaskDecorations decorations(row.HasDecorations());
  TConversionSetup setup;
  setup.Profile = facts.Profile;
  setup.Parallel = 1;
  setup.LibraryDir = TGlobalObject().LibraryDir();
  setup.Interrupted = &gStopped;
  if (row.HasDecorations()) {
    setup.QueueDecorations = [&](int t, const TlvFilesRecord& r) { decorations.Decorations.Add(t, r); };
    setup.DecorateFrame = [&](PHookInfo info) { decorations.Decorations.HandleCustomHook(info); };
  }
  const auto results = ConvertRows({row}, setup, workSettings, formatFile);
  if (!results) return status.Fail("the converter libraries cannot be loaded on " + status->Host);
  const TRowResult& result = results->front();
  if (gStopped.load())
    return status.Fail("stopped by signal " + std::to_string(gStopSignal.load()) +
                       " (cancelled, out of time or its node going down)");
  if (!result.Failure.empty()) return status.Fail(result.Failure);
  const std::string output = claim.Name();
  if (!PublishOutput(result.Output, output, error)) return status.Fail(error);
  claim.Keep();
  if (::stat(output.c_str(), &st) != 0) return status.Fail("the output " + output + " is gone");
  status->OutputSize = int64_t(st.st_size);
  status->State = TFarmState::fsDone;
  status->Ended = int64_t(std::time(nullptr));
  status.Write();
  std::printf("%s\n", output.c_str());
  return 0;
}

}  // namespace tavo::cli

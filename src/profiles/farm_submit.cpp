/*
 * Checks that a batch of list rows can run on a Slurm cluster, then submits them as one job array,
 * or submits again the unfinished tasks of an existing job. SubmitFarmJob first checks for sbatch,
 * readable sources and a writable output folder, so that no job folder is made for a batch that
 * cannot run. It then builds the folder with TFarmJob::Create, submits every task index through
 * SubmitTasks and records the returned id with AddSlurmJob. ResumeFarmJob works from ViewFarmJob's
 * combined view: it marks each task to resume as pending in its status file before submitting only
 * those indexes.
 */
#include "profiles/farm_submit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "profiles/farm_view.h"
#include "profiles/slurm.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// Empty when the source can be read as a file, else why not.
std::string SourceProblem(const std::string& source) {
  struct stat st {};
  // stat follows symbolic links, so a link to a readable media file passes; the error is errno's
  // text, such as a missing file.
  if (::stat(source.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "is a folder, not a media file";
  // Opening read-only proves read permission as well as existence; the descriptor is only a probe
  // and is closed at once.
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return {};
}

// Empty when dir is a folder this user can write into (made when missing).
std::string OutputFolderProblem(const std::string& dir) {
  std::error_code ec;
  // The creation error is not returned on its own: an existing folder makes it harmless, and its
  // message is used only when the path is still not a folder afterwards.
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir)) return ec ? ec.message() : "not a folder";
  // Write and search permission are both needed to make the job folder inside this one.
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return {};
}

}  // namespace

std::string NoSbatchMessage() {
  return "sbatch was not found on PATH: converting on a cluster needs Slurm's commands (sbatch, squeue, scancel) "
         "on this machine";
}

TFarmSubmitted SubmitFarmJob(const std::vector<TlvFilesRecord>& rows, const TFarmJobFacts& facts,
                             const std::string& settingsFile, const std::string& formatFile) {
  TFarmSubmitted result;
  // Checked before anything touches the disk, so a machine without Slurm leaves no folder behind.
  if (FindOnPath("sbatch").empty()) {
    result.Error = NoSbatchMessage();
    return result;
  }
  if (rows.empty()) {
    result.Error = "no file to convert";
    return result;
  }
  std::string problems;
  // Every source is checked rather than stopping at the first, so one message lists all bad files,
  // each on its own indented line.
  for (const TlvFilesRecord& row : rows)
    if (const std::string p = SourceProblem(row.SourceFile); !p.empty()) problems += "\n  " + row.SourceFile + ": " + p;
  if (!problems.empty()) {
    result.Error = "these sources cannot be read:" + problems;
    return result;
  }
  if (const std::string p = OutputFolderProblem(facts.OutDir); !p.empty()) {
    result.Error = "cannot write into the output folder " + facts.OutDir + ": " + p;
    return result;
  }
  std::string error;
  std::optional<TFarmJob> job = TFarmJob::Create(facts, rows, settingsFile, formatFile, error);
  if (!job) {
    result.Error = error;
    return result;
  }
  std::vector<int> tasks;
  // Count was filled in by Create: one array index per row, 0 to Count-1.
  for (int i = 0; i < job->Facts().Count; ++i) tasks.push_back(i);
  const std::optional<std::string> id = SubmitTasks(*job, tasks, error);
  // Two failures share this path: an empty id means sbatch refused, and a failed AddSlurmJob means
  // a live job that job.ini does not name.
  if (!id || !job->AddSlurmJob(*id, error)) {
    if (id) {  // submitted, but the folder cannot say so: the tasks would find no job
      RunProgram({"scancel", *id});
    }
    result.Error = id ? error : "Slurm refused the job: " + error;
    std::error_code ec;
    // The whole folder goes, so a failed submission leaves nothing behind; a removal error is
    // ignored because the submission error is what is reported.
    fs::remove_all(job->Dir(), ec);
    return result;
  }
  result.SlurmJob = *id;
  result.Job = std::move(job);
  return result;
}

TFarmResumed ResumeFarmJob(TFarmJob& job) {
  TFarmResumed result;
  if (FindOnPath("sbatch").empty()) {
    result.Error = NoSbatchMessage();
    return result;
  }
  // This queries Slurm's controller and accounting, so the states it gives already tell a dead
  // task from one still queued.
  const TFarmView view = ViewFarmJob(job);
  if (!view.SlurmError.empty()) {
    // Without Slurm's word a task still queued would run twice.
    result.Error = "cannot ask Slurm which tasks are still queued: " + view.SlurmError;
    return result;
  }
  // Only tasks neither done nor still known to Slurm as pending or running; none means nothing to
  // submit, and an empty result with no error is returned.
  const std::vector<int> tasks = TasksToResume(view);
  if (tasks.empty()) return result;
  std::string error;
  // All statuses are rewritten before anything is submitted; if one write fails midway, the
  // earlier ones stay pending but inactive in Slurm, so a later resume picks them up again.
  for (int task : tasks) {
    // Pending again; what the last attempt claimed stays for the next one to take back.
    TFarmTaskStatus status = view.Tasks[size_t(task)].Status;
    status.State = TFarmState::fsPending;
    status.Reason.clear();
    if (!job.WriteStatus(task, status, error)) {
      result.Error = error;
      return result;
    }
  }
  const std::optional<std::string> id = SubmitTasks(job, tasks, error);
  if (!id) {
    result.Error = "Slurm refused the job: " + error;
    return result;
  }
  // The new id is appended after the earlier ones; a job the folder cannot record is cancelled so
  // it does not run unrecorded.
  if (!job.AddSlurmJob(*id, error)) {
    RunProgram({"scancel", *id});
    result.Error = error;
    return result;
  }
  result.Tasks = tasks;
  result.SlurmJob = *id;
  return result;
}

}  // namespace tavo

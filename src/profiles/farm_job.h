#pragma once
// A cluster job's folder, inside the output folder on storage every node
// sees: the job's facts, the rows to convert (with their trims, crops and
// decorations), private copies of the settings and the format file (so that
// later edits on the desktop do not change a running job), one status file
// per task, and Slurm's output per task.
//
//   <out>/tavo-farm-<stamp>/job.ini          profile, output folder, tasks, Slurm jobs
//                           sources.txt      the sources, one a line
//                           rows/<i>.ini     each task's row, in the kept list's form (a
//                                            task reads its own only, however long the list)
//                           settings.ini     the settings the job uses
//                           format.ini       the format file it uses
//                           run-task.sh      what each array task runs
//                           status/<i>.ini   one task's state, written whole and atomically
//                           logs/<i>.log     Slurm's output of the task
//                           work/<i>/        a running task's output until it is complete
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "profiles/file_record.h"

namespace tavo {

enum class TFarmState { fsPending, fsRunning, fsDone, fsFailed };

// "pending", "running", "done", "failed".
const char* FarmStateText(TFarmState state);

// What one task's status file holds.
struct TFarmTaskStatus {
  TFarmState State = TFarmState::fsPending;
  std::string Output;      // the claimed output name (set from the task's start)
  int64_t OutputSize = -1; // of the complete output (done)
  uint64_t ClaimDevice = 0, ClaimInode = 0;  // the partial file Output is written into until whole
  std::string Reason;      // why it failed
  std::string Host;        // where it ran last
  std::string SlurmTask;   // "<job>_<index>" of its last run
  int64_t Pid = 0;         // of its last run on Host
  int64_t Started = 0, Ended = 0;  // seconds since 1970
  int Attempts = 0;
};

struct TFarmJobFacts {
  int Profile = 0;
  std::string OutDir;  // absolute, with no trailing '/'
  int Count = 0;       // tasks
  int AtOnce = 0;      // 0: as many as Slurm fits
  std::string Partition, TimeLimit;
  std::string Program;  // the tavo-cli that runs the tasks
  std::string Name;     // the Slurm job name, unique to this folder
  std::vector<std::string> SlurmJobs;  // every submission's job id, oldest first
  int64_t Created = 0;
};

class TFarmJob {
 public:
  // Opens an existing job folder; nullopt with the reason in error.
  static std::optional<TFarmJob> Open(const std::string& dir, std::string& error);
  // Makes a new job folder inside facts.OutDir for these rows: copies of the
  // settings (its output folder set to OutDir) and the format file, the
  // rows, a pending status per row and the task script. Name and Count are
  // filled in. On failure nothing is left behind.
  static std::optional<TFarmJob> Create(TFarmJobFacts facts, const std::vector<TlvFilesRecord>& rows,
                                        const std::string& settingsFile, const std::string& formatFile,
                                        std::string& error);

  const std::string& Dir() const { return FDir; }
  const TFarmJobFacts& Facts() const { return FFacts; }
  std::vector<TlvFilesRecord> Rows() const;
  // One task's row; nullopt when its file is missing or damaged.
  std::optional<TlvFilesRecord> Row(int task) const;
  std::string SettingsFileName() const { return FDir + "/settings.ini"; }
  std::string FormatFileName() const { return FDir + "/format.ini"; }
  std::string ScriptFileName() const { return FDir + "/run-task.sh"; }
  std::string StatusFileName(int task) const;
  std::string LogFileName(int task) const;  // Slurm's --output pattern names it too
  std::string LogPattern() const { return FDir + "/logs/%a.log"; }
  std::string RowFileName(int task) const;

  // A status file that is missing or unreadable reads as pending.
  TFarmTaskStatus ReadStatus(int task) const;
  bool WriteStatus(int task, const TFarmTaskStatus& status, std::string& error) const;
  // Records a submission's job id in job.ini.
  bool AddSlurmJob(const std::string& jobId, std::string& error);

 private:
  bool WriteFacts(std::string& error) const;

  std::string FDir;
  TFarmJobFacts FFacts;
};

// The absolute form of a path, without "." and ".." parts (the path need not exist).
std::string AbsolutePath(const std::string& path);

}  // namespace tavo

#pragma once
// Slurm's own commands, run as a user would: sbatch submits a job array,
// squeue and sacct tell what became of its tasks, scancel ends them.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "profiles/farm_job.h"

namespace tavo {

struct TCommandResult {
  int ExitCode = -1;  // -1 when it could not be run or ended by a signal
  std::string Out, Err;
};

// Runs the program (looked up on PATH) with these arguments and waits for it.
TCommandResult RunProgram(const std::vector<std::string>& argv);
// The program's path on PATH; empty when it is not there.
std::string FindOnPath(const std::string& program);

// sbatch's --array value for these task indices: ranges where they follow
// each other, "%K" when at most K run at once ("0-5%2", "1,3,7-9").
std::string ArraySpec(std::vector<int> tasks, int atOnce);

// Submits the tasks as one job array of the job folder. The job id, or
// nullopt with Slurm's refusal (or why sbatch could not run) in error.
std::optional<std::string> SubmitTasks(const TFarmJob& job, const std::vector<int>& tasks, std::string& error);

// Slurm's word for a task ("PENDING", "RUNNING", "CANCELLED", "NODE_FAIL"...)
// and, while pending, why.
struct TSlurmTask {
  std::string State;
  std::string Reason;
  bool Active() const;  // pending, running or about to: the task may still write
};

// What the controller knows of the job's tasks, by index (the latest
// submission's word for an index wins). nullopt with the reason when squeue
// could not answer.
std::optional<std::map<int, TSlurmTask>> ControllerTasks(const TFarmJob& job, std::string& error);
// The final states accounting recorded for the job's tasks; empty where the
// site keeps no accounting.
std::map<int, TSlurmTask> AccountedTasks(const TFarmJob& job);
// scancel for the job's tasks; false with Slurm's message.
bool CancelTasks(const TFarmJob& job, std::string& error);

// Parses squeue/sacct lines "<jobid>|<index>|<state>|<reason>" (sacct gives
// "<jobid>_<index>|<state>"); lines of other jobs or without an index are skipped.
std::map<int, TSlurmTask> ParseQueueLines(const std::string& text);
std::map<int, TSlurmTask> ParseAccountingLines(const std::string& text);

}  // namespace tavo

#pragma once
// Where a cluster job stands: each task's status file read together with
// Slurm's word for it. A status file alone cannot tell a task that runs from
// one whose node died under it, nor a pending task from one cancelled before
// it started; Slurm alone forgets finished jobs and knows nothing of outputs.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "profiles/farm_job.h"
#include "profiles/slurm.h"

namespace tavo {

struct TFarmTaskView {
  TFarmState State = TFarmState::fsPending;
  std::string Reason;      // why it failed, or why it still waits
  TFarmTaskStatus Status;  // as its file says
  bool SlurmActive = false;  // Slurm still has it pending or running
};

struct TFarmView {
  std::vector<TFarmTaskView> Tasks;
  int Done = 0, Running = 0, Pending = 0, Failed = 0;
  std::optional<double> SecondsLeft;  // from the tasks that finished
  std::string SlurmError;  // set when Slurm could not be asked: states are the files' alone
  bool Complete() const { return Done == int(Tasks.size()); }
};

// The job as it stands. Slurm's view comes from `controller` (squeue) and
// `accounting` (sacct), each by task index; without the controller's answer
// (nullopt) the status files decide alone. now: seconds since 1970.
TFarmView ViewFarmJob(const TFarmJob& job, const std::optional<std::map<int, TSlurmTask>>& controller,
                      const std::map<int, TSlurmTask>& accounting, int64_t now);
// The same, asking Slurm's commands.
TFarmView ViewFarmJob(const TFarmJob& job);

// The tasks that neither are done nor still known to Slurm as pending or
// running: what a resume submits again.
std::vector<int> TasksToResume(const TFarmView& view);

// A complete output: the status's output exists with the size written.
bool FarmOutputComplete(const TFarmTaskStatus& status);

}  // namespace tavo

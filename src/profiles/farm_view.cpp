/*
 * Works out where a cluster job stands by reading each task's status file and reconciling it with
 * Slurm's controller (squeue) and accounting (sacct) records for the same index. A done status is
 * trusted only when its output file still exists with the recorded size; pending or running
 * statuses that Slurm no longer holds become failed with a reason built from Slurm's final state.
 * It counts the tasks per state and estimates the seconds left from the average time of finished
 * tasks. The one-argument ViewFarmJob asks Slurm and passes its answers on, and TasksToResume
 * reads the finished view.
 */
#include "profiles/farm_view.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

namespace tavo {
namespace {

// Slurm's final states in the words a user reads.
std::string EndedReason(const std::string& slurmState) {
  // Searched in order with exact, case-sensitive matches; COMPLETED still reads as unfinished
  // because this is only consulted when the status file never said done.
  static const struct {
    const char* State;
    const char* Reason;
  } kReasons[] = {{"CANCELLED", "cancelled"},
                  {"TIMEOUT", "time limit reached"},
                  {"DEADLINE", "deadline reached"},
                  {"NODE_FAIL", "lost with its node"},
                  {"BOOT_FAIL", "its node did not start"},
                  {"OUT_OF_MEMORY", "out of memory"},
                  {"PREEMPTED", "preempted"},
                  {"FAILED", "ended without finishing"},
                  {"COMPLETED", "ended without finishing"}};
  for (const auto& r : kReasons)
    if (slurmState == r.State) return r.Reason;
  // Any state not in the table keeps Slurm's own word in brackets, so nothing is hidden from the
  // user.
  return "ended without finishing (" + slurmState + ")";
}

}  // namespace

bool FarmOutputComplete(const TFarmTaskStatus& status) {
  if (status.State != TFarmState::fsDone || status.Output.empty()) return false;
  struct stat st {};
  // A regular file whose size equals the recorded one; for example, an output recorded at 1000
  // bytes that now holds 900 no longer counts as complete.
  return ::stat(status.Output.c_str(), &st) == 0 && S_ISREG(st.st_mode) && int64_t(st.st_size) == status.OutputSize;
}

TFarmView ViewFarmJob(const TFarmJob& job, const std::optional<std::map<int, TSlurmTask>>& controller,
                      const std::map<int, TSlurmTask>& accounting, int64_t now) {
  TFarmView view;
  const int count = job.Facts().Count;
  view.Tasks.resize(size_t(count));
  double doneSeconds = 0, runningLeft = 0;
  int timed = 0;
  std::vector<int64_t> runningSince;
  for (int i = 0; i < count; ++i) {
    TFarmTaskView& t = view.Tasks[size_t(i)];
    t.Status = job.ReadStatus(i);
    const TSlurmTask* slurm = nullptr;
    // The controller's record comes first; accounting takes over when the controller has none, or
    // when its record is inactive and the accounting one is still active.
    if (controller) {
      if (auto it = controller->find(i); it != controller->end()) slurm = &it->second;
    }
    if (!slurm || !slurm->Active()) {
      if (auto it = accounting.find(i); it != accounting.end() && (!slurm || it->second.Active())) slurm = &it->second;
    }
    t.SlurmActive = slurm && slurm->Active();
    switch (t.Status.State) {
      case TFarmState::fsDone:
        if (FarmOutputComplete(t.Status)) {
          t.State = TFarmState::fsDone;
          // Only tasks with a plausible start and end feed the average; a done task with Started 0
          // counts as done but not timed.
          if (t.Status.Ended >= t.Status.Started && t.Status.Started > 0) {
            doneSeconds += double(t.Status.Ended - t.Status.Started);
            ++timed;
          }
        } else {
          t.State = TFarmState::fsFailed;
          t.Reason = "its output " + t.Status.Output + " is gone or was changed";
        }
        break;
      case TFarmState::fsFailed:
        // A failed file but a task Slurm still holds (resubmitted) shows as pending or running,
        // keeping the old failure reason until the new run writes its status.
        t.State = t.SlurmActive ? (slurm->State == "PENDING" ? TFarmState::fsPending : TFarmState::fsRunning)
                                : TFarmState::fsFailed;
        t.Reason = t.Status.Reason;
        break;
      case TFarmState::fsRunning:
      case TFarmState::fsPending:
        // Without the controller's answer a missing Slurm record proves nothing, so the file's
        // state is shown as it stands.
        if (!controller) {  // nobody to ask: the file's word
          t.State = t.Status.State;
        } else if (t.SlurmActive) {
          t.State = slurm->State == "PENDING" ? TFarmState::fsPending : TFarmState::fsRunning;
          if (t.State == TFarmState::fsPending) t.Reason = slurm->Reason;
        } else {
          // Slurm no longer runs it, yet it never said it ended.
          t.State = TFarmState::fsFailed;
          if (slurm)
            t.Reason = EndedReason(slurm->State);
          else if (t.Status.State == TFarmState::fsRunning)
            t.Reason = "ended without finishing (cancelled, out of time or lost with its node)";
          else
            t.Reason = "not queued (cancelled before it started)";
          // For example, a pending status file whose task Slurm lists as CANCELLED reads
          // "cancelled before it started".
          if (t.Status.State == TFarmState::fsPending && slurm) t.Reason += " before it started";
        }
        // Only running tasks with a known start time can have their remaining time shortened; the
        // others are charged a full average below.
        if (t.State == TFarmState::fsRunning && t.Status.State == TFarmState::fsRunning && t.Status.Started > 0)
          runningSince.push_back(t.Status.Started);
        break;
    }
    switch (t.State) {
      case TFarmState::fsDone: ++view.Done; break;
      case TFarmState::fsRunning: ++view.Running; break;
      case TFarmState::fsPending: ++view.Pending; break;
      case TFarmState::fsFailed: ++view.Failed; break;
    }
  }
  // Worked example: two timed tasks took 600 s, so each is 300; one task started 100 s ago leaves
  // 200; with 4 pending and AtOnce 2, the estimate is (4*300 + 200) / min(2, 5) = 700 seconds.
  if (timed > 0 && (view.Pending > 0 || view.Running > 0)) {
    const double each = doneSeconds / timed;
    for (int64_t since : runningSince) runningLeft += std::max(0.0, each - double(now - since));
    runningLeft += each * double(view.Running - int(runningSince.size()));
    // With no AtOnce limit the number running now stands in for the cluster's parallelism, at
    // least 1.
    const int atOnce = job.Facts().AtOnce > 0 ? job.Facts().AtOnce : std::max(1, view.Running);
    view.SecondsLeft = (each * view.Pending + runningLeft) / std::max(1, std::min(atOnce, view.Pending + view.Running));
  } else if (view.Pending == 0 && view.Running == 0) {
    view.SecondsLeft = 0.0;
  }
  return view;
}

TFarmView ViewFarmJob(const TFarmJob& job) {
  std::string error;
  const auto controller = ControllerTasks(job, error);
  // Accounting is only asked when the controller answered; otherwise an empty map is passed and
  // the status files decide.
  TFarmView view = ViewFarmJob(job, controller, controller ? AccountedTasks(job) : std::map<int, TSlurmTask>{},
                               int64_t(std::time(nullptr)));
  if (!controller) view.SlurmError = error;
  return view;
}

std::vector<int> TasksToResume(const TFarmView& view) {
  std::vector<int> tasks;
  for (size_t i = 0; i < view.Tasks.size(); ++i)
    if (view.Tasks[i].State != TFarmState::fsDone && !view.Tasks[i].SlurmActive) tasks.push_back(int(i));
  return tasks;
}

}  // namespace tavo

// Running the task list: starting tasks in turn or several at once, pausing,
// stopping, and the end of each task and of the run.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "engine/files_at_once.h"
#include "engine/task_component.h"
#include "engine/task_event_line.h"
#include "media/main_thread.h"
#include "media/text_utils.h"
#include "media/unicode_io.h"

extern "C" {
#include <libavutil/error.h>
}

namespace tavo {
namespace {

// The file behind an input name, or "" for a name the libraries take as a
// stream of some protocol other than a file.
std::string LocalPath(const std::string& name) {
  std::string url;
  try {
    url = FileNameToURL(name);
  } catch (const std::length_error&) {
    return {};
  }
  if (IsUnicodeURL(url)) return URLToFileName(url);
  if (url.rfind("file:", 0) == 0) return url.substr(5);
  const size_t colon = url.find(':');
  if (colon != std::string::npos && colon > 1 && colon < url.find('/')) return {};
  return url;
}

// The open error of the first input whose file is gone (moved, deleted or
// made unreadable since the task was added), or "" when all are there. The
// input is still open, but what it would convert is no longer what the name
// stands for.
std::string MissingSource(const TFFmpegTask& task) {
  for (const auto& input : task.Inputs()) {
    const std::string path = LocalPath(input->FileName);
    if (!path.empty() && ::access(path.c_str(), R_OK) != 0) return ErrorText(input->FileName, AVERROR(errno));
  }
  return {};
}

}  // namespace

int TCustomDOdiduZER::ClaimNext(bool threaded) {
  if (remaining_ <= 0) {
    startsOwed_ = 0;
    return -1;
  }
  if (threaded && startsOwed_ <= 0) return -1;
  // The first queued task that is ready; one still being prepared is passed
  // over (on the run's own thread it is prepared when its turn comes).
  // Tasks start in list order; one whose source is slow to open lets the
  // later ones go first (nextTaskIndex_ is the first task still queued).
  int index = -1;
  for (size_t i = size_t(std::max(nextTaskIndex_, 0)); i < states_.size() && index < 0; ++i) {
    if (states_[i] != TTaskState::Queued) continue;
    if (!threaded || ready_[i] == kReady)
      index = int(i);
    else if (!SlowToOpen(i))
      break;  // its turn comes once it is ready, or once it proves slow
  }
  if (index < 0) return -1;  // the starts owed wait for a preparation to end
  if (const int cores = automaticCores_; threaded && cores > 0) {
    int busy = 0;
    bool running = false;
    for (size_t i = 0; i < states_.size(); ++i)
      if (states_[i] == TTaskState::Claimed || states_[i] == TTaskState::Running) {
        busy += taskCores_[i];
        running = true;
      }
    if (running && busy + taskCores_[size_t(index)] > cores) return -1;  // when a running one ends
  }
  if (threaded) --startsOwed_;
  --remaining_;
  if (index == nextTaskIndex_) ++nextTaskIndex_;
  while (nextTaskIndex_ < int(states_.size()) && states_[size_t(nextTaskIndex_)] != TTaskState::Queued) ++nextTaskIndex_;
  states_[size_t(index)] = TTaskState::Claimed;
  return index;
}

void TCustomDOdiduZER::StartTask(int parallelCount) {
  CheckNotWorking("StartTask");
  const bool threaded = parallelCount > 0;
  const int count = tasks_.Count();
  if (count == 0) {
    // Nothing to run: the run has ended already, and the list stays editable.
    if (TriggerEventInMainThread()) {
      events_->PutTerminate(TTerminateInfo{-1, true, false, {}});
      if (!threaded && IsMainThread()) events_->Deliver();
    } else {
      DeliverTermination(notices_.Reserve(), TTerminateInfo{-1, true, false, {}}, threaded);
    }
    return;
  }
  for (int i = 0; i < count; ++i) tasks_.Item(i).runIndex_ = i;
  StopPreparers();  // an earlier run's, long done
  int waiting = 0;
  {
    std::lock_guard lock(terminateLock_);
    ready_.assign(size_t(count), kReady);
    preparedSince_.assign(size_t(count), {});
    taskCores_.assign(size_t(count), 1);
    for (int i = 0; i < count; ++i) {
      if (tasks_.Item(i).preparation_) {
        ready_[size_t(i)] = kWaiting;
        ++waiting;
      } else if (automaticCores_ > 0) {
        taskCores_[size_t(i)] = JobCores(JobSizeOf(tasks_.Item(i)), automaticCores_);
      }
    }
    finishedCount_ = 0;
    nextTaskIndex_ = 0;
    remaining_ = count;
    allDone_ = false;
    threadMode_ = threaded;
    working_ = true;
    states_.assign(size_t(count), TTaskState::Queued);
    stopping_ = false;
    // Filling cores, the count of starts is no limit.
    startsOwed_ = !threaded ? 0 : automaticCores_ > 0 ? int(states_.size()) : parallelCount;
    launching_ = false;
    syncRun_ = !threaded;
    syncThread_ = std::this_thread::get_id();
    ++run_;
  }
  if (threaded) {
    // Sources are opened a few at a time, each on a thread of its own.
    constexpr int kPreparers = 4;
    uint64_t run;
    {
      std::lock_guard lock(terminateLock_);
      run = run_;
    }
    for (int k = 0; k < std::min(waiting, kPreparers); ++k) {
      ++preparing_;
      preparers_.emplace_back([this, run] { PrepareTasks(run); });
    }
    StartNext();
    return;
  }
  for (;;) {
    int index;
    {
      std::lock_guard lock(terminateLock_);
      index = ClaimNext(false);
    }
    if (index < 0) break;
    LaunchTask(index, false);  // returns when the task has ended
  }
  // The run's end is told only now, once no task is left on this thread's
  // stack: its handler may free the tasks.
  uint64_t ticket = 0;
  bool runEnd, toMain = false;
  {
    std::lock_guard lock(terminateLock_);
    syncRun_ = false;
    runEnd = RunEndDue();
    if (runEnd) {
      allDone_ = true;
      toMain = TriggerEventInMainThread();
      if (toMain)
        events_->PutTerminate(TTerminateInfo{-1, true, false, {}});
      else
        ticket = notices_.Reserve();
    }
  }
  if (runEnd && !toMain) DeliverTermination(ticket, TTerminateInfo{-1, true, false, {}}, false);
  // A run on the main thread has told everything when it returns.
  if (IsMainThread()) events_->Deliver();
}

void TCustomDOdiduZER::StartNext() {
  uint64_t run;
  {
    std::lock_guard lock(terminateLock_);
    // One thread makes the starts owed at a time; a task that ends while it
    // does so (even inside its own failed start) only adds to them.
    if (!working_ || !threadMode_ || launching_) return;
    launching_ = true;
    run = run_;
  }
  for (;;) {
    int index;
    {
      std::lock_guard lock(terminateLock_);
      if (run_ != run) return;  // the list was cleared; a later run has its own
      index = ClaimNext(true);
      if (index < 0) {
        launching_ = false;
        return;
      }
    }
    LaunchTask(index, true);
  }
}

void TCustomDOdiduZER::LaunchTask(int index, bool threaded) {
  std::unique_lock startGuard(startLock_, std::defer_lock);
  if (threaded) startGuard.lock();
  TFFmpegTask& task = tasks_.Item(index);
  if (!threaded && task.preparation_) {
    std::string error;
    if (!Prepare(task, error)) {
      Log(llError, error);
      TaskEnded(index, &error);
      return;
    }
  }
  const std::string missing = MissingSource(task);
  bool stopped;
  {
    std::lock_guard lock(terminateLock_);
    stopped = stopping_;
    if (!stopped && missing.empty()) states_[size_t(index)] = TTaskState::Running;
  }
  if (stopped) {
    TaskEnded(index, nullptr);
    return;
  }
  if (!missing.empty()) {
    Log(llError, missing);
    TaskEnded(index, &missing);
    return;
  }
  task.ProgressInterval = int64_t(ProgressInterval()) * 1000;
  if (!task.Start(threaded, ThreadPriority(), threaded)) {
    TaskEnded(index, nullptr);  // a start that failed has mostly told its end already
    return;
  }
  if (threaded && !paused_) task.Resume();
}

void TCustomDOdiduZER::PauseTasks() {
  std::lock_guard guard(startLock_);
  paused_ = true;
  tasks_.PauseAll();
}

void TCustomDOdiduZER::ResumeTasks() {
  std::lock_guard guard(startLock_);
  paused_ = false;
  tasks_.ResumeAll();
}

void TCustomDOdiduZER::KeepStoppedParts(bool keep) {
  std::lock_guard guard(startLock_);
  for (int i = 0; i < tasks_.Count(); ++i) tasks_.Item(i).SetKeepStoppedPart(keep);
}

void TCustomDOdiduZER::StopTasks(bool wait) {
  // A handler on a worker's own thread (the hook, or any handler when they
  // do not go to the main thread) holds that worker: waiting for the worker
  // there would never end.
  if (wait && InsideEventHandler()) wait = false;
  bool threaded;
  {
    std::lock_guard lock(terminateLock_);
    if (!working_ || allDone_) return;
    remaining_ = 0;
    startsOwed_ = 0;
    stopping_ = true;
    threaded = threadMode_;
  }
  {
    // A start under way completes before the tasks are looked at; later ones
    // see stopping_ and end at once.
    std::lock_guard barrier(startLock_);
  }
  for (int i = 0; i < tasks_.Count(); ++i) {
    TTaskState state;
    bool preparing;
    {
      std::lock_guard lock(terminateLock_);
      state = states_[size_t(i)];
      preparing = size_t(i) < ready_.size() && ready_[size_t(i)] == kPreparing;
    }
    // A source still being opened is given up on (its thread ends soon after).
    if (preparing) tasks_.Item(i).Stop(false);
    if (state == TTaskState::Queued)
      TaskEnded(i, nullptr);  // never started: its end is told now
    else if (state == TTaskState::Running)
      StopRunningTask(i, wait, threaded);
  }
}

void TCustomDOdiduZER::StopRunningTask(int index, bool wait, bool threaded) {
  TFFmpegTask& task = tasks_.Item(index);
  if (threaded) {
    task.Terminate(wait);
    return;
  }
  // A task running on StartTask's thread (a stop asked before its start
  // still holds). From one of its own handlers there is nothing to wait for.
  bool ownThread;
  {
    std::lock_guard lock(terminateLock_);
    ownThread = syncThread_ == std::this_thread::get_id();
  }
  task.Stop(false);
  if (ownThread || !wait) return;
  WaitServingBlockedCalls([&task] { return task.Terminated(); });
}

void TCustomDOdiduZER::DoTerminate(TCustomFFmpeg& task) {
  TaskEnded(static_cast<const TFFmpegTask&>(task).runIndex_, nullptr);
}

bool TCustomDOdiduZER::RunEndDue() const {
  return working_ && !allDone_ && !syncRun_ && remaining_ < 1 && finishedCount_ >= int(states_.size());
}

void TCustomDOdiduZER::TaskEnded(int index, const std::string* failure, bool heldSlot) {
  TTerminateInfo info;
  uint64_t ticket = 0, endTicket = 0;
  bool runEnd = false, startNext = false, threaded, toMain;
  {
    std::lock_guard lock(terminateLock_);
    // Exactly one notice per task, however many ways its end is seen.
    if (index < 0 || size_t(index) >= states_.size() || states_[size_t(index)] == TTaskState::Ended) return;
    states_[size_t(index)] = TTaskState::Ended;
    const TFFmpegTask& task = tasks_.Item(index);
    terminateInfo_.TaskIndex = index;
    if (failure) {
      terminateInfo_.Finished = false;
      terminateInfo_.Exception = true;
      terminateInfo_.ExceptionMsg = *failure;
    } else {
      terminateInfo_.Finished = task.Completed();
      terminateInfo_.Exception = task.HasError();
      terminateInfo_.ExceptionMsg = terminateInfo_.Exception ? task.ErrorText() : std::string();
    }
    info = terminateInfo_;
    ++finishedCount_;
    threaded = threadMode_;
    // Issued under the lock, so that notices keep the order of the ends.
    toMain = TriggerEventInMainThread();
    if (toMain)
      events_->PutTerminate(info);
    else
      ticket = notices_.Reserve();
    if (remaining_ < 1) {
      runEnd = RunEndDue();
      if (runEnd) {
        allDone_ = true;
        if (toMain)
          events_->PutTerminate(TTerminateInfo{-1, true, false, {}});
        else
          endTicket = notices_.Reserve();
      }
    } else if (threaded && heldSlot) {
      ++startsOwed_;
      startNext = true;
    }
  }
  if (!toMain) {
    DeliverTermination(ticket, std::move(info), threaded);
    if (runEnd) DeliverTermination(endTicket, TTerminateInfo{-1, true, false, {}}, threaded);
  }
  if (startNext) StartNext();
}

void TCustomDOdiduZER::DeliverTermination(uint64_t ticket, TTerminateInfo info, bool threaded) {
  auto call = [this, info = std::move(info)] {
    const TTerminateEvent handler = OnTerminate.Get();
    if (handler) Fire("OnTerminate", [&] { handler(*this, info); });
  };
  if (threaded)
    notices_.RunOnThread(ticket, std::move(call));
  else
    notices_.RunHere(ticket, call);
}

}  // namespace tavo

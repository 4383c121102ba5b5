// Tasks set up once the run has started: their sources opened off the thread
// that started the run, a few at a time, so that one that stalls holds up no
// other.
#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/files_at_once.h"
#include "engine/task_component.h"
#include "media/main_thread.h"

namespace tavo {

bool TCustomDOdiduZER::Prepare(TFFmpegTask& task, std::string& error) {
  bool ok = false;
  try {
    ok = task.preparation_(*this, task, error);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!ok && error.empty()) error = "the task could not be set up";
  if (ok) task.preparation_ = nullptr;
  return ok;
}

void TCustomDOdiduZER::PrepareTasks(uint64_t run) {
  struct TDone {
    std::atomic<int>& Count;
    ~TDone() { --Count; }
  } done{preparing_};
  for (;;) {
    int index = -1;
    {
      std::lock_guard lock(terminateLock_);
      if (run_ != run || stopping_) return;
      for (size_t i = 0; i < ready_.size() && index < 0; ++i)
        if (ready_[i] == kWaiting && states_[i] == TTaskState::Queued) index = int(i);
      if (index < 0) break;
      ready_[size_t(index)] = kPreparing;
      preparedSince_[size_t(index)] = std::chrono::steady_clock::now();
    }
    // The task is this thread's alone until it is marked ready: nothing
    // starts it before, and the list is not cleared while this runs.
    TFFmpegTask& task = tasks_.Item(index);
    std::string error;
    const bool ok = Prepare(task, error);
    const int cores = ok && automaticCores_ > 0 ? JobCores(JobSizeOf(task), automaticCores_) : 1;
    bool startNext = false, failed = false;
    {
      std::lock_guard lock(terminateLock_);
      ready_[size_t(index)] = ok ? kReady : kWaiting;
      taskCores_[size_t(index)] = cores;
      if (run_ != run || states_[size_t(index)] != TTaskState::Queued) continue;  // stopped meanwhile
      if (ok) {
        startNext = threadMode_ && working_;
      } else {
        // It never takes a slot: it ends here, and the run counts it done.
        --remaining_;
        states_[size_t(index)] = TTaskState::Claimed;
        failed = true;
      }
    }
    if (failed) {
      Log(llError, error);
      TaskEnded(index, &error, false);
    }
    if (startNext) StartNext();
  }
  // Nothing left to prepare here. Tasks that are ready may still wait for an
  // earlier one whose source is being opened: once that proves slow, they go.
  for (;;) {
    bool waiting = false;
    {
      std::lock_guard lock(terminateLock_);
      if (run_ != run || stopping_ || !working_ || allDone_ || !threadMode_) return;
      bool blocked = false;
      for (size_t i = size_t(std::max(nextTaskIndex_, 0)); i < states_.size(); ++i) {
        if (states_[i] != TTaskState::Queued) continue;
        if (ready_[i] != kReady) {
          blocked = true;
        } else if (blocked) {
          waiting = true;
          break;
        }
      }
    }
    if (!waiting) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    StartNext();
  }
}

bool TCustomDOdiduZER::SlowToOpen(size_t index) const {
  return ready_[index] == kPreparing && std::chrono::steady_clock::now() - preparedSince_[index] >= kSlowSource;
}

void TCustomDOdiduZER::StopPreparers() {
  {
    std::lock_guard lock(terminateLock_);
    for (size_t i = 0; i < ready_.size(); ++i)
      if (ready_[i] == kPreparing) tasks_.Item(int(i)).Stop(false);
    stopping_ = stopping_ || preparing_ > 0;
  }
  // A preparation may be waiting for the main thread (a question to the
  // user): served meanwhile, as every wait of the main thread for a worker.
  const bool mainThread = IsMainThread();
  while (preparing_ > 0) {
    if (mainThread) ProcessPendingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (std::thread& t : preparers_) t.join();
  preparers_.clear();
}

}  // namespace tavo

// Starting, stopping, pausing a job, and the end of its run.
#include <atomic>

#include "engine/ffmpeg.h"
#include "engine/frame_preparation.h"
#include "media/main_thread.h"

namespace tavo {

bool TCustomFFmpeg::HasError() const {
  std::lock_guard lock(runMutex_);
  return hasError_;
}

std::string TCustomFFmpeg::ErrorText() const {
  std::lock_guard lock(runMutex_);
  return errorText_;
}

// The message is logged before runMutex_ is taken, and a later failure replaces errorText_.
void TCustomFFmpeg::FailRun(const std::string& text) {
  Log(llQuiet, text);
  std::lock_guard lock(runMutex_);
  hasError_ = true;
  errorText_ = text;
}

void TCustomFFmpeg::SetPreviewFlags(int flags) {
  if (preparer_) preparer_->SetPreviewFlags(flags);
}

int TCustomFFmpeg::PreviewFlags() const { return preparer_ ? preparer_->PreviewFlags() : 0; }

// A job starts once: after a refused start, as after a run, terminated_ makes every later call
// return false. A start refused for missing files still sends OnTerminate.
bool TCustomFFmpeg::Start(bool threaded, TThreadPriority priority, bool suspended) {
  if (running_ || terminated_) return false;
  const char* missing = outputs_.empty()  ? "At least one output file must be specified"
                        : inputs_.empty() ? "At least one input file must be specified"
                                          : nullptr;
  if (missing) {
    CleanupRun();
    FailRun(missing);
    DeliverTermination();
    return false;
  }
  running_ = true;
  completed_ = false;  // a stop asked before the start still holds
  finishedFiles_.clear();
  keptParts_.clear();
  // Without a thread, the whole run happens on the caller's thread before Start returns.
  if (!threaded) {
    Run();
    return true;
  }
  paused_ = suspended;
  runDone_ = false;
  // Assigning to a std::thread that is still joinable would call std::terminate, so an earlier
  // worker is joined first.
  if (worker_.joinable()) worker_.join();
  worker_ = std::thread([this, priority] {
    ApplyThreadPriority(priority);
    Run();
    {
      std::lock_guard lock(runMutex_);
      // runDone_ is what a waiting Stop checks, and the wake lets the main thread test it again.
      runDone_ = true;
    }
    runChanged_.notify_all();
    WakeMainThreadWait();
  });
  return true;
}

void TCustomFFmpeg::Stop(bool wait) {
  {
    std::lock_guard lock(runMutex_);
    stopRequested_ = true;
    // Clearing the pause lets a worker held in PausePoint see the stop.
    paused_ = false;
  }
  runChanged_.notify_all();
  // A worker cannot join itself, so a stop asked from inside the run never waits.
  if (!wait || !worker_.joinable() || worker_.get_id() == std::this_thread::get_id()) return;
  // A handler of the job may block its worker on the main thread.
  WaitServingBlockedCalls([this] { return runDone_.load(); });
  worker_.join();
}

void TCustomFFmpeg::Terminate(bool wait) {
  if (running_) {
    Stop(wait);
    return;
  }
  if (terminated_) return;
  // The notice comes from a thread of its own, as for a threaded run; its
  // handler may block that thread on the main thread.
  std::atomic<bool> told{false};
  // told lives on this stack frame, and the thread is joined before the function returns.
  std::thread notice([this, &told] {
    DeliverTermination();
    told = true;
    WakeMainThreadWait();
  });
  WaitServingBlockedCalls([&told] { return told.load(); });
  notice.join();
}

void TCustomFFmpeg::Pause() {
  if (!worker_.joinable() || !running_) return;
  std::lock_guard lock(runMutex_);
  paused_ = true;
}

void TCustomFFmpeg::Resume() {
  {
    std::lock_guard lock(runMutex_);
    paused_ = false;
  }
  runChanged_.notify_all();
}

void TCustomFFmpeg::PausePoint() {
  if (!paused_) return;
  std::unique_lock lock(runMutex_);
  runChanged_.wait(lock, [this] { return !paused_ || stopRequested_; });
}

void TCustomFFmpeg::DeliverTermination() {
  running_ = false;
  terminated_ = true;
  WakeMainThreadWait();  // a stop may wait for this
  // running_ and terminated_ are set on every call, but OnTerminate fires only on the first.
  if (noticeGiven_.exchange(true)) return;
  if (OnTerminate) OnTerminate(*this);
}

void TCustomFFmpeg::Run() {
  completed_ = false;
  // Each step is guarded on its own, so a throw in Transcode still lets the codecs close, the run
  // clean up and the notice go out.
  const auto guarded = [this](auto&& step) {
    try {
      step();
    } catch (const std::exception& e) {
      FailRun(e.what());
    }
  };
  guarded([this] { Transcode(); });
  guarded([this] { CloseCodecs(); });
  guarded([this] { CleanupRun(); });
  guarded([this] { EndPassLogs(); });
  guarded([this] { DeliverTermination(); });
}

}  // namespace tavo

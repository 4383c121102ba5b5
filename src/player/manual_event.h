#pragma once
// A manual-reset event: stays set until reset; waits time out. Setting it
// also wakes a main thread waiting on it with WaitServingBlockedCalls.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "media/main_thread.h"

namespace tavo {

class TManualEvent {
 public:
  explicit TManualEvent(bool initiallySet = false) : set_(initiallySet) {}
  void Set() {
    {
      std::lock_guard lock(mutex_);
      set_ = true;
    }
    cond_.notify_all();
    WakeMainThreadWait();
  }
  void Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
  }
  bool IsSet() const {
    std::lock_guard lock(mutex_);
    return set_;
  }
  // True when the event is (or becomes) set within the time.
  bool WaitFor(int milliseconds) {
    std::unique_lock lock(mutex_);
    return cond_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return set_; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cond_;
  bool set_;
};

}  // namespace tavo

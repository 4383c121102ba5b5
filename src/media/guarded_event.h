#pragma once

#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

namespace tavo {

// An event handler that worker threads read while the application may assign
// it: assignment and reading are locked, and a call runs on a copy.
template <typename TEvent>
class TGuardedEvent {
 public:
  TGuardedEvent() = default;
  TGuardedEvent(const TGuardedEvent&) = delete;
  TGuardedEvent& operator=(const TGuardedEvent&) = delete;

  template <typename F>
    requires std::is_constructible_v<TEvent, F>
  TGuardedEvent& operator=(F&& handler) {
    TEvent next(std::forward<F>(handler));
    std::lock_guard lock(mutex_);
    fn_.swap(next);
    return *this;
  }
  explicit operator bool() const {
    std::lock_guard lock(mutex_);
    return bool(fn_);
  }
  TEvent Get() const {
    std::lock_guard lock(mutex_);
    return fn_;
  }

 private:
  mutable std::mutex mutex_;
  TEvent fn_;
};

}  // namespace tavo

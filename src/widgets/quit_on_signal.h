#pragma once
#include <signal.h>

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace tavo {

// SIGTERM, SIGINT and SIGHUP end the event loop in order (by default it is
// quit; a window may close itself instead), so that a run stops and removes
// its partial files, and the player closes the file and the sound device,
// before the program ends. The handler only writes the signal's number into a
// pipe that the event loop watches; a second signal ends the program at once.
class TQuitOnSignal {
 public:
  explicit TQuitOnSignal(std::function<void()> quit = {});
  ~TQuitOnSignal();
  TQuitOnSignal(const TQuitOnSignal&) = delete;
  TQuitOnSignal& operator=(const TQuitOnSignal&) = delete;
  int Signal() const { return signal_; }  // 0 when none came

 private:
  static constexpr int kSignals[3] = {SIGTERM, SIGINT, SIGHUP};
  static void OnSignal(int number);
  static inline volatile sig_atomic_t writeEnd_ = -1;
  int fds_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction previous_[3] {};
  int signal_ = 0;
};

}  // namespace tavo

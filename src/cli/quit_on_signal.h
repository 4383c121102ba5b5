#pragma once
#include <signal.h>

#include <QSocketNotifier>
#include <memory>

namespace tavo::cli {

// SIGTERM and SIGINT end the event loop, so that the player closes the file
// and the sound device before the program ends. The handler only writes the
// signal's number into a pipe that the event loop watches.
class TQuitOnSignal {
 public:
  TQuitOnSignal();
  ~TQuitOnSignal();
  TQuitOnSignal(const TQuitOnSignal&) = delete;
  TQuitOnSignal& operator=(const TQuitOnSignal&) = delete;
  int Signal() const { return signal_; }  // 0 when none came

 private:
  static constexpr int kSignals[2] = {SIGTERM, SIGINT};
  static void OnSignal(int number);
  static inline volatile sig_atomic_t writeEnd_ = -1;
  int fds_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction previous_[2] {};
  int signal_ = 0;
};

}  // namespace tavo::cli

#pragma once
// Ctrl+C, SIGTERM (what `timeout`, service managers and a desktop logging
// out send) and SIGHUP (a closed terminal) all ask a command to stop the same
// way: the run stops in order, its partial files and temporary copies go.
// A second signal of the same kind ends the process at once.
#include <signal.h>

#include <atomic>

namespace tavo::cli {

class TStopSignals {
 public:
  TStopSignals();   // installs the handlers; the flag starts clear
  ~TStopSignals();  // gives back the handlers found
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  static bool Asked() { return asked_.load(); }
  static const std::atomic<bool>& Flag() { return asked_; }
  static int Signal() { return signal_.load(); }  // the first one that came, 0 when none

 private:
  static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
  static void OnSignal(int number);
  static inline std::atomic<bool> asked_{false};
  static inline std::atomic<int> signal_{0};
  struct sigaction previous_[3] {};
};

}  // namespace tavo::cli

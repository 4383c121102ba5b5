#include "cli/stop_signals.h"

namespace tavo::cli {

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

TStopSignals::TStopSignals() {
  asked_ = false;
  signal_ = 0;
  struct sigaction action {};
  action.sa_handler = &TStopSignals::OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;  // a second one ends the process
  for (int i = 0; i < 3; ++i) {
    sigaction(kSignals[i], nullptr, &previous_[i]);
    // nohup's choice stands: the run goes on after the terminal closes.
    if (kSignals[i] == SIGHUP && previous_[i].sa_handler == SIG_IGN) continue;
    sigaction(kSignals[i], &action, nullptr);
  }
}

TStopSignals::~TStopSignals() {
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
}

void TStopSignals::OnSignal(int number) {
  int none = 0;
  signal_.compare_exchange_strong(none, number);
  asked_.store(true);
}

}  // namespace tavo::cli

/*
 * The constructor opens a non-blocking pipe, watches its read end with a socket notifier and
 * installs OnSignal for the three signals, saving their previous actions; the destructor restores
 * those actions before closing the pipe.
 */
#include "widgets/quit_on_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>

namespace tavo {

TQuitOnSignal::TQuitOnSignal(std::function<void()> quit) {
  // On failure no handler is installed and notifier_ stays null, so the destructor does nothing.
  if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("a signal will end the program without stopping it in order");
    return;
  }
  writeEnd_ = fds_[1];
  notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this, quit = std::move(quit)] {
    unsigned char number = 0;
    // The byte is the signal's number, kept for Signal().
    if (read(fds_[0], &number, 1) == 1) signal_ = number;
    if (quit)
      quit();
    else
      QApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = &TQuitOnSignal::OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;  // a second one ends the program at once
  for (int i = 0; i < 3; ++i) {
    sigaction(kSignals[i], nullptr, &previous_[i]);
    // nohup's choice stands: the program goes on after the terminal closes.
    if (kSignals[i] == SIGHUP && previous_[i].sa_handler == SIG_IGN) continue;
    sigaction(kSignals[i], &action, nullptr);
  }
}

TQuitOnSignal::~TQuitOnSignal() {
  if (!notifier_) return;
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  // Old actions are restored and writeEnd_ cleared before the descriptors close, so OnSignal is
  // not left writing to a closed pipe.
  writeEnd_ = -1;
  notifier_.reset();
  close(fds_[0]);
  close(fds_[1]);
}

void TQuitOnSignal::OnSignal(int number) {
  const unsigned char byte = static_cast<unsigned char>(number);
  if (writeEnd_ >= 0) [[maybe_unused]] ssize_t n = write(writeEnd_, &byte, 1);
}

}  // namespace tavo

#pragma once
// Termination notices reach their handler in the order they were issued, each
// on a short-lived thread of its own or on the issuing thread, so that a run's
// end is never reported before the ends of its tasks.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tavo {

class TNoticeLine {
 public:
  TNoticeLine() = default;
  ~TNoticeLine();  // waits for every notice issued
  TNoticeLine(const TNoticeLine&) = delete;
  TNoticeLine& operator=(const TNoticeLine&) = delete;

  // The next place in line. Take it under the lock that orders the events the
  // notices describe, then hand it to exactly one of the Run calls.
  uint64_t Reserve();
  // Starts a thread that runs call at its turn; the caller does not wait.
  void RunOnThread(uint64_t ticket, std::function<void()> call);
  // Runs call on this thread at its turn.
  void RunHere(uint64_t ticket, const std::function<void()>& call);
  // Returns once every notice issued so far has run and its thread ended. On
  // the main thread, calls other threads are blocked on are served meanwhile.
  void WaitAll();

 private:
  void WaitTurn(uint64_t ticket);
  void Served();

  std::atomic<uint64_t> issued_{0};
  std::atomic<uint64_t> served_{0};
  std::mutex mutex_;  // guards the threads
  std::vector<std::pair<uint64_t, std::thread>> threads_;
};

}  // namespace tavo

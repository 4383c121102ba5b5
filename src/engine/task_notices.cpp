#include "engine/task_notices.h"

#include <system_error>

#include "media/main_thread.h"

namespace tavo {

TNoticeLine::~TNoticeLine() { WaitAll(); }

uint64_t TNoticeLine::Reserve() { return issued_++; }

// A handler ahead may block its thread on the main thread: a wait there
// serves it.
void TNoticeLine::WaitTurn(uint64_t ticket) {
  WaitServingBlockedCalls([this, ticket] { return served_.load() == ticket; });
}

void TNoticeLine::Served() {
  ++served_;
  WakeMainThreadWait();
}

void TNoticeLine::RunHere(uint64_t ticket, const std::function<void()>& call) {
  WaitTurn(ticket);
  struct TServe {
    TNoticeLine& line;
    ~TServe() { line.Served(); }
  } serve{*this};
  call();
}

void TNoticeLine::RunOnThread(uint64_t ticket, std::function<void()> call) {
  std::vector<std::thread> finished;
  {
    std::lock_guard lock(mutex_);
    // Threads whose notice has run are ending: collect them as we go.
    for (auto it = threads_.begin(); it != threads_.end();) {
      if (it->first < served_.load()) {
        finished.push_back(std::move(it->second));
        it = threads_.erase(it);
      } else {
        ++it;
      }
    }
    try {
      threads_.emplace_back(ticket, std::thread([this, ticket, call] { RunHere(ticket, call); }));
      call = nullptr;
    } catch (const std::system_error&) {
      // No thread to be had: the notice still has to run, or the line stalls.
    }
  }
  for (auto& t : finished) t.join();
  if (call) RunHere(ticket, call);
}

void TNoticeLine::WaitAll() {
  WaitServingBlockedCalls([this] { return served_.load() == issued_.load(); });
  std::vector<std::pair<uint64_t, std::thread>> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& t : threads) t.second.join();
}

}  // namespace tavo

#include "engine/task_notices.h"

#include <chrono>
#include <system_error>

#include "media/main_thread.h"

namespace tavo {

TNoticeLine::~TNoticeLine() { WaitAll(); }

uint64_t TNoticeLine::Reserve() {
  std::lock_guard lock(mutex_);
  return issued_++;
}

void TNoticeLine::WaitTurn(uint64_t ticket) {
  // A notice ahead may be waiting for the main thread: when this is the main
  // thread, keep serving it.
  const bool mainThread = IsMainThread();
  std::unique_lock lock(mutex_);
  const auto myTurn = [&] { return served_ == ticket; };
  if (!mainThread) {
    changed_.wait(lock, myTurn);
    return;
  }
  while (!changed_.wait_for(lock, std::chrono::milliseconds(10), myTurn)) {
    lock.unlock();
    ProcessPendingMessages();
    lock.lock();
  }
}

void TNoticeLine::Served() {
  {
    std::lock_guard lock(mutex_);
    ++served_;
  }
  changed_.notify_all();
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
      if (it->first < served_) {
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
  const bool mainThread = IsMainThread();
  std::vector<std::pair<uint64_t, std::thread>> threads;
  {
    std::unique_lock lock(mutex_);
    const auto allServed = [this] { return served_ == issued_; };
    while (!changed_.wait_for(lock, std::chrono::milliseconds(10), allServed)) {
      if (!mainThread) continue;
      lock.unlock();
      ProcessPendingMessages();
      lock.lock();
    }
    threads.swap(threads_);
  }
  for (auto& t : threads) t.second.join();
}

}  // namespace tavo

#include "media/main_thread.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace tavo {
namespace {

// A call a worker waits for: it lives on the worker's stack.
struct TBlockedCall {
  const std::function<void()>* Fn;
  bool Done = false;
  std::exception_ptr Error;
};

// One queued call: a blocked one, or a posted one the queue owns.
struct TQueued {
  TBlockedCall* Blocked = nullptr;
  std::function<void()> Posted;
};

struct TMainQueue {
  std::mutex Mutex;
  std::condition_variable Finished;  // a blocked call has run
  std::condition_variable Changed;   // a blocked call came, or a wait may be over
  std::deque<TQueued> Calls;
  bool WakePending = false;  // the loop has been woken and not drained since
  TMainThreadDispatcher Dispatcher;
  std::thread::id MainThread = std::this_thread::get_id();
};

TMainQueue& Queue() {
  static TMainQueue queue;
  return queue;
}

// Captured during static initialisation, which runs on the program's first thread.
[[maybe_unused]] const bool kMainThreadCaptured = (Queue(), true);

// Queues a call and wakes the loop when it is not woken already.
void Enqueue(TQueued call) {
  TMainQueue& q = Queue();
  std::function<void()> wake;
  {
    std::lock_guard lock(q.Mutex);
    const bool blocked = call.Blocked != nullptr;
    q.Calls.push_back(std::move(call));
    if (!q.WakePending) {
      q.WakePending = true;
      wake = q.Dispatcher.Wake;
    }
    if (blocked) q.Changed.notify_all();
  }
  if (wake) wake();
}

void RunBlocked(TBlockedCall* call) {
  TMainQueue& q = Queue();
  std::exception_ptr error;
  try {
    (*call->Fn)();
  } catch (...) {
    error = std::current_exception();
  }
  {
    std::lock_guard lock(q.Mutex);
    call->Error = std::move(error);  // the caller alone holds it from here on
    call->Done = true;
  }
  q.Finished.notify_all();
}

// Told on stderr: the logger's own handler runs through here, so an error
// logged through it could come back for ever.
void RunPosted(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error in a call on the main thread: %s\n", e.what());
  } catch (...) {
    std::fputs("Error in a call on the main thread: unknown exception\n", stderr);
  }
}

}  // namespace

void SetMainThreadDispatcher(TMainThreadDispatcher dispatcher) {
  std::lock_guard lock(Queue().Mutex);
  Queue().Dispatcher = std::move(dispatcher);
  Queue().WakePending = false;  // the new loop has not been woken for what waits
}

void SetMainThread() {
  std::lock_guard lock(Queue().Mutex);
  Queue().MainThread = std::this_thread::get_id();
}

bool IsMainThread() {
  std::lock_guard lock(Queue().Mutex);
  return Queue().MainThread == std::this_thread::get_id();
}

void RunInMainThread(const std::function<void()>& fn) {
  if (IsMainThread()) {
    fn();
    return;
  }
  TMainQueue& q = Queue();
  TBlockedCall call{&fn, false, nullptr};
  Enqueue(TQueued{&call, nullptr});
  std::unique_lock lock(q.Mutex);
  q.Finished.wait(lock, [&] { return call.Done; });
  if (call.Error) std::rethrow_exception(call.Error);
}

void PostToMainThread(std::function<void()> fn) {
  if (fn) Enqueue(TQueued{nullptr, std::move(fn)});
}

void RunQueuedCalls() {
  TMainQueue& q = Queue();
  {
    std::lock_guard lock(q.Mutex);
    q.WakePending = false;  // what is queued from here on wakes the loop again
  }
  for (;;) {
    TQueued call;
    {
      std::lock_guard lock(q.Mutex);
      if (q.Calls.empty()) return;
      call = std::move(q.Calls.front());
      q.Calls.pop_front();
    }
    if (call.Blocked)
      RunBlocked(call.Blocked);
    else
      RunPosted(call.Posted);
  }
}

void ProcessPendingMessages() {
  std::function<void()> pump;
  {
    std::lock_guard lock(Queue().Mutex);
    pump = Queue().Dispatcher.Pump;
  }
  if (pump) pump();
  RunQueuedCalls();
}

namespace {

bool WaitServing(const std::function<bool()>& done, const std::chrono::steady_clock::time_point* deadline) {
  TMainQueue& q = Queue();
  std::unique_lock lock(q.Mutex);
  const bool mainThread = q.MainThread == std::this_thread::get_id();
  const auto firstBlocked = [&] {
    if (!mainThread) return q.Calls.end();
    for (auto it = q.Calls.begin(); it != q.Calls.end(); ++it)
      if (it->Blocked) return it;
    return q.Calls.end();
  };
  for (;;) {
    if (done()) return true;
    auto it = firstBlocked();
    if (it == q.Calls.end()) {
      if (!deadline) {
        q.Changed.wait(lock);
      } else if (q.Changed.wait_until(lock, *deadline) == std::cv_status::timeout) {
        return done();
      }
      continue;
    }
    TBlockedCall* call = it->Blocked;
    q.Calls.erase(it);
    lock.unlock();
    RunBlocked(call);
    lock.lock();
  }
}

}  // namespace

void WaitServingBlockedCalls(const std::function<bool()>& done) { WaitServing(done, nullptr); }

bool WaitServingBlockedCalls(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  return WaitServing(done, &deadline);
}

void WakeMainThreadWait() {
  TMainQueue& q = Queue();
  std::lock_guard lock(q.Mutex);
  q.Changed.notify_all();
}

}  // namespace tavo

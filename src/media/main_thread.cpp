#include "media/main_thread.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace tavo {
namespace {

struct TQueuedCall {
  const std::function<void()>* Fn;
  bool Done = false;
  std::exception_ptr Error;
};

struct TMainQueue {
  std::mutex Mutex;
  std::condition_variable Finished;
  std::deque<TQueuedCall*> Calls;
  TMainThreadDispatcher Dispatcher;
  std::thread::id MainThread = std::this_thread::get_id();
};

TMainQueue& Queue() {
  static TMainQueue queue;
  return queue;
}

// Captured during static initialisation, which runs on the program's first thread.
[[maybe_unused]] const bool kMainThreadCaptured = (Queue(), true);

}  // namespace

void SetMainThreadDispatcher(TMainThreadDispatcher dispatcher) {
  std::lock_guard lock(Queue().Mutex);
  Queue().Dispatcher = std::move(dispatcher);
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
  TQueuedCall call{&fn, false, nullptr};
  std::function<void()> wake;
  {
    std::lock_guard lock(q.Mutex);
    q.Calls.push_back(&call);
    wake = q.Dispatcher.Wake;
  }
  if (wake) wake();
  std::unique_lock lock(q.Mutex);
  q.Finished.wait(lock, [&] { return call.Done; });
  if (call.Error) std::rethrow_exception(call.Error);
}

void ProcessPendingMessages() {
  TMainQueue& q = Queue();
  std::function<void()> pump;
  {
    std::lock_guard lock(q.Mutex);
    pump = q.Dispatcher.Pump;
  }
  if (pump) pump();
  for (;;) {
    TQueuedCall* call;
    {
      std::lock_guard lock(q.Mutex);
      if (q.Calls.empty()) return;
      call = q.Calls.front();
      q.Calls.pop_front();
    }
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
}

}  // namespace tavo

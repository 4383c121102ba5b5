#pragma once
// Calls carried onto the main (user-interface) thread. Workers post what the
// windows should hear about and go on (PostToMainThread); a worker that needs
// a result from the main thread queues a call and blocks until it has run
// (RunInMainThread). The main thread runs queued calls, in the order they
// came, whenever it drains them.
#include <chrono>
#include <functional>

namespace tavo {

// How the queue meets the program's event loop: Wake is called (on any thread)
// after a call was queued, so that the loop drains the queue soon; Pump runs
// inside ProcessPendingMessages to let the loop handle its own events too.
// The GUI installs Qt's; headless code and tests drain the queue themselves.
struct TMainThreadDispatcher {
  std::function<void()> Wake;
  std::function<void()> Pump;
};
void SetMainThreadDispatcher(TMainThreadDispatcher dispatcher);

// The main thread is the one that started the program unless set otherwise.
void SetMainThread();
bool IsMainThread();

// Runs fn on the main thread and returns when it has run. On the main thread fn
// is called directly. An exception thrown by fn reaches the caller.
void RunInMainThread(const std::function<void()>& fn);

// Queues fn for the main thread and returns at once, on any thread (on the
// main thread too: fn runs at the next drain, never inside the caller). An
// exception thrown by fn is told on stderr.
void PostToMainThread(std::function<void()> fn);

// Runs every queued call, in order, without the dispatcher's pump: what the
// event loop calls when woken. Main thread only.
void RunQueuedCalls();

// The dispatcher's pump, then every queued call. Main thread only.
void ProcessPendingMessages();

// Main thread: returns once done() holds. Meanwhile it runs only the calls
// other threads are blocked on (RunInMainThread), never posted calls or
// window events, so nothing re-enters the caller. done() is asked again
// whenever WakeMainThreadWait() is called, so whoever makes it true calls
// that afterwards; it is asked under the queue's lock and must take no lock
// that is held around a call into this file. On other threads it only waits.
void WaitServingBlockedCalls(const std::function<bool()>& done);
// The same, giving up after the timeout; whether done() holds.
bool WaitServingBlockedCalls(const std::function<bool()>& done, std::chrono::milliseconds timeout);
void WakeMainThreadWait();

}  // namespace tavo

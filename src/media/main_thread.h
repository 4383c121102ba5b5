#pragma once
// Calls carried onto the main (user-interface) thread. A worker that needs the
// main thread queues a call and blocks until it has run; the main thread runs
// queued calls whenever it drains them, including while it waits for a worker.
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

// Runs every queued call (and the dispatcher's pump). Main thread only.
void ProcessPendingMessages();

}  // namespace tavo

#pragma once
// Delivers the position and state reports of one open file to the
// application on a thread of its own, through the main thread when asked. A
// handler may stop the player or open the next file (a playlist): the reports
// still due are then delivered right there, on the handler's own thread, and
// the delivery thread ends once that handler has returned.
#include <functional>
#include <memory>
#include <thread>

#include "player/event_ring.h"

namespace tavo {

class TEventDelivery {
 public:
  // handle calls the application's handler for an entry (errors contained);
  // onMainThread tells whether the call goes through the main thread.
  TEventDelivery(std::function<void(const TEventEntry&)> handle, std::function<bool()> onMainThread);
  // A delivery still inside a handler up the caller's stack is left to end by
  // itself; any other is waited for.
  ~TEventDelivery();
  TEventDelivery(const TEventDelivery&) = delete;
  TEventDelivery& operator=(const TEventDelivery&) = delete;

  // Starts the thread; false when the system has none to give.
  bool Start();
  void Post(const TEventEntry& entry);
  // Delivers the reports up to the last (psStop, or the end-of-thread entry)
  // and ends the thread, running main-thread calls meanwhile. Called from one
  // of this delivery's handlers it delivers them here and returns at once.
  void Finish();
  // The thread has ended and is joined (or never ran); false while it is
  // still inside a handler.
  bool Reap();

 private:
  struct TShared;
  static void Run(const std::shared_ptr<TShared>& shared);
  static void Deliver(TShared& shared, const TEventEntry& entry);

  std::shared_ptr<TShared> shared_;  // also held by the thread
  std::thread thread_;
};

}  // namespace tavo

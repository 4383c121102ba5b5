#pragma once
// Delivers the position and state reports of one open file to the
// application: posted to the main thread when asked (the player's threads
// never wait for it), otherwise on a thread of its own. A handler may stop
// the player or open the next file (a playlist): the reports still due are
// then delivered right there, on the handler's own thread.
#include <functional>
#include <memory>
#include <thread>

#include "player/event_ring.h"

namespace tavo {

class TEventDelivery {
 public:
  // handle calls the application's handler for an entry (errors contained);
  // onMainThread: delivered on the main thread, for the whole file.
  TEventDelivery(std::function<void(const TEventEntry&)> handle, bool onMainThread);
  // A delivery thread still inside a handler up the caller's stack is left to
  // end by itself; any other is waited for.
  ~TEventDelivery();
  TEventDelivery(const TEventDelivery&) = delete;
  TEventDelivery& operator=(const TEventDelivery&) = delete;

  // Starts the delivery thread when there is one; false when the system has
  // none to give.
  bool Start();
  void Post(const TEventEntry& entry);
  // Delivers the reports up to the last (psStop, or the end-of-thread entry):
  // on the main thread there and then, or by waiting for the delivery
  // thread. Called from one of this delivery's handlers it delivers them
  // there and returns at once.
  void Finish();
  // The delivery thread has ended and is joined (or never ran); false while
  // it is still inside a handler.
  bool Reap();

 private:
  struct TShared;
  static void Run(const std::shared_ptr<TShared>& shared);
  static void Deliver(TShared& shared, const TEventEntry& entry);
  // Delivers what is due up to the last report, on the calling thread.
  static void DeliverDue(TShared& shared);

  std::shared_ptr<TShared> shared_;  // also held by the thread and posted calls
  std::thread thread_;
};

}  // namespace tavo

#include "player/event_delivery.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <vector>

#include "media/main_thread.h"

namespace tavo {

struct TEventDelivery::TShared {
  std::function<void(const TEventEntry&)> Handle;
  bool OnMainThread = false;
  TEventRing Ring;
  std::atomic<bool> Closed{false};  // nothing more is delivered
  TManualEvent Done{false};         // the delivery thread has ended
  std::mutex PostMutex;             // guards DeliveryPosted
  bool DeliveryPosted = false;      // main thread: a delivery is on its way
};

namespace {

// The deliveries whose handler runs on this thread, innermost last.
thread_local std::vector<const void*> tHandling;

bool Handling(const void* delivery) {
  return std::find(tHandling.begin(), tHandling.end(), delivery) != tHandling.end();
}

// Marks a delivery as handling on this thread while a handler runs.
class THandlingMark {
 public:
  explicit THandlingMark(const void* delivery) { tHandling.push_back(delivery); }
  ~THandlingMark() { tHandling.pop_back(); }
  THandlingMark(const THandlingMark&) = delete;
  THandlingMark& operator=(const THandlingMark&) = delete;
};

// Waits for the thread's end; a handler on it may be blocked on the main
// thread, which a wait there serves.
void WaitDone(TManualEvent& done) {
  WaitServingBlockedCalls([&done] { return done.IsSet(); });
}

bool Last(const TEventEntry& entry) {
  return entry.Kind == ekEndThread || (entry.Kind == ekState && entry.State == psStop);
}

}  // namespace

TEventDelivery::TEventDelivery(std::function<void(const TEventEntry&)> handle, bool onMainThread)
    : shared_(std::make_shared<TShared>()) {
  shared_->Handle = std::move(handle);
  shared_->OnMainThread = onMainThread;
}

TEventDelivery::~TEventDelivery() {
  shared_->Closed = true;
  if (!thread_.joinable()) return;
  shared_->Ring.Available().Set();
  if (Handling(shared_.get()) || thread_.get_id() == std::this_thread::get_id()) {
    // Destroyed by its own handler: the thread holds what it needs and ends
    // when the handler returns.
    thread_.detach();
    return;
  }
  WaitDone(shared_->Done);
  thread_.join();
}

bool TEventDelivery::Start() {
  if (shared_->OnMainThread) return true;  // posted, no thread
  try {
    thread_ = std::thread(&TEventDelivery::Run, shared_);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void TEventDelivery::Post(const TEventEntry& entry) {
  shared_->Ring.Post(entry);
  if (!shared_->OnMainThread) return;  // the thread is woken by the ring
  {
    std::lock_guard lock(shared_->PostMutex);
    if (shared_->DeliveryPosted) return;
    shared_->DeliveryPosted = true;
  }
  // A burst of positions waiting for the main thread keeps only the newest.
  PostToMainThread([shared = shared_] {
    {
      std::lock_guard lock(shared->PostMutex);
      shared->DeliveryPosted = false;
    }
    DeliverDue(*shared);
  });
}

void TEventDelivery::Deliver(TShared& shared, const TEventEntry& entry) {
  if (entry.Kind == ekEndThread) return;
  THandlingMark mark(&shared);
  shared.Handle(entry);
}

void TEventDelivery::DeliverDue(TShared& shared) {
  while (!shared.Closed.load()) {
    const TEventEntry entry = shared.Ring.Fetch();
    if (entry.Kind == ekNone) return;
    if (Last(entry)) shared.Closed = true;
    Deliver(shared, entry);
  }
}

void TEventDelivery::Run(const std::shared_ptr<TShared>& shared) {
  while (!shared->Closed.load()) {
    const TEventEntry entry = shared->Ring.Fetch();
    if (entry.Kind == ekNone) {
      shared->Ring.Available().WaitFor(100);
      continue;
    }
    Deliver(*shared, entry);
    if (Last(entry)) break;
  }
  shared->Done.Set();
}

void TEventDelivery::Finish() {
  if (shared_->OnMainThread) {
    // What is due goes out now, on the main thread, before the file's end is
    // taken as told.
    if (IsMainThread())
      DeliverDue(*shared_);
    else
      RunInMainThread([this] { DeliverDue(*shared_); });
    return;
  }
  if (!thread_.joinable()) return;
  if (Handling(shared_.get())) {
    // The thread waits for the handler that called us: what is still due is
    // delivered here, after which the thread only ends.
    shared_->Closed = true;
    for (TEventEntry entry = shared_->Ring.Fetch(); entry.Kind != ekNone; entry = shared_->Ring.Fetch()) {
      Deliver(*shared_, entry);
      if (Last(entry)) break;
    }
    return;
  }
  WaitDone(shared_->Done);
  thread_.join();
}

bool TEventDelivery::Reap() {
  if (!thread_.joinable()) return true;
  if (!shared_->Done.IsSet() || thread_.get_id() == std::this_thread::get_id()) return false;
  thread_.join();
  return true;
}

}  // namespace tavo

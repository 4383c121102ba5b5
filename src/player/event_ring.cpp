/*
 * Pending reports in a ten-slot ring under one mutex; Available stays set while any are pending.
 */
#include "player/event_ring.h"

namespace tavo {

void TEventRing::Post(const TEventEntry& entry) {
  std::lock_guard lock(mutex_);
  const bool empty = read_ == write_;
  // A report of the newest one's kind overwrites it; otherwise a new slot is taken, dropping the
  // oldest when full.
  if (empty || slots_[(write_ + kSlots - 1) % kSlots].Kind != entry.Kind) {
    write_ = (write_ + 1) % kSlots;
    if (write_ == read_) read_ = (read_ + 1) % kSlots;
  }
  slots_[(write_ + kSlots - 1) % kSlots] = entry;
  available_.Set();
}

TEventEntry TEventRing::Fetch() {
  std::lock_guard lock(mutex_);
  if (read_ == write_) return {};
  TEventEntry entry = slots_[read_];
  read_ = (read_ + 1) % kSlots;
  if (read_ == write_) available_.Reset();
  return entry;
}

void TEventRing::Clear() {
  std::lock_guard lock(mutex_);
  read_ = write_ = 0;
  available_.Reset();
}

}  // namespace tavo

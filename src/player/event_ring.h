#pragma once
// Position and state reports waiting for the event thread. A burst of reports
// of one kind keeps only the newest; a change of kind keeps both. At most 9
// are pending: the oldest gives way.
#include <cstdint>
#include <mutex>

#include "player/manual_event.h"
#include "player/player.h"

namespace tavo {

enum TEventKind { ekNone = 0, ekPosition = 1, ekState = 2, ekEndThread = 3 };

struct TEventEntry {
  TEventKind Kind = ekNone;
  TPlayState State = psPlay;
  int64_t PTS = 0;
};

class TEventRing {
 public:
  static constexpr int kSlots = 10;
  void Post(const TEventEntry& entry);
  // Kind ekNone when nothing is pending.
  TEventEntry Fetch();
  void Clear();
  TManualEvent& Available() { return available_; }

 private:
  std::mutex mutex_;
  TEventEntry slots_[kSlots];
  int read_ = 0;
  int write_ = 0;  // behind the newest entry
  TManualEvent available_{false};
};

}  // namespace tavo

#pragma once
// Priorities of worker threads, as nice levels of the calling thread.

namespace tavo {

// In rising order of priority.
enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal };

// Applies the priority to the calling thread (tpIdle: SCHED_IDLE). Lowering
// always works; raising may be refused by the system and is then left alone.
void ApplyThreadPriority(TThreadPriority priority);

}  // namespace tavo

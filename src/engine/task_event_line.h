#pragma once
// A conversion's events on their way to the main thread. A worker puts a copy
// and goes on at once; the main thread takes them one at a time in the order
// they were put. Progress and the preview picture are latest-wins per task:
// a newer one replaces the one still waiting, in its place in line, so a slow
// window sees fewer of them but never an older one after a newer one. Ends
// are all kept, each after everything its task put before it.
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/task_component.h"

namespace tavo {

struct TTaskEvent {
  enum TKind { tkProgress, tkPreview, tkTerminate };
  TKind Kind = tkProgress;
  TProgressInfo Progress;                // tkProgress
  TPreviewInfo Preview;                  // tkPreview: its Bitmap is Picture
  std::unique_ptr<FrameBitmap> Picture;  // tkPreview: a copy of the sender's
  TTerminateInfo Terminate;              // tkTerminate
};

class TTaskEventLine {
 public:
  // deliver runs on the main thread, once per event, until Close.
  explicit TTaskEventLine(std::function<void(TTaskEvent&)> deliver);
  ~TTaskEventLine();  // closes
  TTaskEventLine(const TTaskEventLine&) = delete;
  TTaskEventLine& operator=(const TTaskEventLine&) = delete;

  // Any thread, the main thread too: the main thread is asked to deliver
  // them, never from inside these calls.
  void PutProgress(const TProgressInfo& info);
  void PutPreview(const TPreviewInfo& info, const FrameBitmap& picture);
  void PutTerminate(const TTerminateInfo& info);

  // Main thread: delivers what waits, one event at a time (a handler that
  // runs a nested event loop delivers the next ones there, still in order).
  void Deliver();
  // Drops what waits; nothing is delivered after this returns.
  void Close();

 private:
  struct TState;
  void Posted();
  std::shared_ptr<TState> state_;  // also held by the posted deliveries
};

}  // namespace tavo

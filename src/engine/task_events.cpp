// The task callbacks turned into the component's events.
#include <thread>

#include "engine/task_component.h"
#include "engine/task_event_line.h"
#include "media/main_thread.h"

namespace tavo {
namespace {

int RunIndex(const TCustomFFmpeg& task) { return static_cast<const TFFmpegTask&>(task).RunIndex(); }

// The libraries' no-value mark is -1 in the records.
int64_t RecordTime(int64_t us) { return us == kNoTime ? -1 : us; }

// The component whose handler runs on this thread and holds up its worker.
thread_local const TCustomDOdiduZER* tInsideHandler = nullptr;

// Marks the calling thread as inside one of the component's handlers until
// the scope ends.
class THandlerScope {
 public:
  explicit THandlerScope(const TCustomDOdiduZER* component) : previous_(tInsideHandler) {
    tInsideHandler = component;
  }
  ~THandlerScope() { tInsideHandler = previous_; }
  THandlerScope(const THandlerScope&) = delete;
  THandlerScope& operator=(const THandlerScope&) = delete;

 private:
  const TCustomDOdiduZER* previous_;
};

}  // namespace

bool TCustomDOdiduZER::InsideEventHandler() const { return tInsideHandler == this; }

void TCustomDOdiduZER::Fire(const char* event, const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    // A handler's error is not the conversion's: the task goes on.
    Log(llError, std::string("Error occurs ") + event + ": " + e.what());
  } catch (...) {
    Log(llError, std::string("Error occurs ") + event + ": unknown exception");
  }
}

// On the main thread, one event of the line at a time.
void TCustomDOdiduZER::DeliverEvent(TTaskEvent& event) {
  switch (event.Kind) {
    case TTaskEvent::tkProgress:
      if (const TProgressEvent handler = OnProgress.Get())
        Fire("OnProgress", [&] { handler(*this, &event.Progress); });
      break;
    case TTaskEvent::tkPreview:
      if (const TPreviewBitmapEvent handler = OnPreviewBitmap.Get())
        Fire("OnPreviewBitmap", [&] { handler(*this, event.Preview); });
      break;
    case TTaskEvent::tkTerminate:
      if (const TTerminateEvent handler = OnTerminate.Get())
        Fire("OnTerminate", [&] { handler(*this, event.Terminate); });
      break;
  }
}

void TCustomDOdiduZER::DoProgress(TCustomFFmpeg& task, int fileIndex, int frameNumber, int fps, float quality,
                                  float bitRate, int64_t totalSize, int64_t currentDuration, int64_t totalDuration) {
  const TProgressEvent handler = OnProgress.Get();
  if (!handler) return;
  const TProgressInfo info{RunIndex(task), fileIndex, frameNumber,     fps,          quality,
                           bitRate,        totalSize, currentDuration, totalDuration};
  if (TriggerEventInMainThread()) {
    events_->PutProgress(info);  // a copy: the worker goes on at once
    return;
  }
  std::lock_guard lock(progressLock_);
  progressInfo_ = info;
  THandlerScope scope(this);
  Fire("OnProgress", [&] { handler(*this, &progressInfo_); });
}

void TCustomDOdiduZER::DoPreviewBitmap(TCustomFFmpeg& task, FrameBitmap& bitmap, int64_t pts, int frameNumber) {
  const TPreviewBitmapEvent handler = OnPreviewBitmap.Get();
  if (!handler) return;
  const TPreviewInfo info{RunIndex(task), &bitmap, frameNumber, RecordTime(pts)};
  if (TriggerEventInMainThread()) {
    events_->PutPreview(info, bitmap);  // the picture is copied: the task reuses its bitmap
    return;
  }
  std::lock_guard lock(previewLock_);
  previewInfo_ = info;
  THandlerScope scope(this);
  Fire("OnPreviewBitmap", [&] { handler(*this, previewInfo_); });
}

void TCustomDOdiduZER::DoCustomHook(TCustomFFmpeg& task, FrameBitmap& bitmap, bool& stopHook, bool& update,
                                    int64_t pts, int frameNumber) {
  const TCustomHookEvent handler = OnCustomHook.Get();
  if (!handler) {
    update = false;  // nobody drew: the picture stays exactly as decoded
    return;
  }
  // Always on the task's own thread, with a record of this call's own: tasks
  // running side by side decorate at the same time. The engine holds the
  // bitmap's lock around this call, and an error raised here reaches the
  // engine's log.
  THookInfo info{RunIndex(task), &bitmap, frameNumber, RecordTime(pts), update, stopHook};
  {
    THandlerScope scope(this);
    handler(*this, &info);
  }
  update = info.Update;
  stopHook = info.StopHook;
}

}  // namespace tavo

// The task callbacks turned into the component's events.
#include <thread>

#include "engine/task_component.h"
#include "media/main_thread.h"

namespace tavo {
namespace {

int RunIndex(const TCustomFFmpeg& task) { return static_cast<const TFFmpegTask&>(task).RunIndex(); }

// The libraries' no-value mark is -1 in the records.
int64_t RecordTime(int64_t us) { return us == kNoTime ? -1 : us; }

// Names the calling thread as the one inside a handler until the scope ends.
class THandlerScope {
 public:
  explicit THandlerScope(std::atomic<std::thread::id>* slot) : slot_(slot) {
    if (slot_) *slot_ = std::this_thread::get_id();
  }
  ~THandlerScope() {
    if (slot_) *slot_ = std::thread::id();
  }
  THandlerScope(const THandlerScope&) = delete;
  THandlerScope& operator=(const THandlerScope&) = delete;

 private:
  std::atomic<std::thread::id>* slot_;
};

}  // namespace

void TCustomDOdiduZER::Fire(const char* event, const std::function<void()>& call,
                            std::atomic<std::thread::id>* handlerThread) {
  const auto run = [&] {
    THandlerScope scope(handlerThread);
    call();
  };
  try {
    if (TriggerEventInMainThread())
      RunInMainThread(run);
    else
      run();
  } catch (const std::exception& e) {
    // A handler's error is not the conversion's: the task goes on.
    Log(llError, std::string("Error occurs ") + event + ": " + e.what());
  } catch (...) {
    Log(llError, std::string("Error occurs ") + event + ": unknown exception");
  }
}

void TCustomDOdiduZER::DoProgress(TCustomFFmpeg& task, int fileIndex, int frameNumber, int fps, float quality,
                                  float bitRate, int64_t totalSize, int64_t currentDuration, int64_t totalDuration) {
  const TProgressEvent handler = OnProgress.Get();
  if (!handler) return;
  std::lock_guard lock(progressLock_);
  progressInfo_ = {RunIndex(task), fileIndex, frameNumber, fps, quality, bitRate,
                   totalSize,      currentDuration, totalDuration};
  Fire("OnProgress", [&] { handler(*this, &progressInfo_); }, &progressThread_);
}

void TCustomDOdiduZER::DoPreviewBitmap(TCustomFFmpeg& task, FrameBitmap& bitmap, int64_t pts, int frameNumber) {
  const TPreviewBitmapEvent handler = OnPreviewBitmap.Get();
  if (!handler) return;
  std::lock_guard lock(previewLock_);
  previewInfo_ = {RunIndex(task), &bitmap, frameNumber, RecordTime(pts)};
  const TPreviewInfo info = previewInfo_;
  Fire("OnPreviewBitmap", [&] { handler(*this, info); }, &previewThread_);
}

void TCustomDOdiduZER::DoCustomHook(TCustomFFmpeg& task, FrameBitmap& bitmap, bool& stopHook, bool& update,
                                    int64_t pts, int frameNumber) {
  const TCustomHookEvent handler = OnCustomHook.Get();
  if (!handler) {
    update = false;  // nobody drew: the picture stays exactly as decoded
    return;
  }
  // Always on the task's own thread; the engine holds the bitmap's lock
  // around this call, and an error raised here reaches the engine's log.
  std::lock_guard lock(hookLock_);
  hookInfo_ = {RunIndex(task), &bitmap, frameNumber, RecordTime(pts), update, stopHook};
  {
    THandlerScope scope(&hookThread_);
    handler(*this, &hookInfo_);
  }
  update = hookInfo_.Update;
  stopHook = hookInfo_.StopHook;
}

}  // namespace tavo

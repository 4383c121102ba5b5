#include "engine/task_event_line.h"

#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <vector>

#include "media/main_thread.h"

namespace tavo {

struct TTaskEventLine::TState {
  std::mutex Mutex;  // guards everything below
  std::function<void(TTaskEvent&)> DeliverEvent;
  std::list<TTaskEvent> Events;
  // The progress and preview of each task still waiting in Events.
  std::map<int, TTaskEvent*> Progress, Preview;
  std::vector<std::unique_ptr<FrameBitmap>> Spare;  // storage of delivered pictures
  bool DeliveryPosted = false;
  bool Closed = false;

  // Takes the next event; false when none waits or the line is closed.
  bool Take(TTaskEvent& event) {
    std::lock_guard lock(Mutex);
    if (Closed || Events.empty()) return false;
    TTaskEvent& front = Events.front();
    if (front.Kind == TTaskEvent::tkProgress) Progress.erase(front.Progress.TaskIndex);
    if (front.Kind == TTaskEvent::tkPreview) Preview.erase(front.Preview.TaskIndex);
    event = std::move(front);
    Events.pop_front();
    return true;
  }

  // The task's event of a kind still waiting in line, or a new one at the
  // end. Under Mutex.
  TTaskEvent& Waiting(std::map<int, TTaskEvent*>& waiting, int task, TTaskEvent::TKind kind) {
    TTaskEvent*& event = waiting[task];
    if (!event) {
      Events.emplace_back();
      event = &Events.back();
      event->Kind = kind;
    }
    return *event;
  }

  void DeliverAll() {
    TTaskEvent event;
    while (Take(event)) {
      DeliverEvent(event);
      if (!event.Picture) continue;
      std::lock_guard lock(Mutex);
      if (Spare.size() < kSpareCount) Spare.push_back(std::move(event.Picture));
    }
  }

  static constexpr size_t kSpareCount = 4;
};

namespace {

void CopyPicture(const FrameBitmap& from, FrameBitmap& to) {
  to.SetSize(from.Width(), from.Height());
  std::memcpy(to.Bits(), from.Bits(), size_t(from.Stride()) * size_t(from.Height()));
}

}  // namespace

TTaskEventLine::TTaskEventLine(std::function<void(TTaskEvent&)> deliver) : state_(std::make_shared<TState>()) {
  state_->DeliverEvent = std::move(deliver);
}

TTaskEventLine::~TTaskEventLine() { Close(); }

void TTaskEventLine::PutProgress(const TProgressInfo& info) {
  {
    std::lock_guard lock(state_->Mutex);
    if (state_->Closed) return;
    state_->Waiting(state_->Progress, info.TaskIndex, TTaskEvent::tkProgress).Progress = info;
  }
  Posted();
}

void TTaskEventLine::PutPreview(const TPreviewInfo& info, const FrameBitmap& picture) {
  // The copy is made outside the lock, into storage of an earlier picture.
  std::unique_ptr<FrameBitmap> copy;
  {
    std::lock_guard lock(state_->Mutex);
    if (state_->Closed) return;
    if (!state_->Spare.empty()) {
      copy = std::move(state_->Spare.back());
      state_->Spare.pop_back();
    }
  }
  if (!copy) copy = std::make_unique<FrameBitmap>();
  CopyPicture(picture, *copy);
  {
    std::lock_guard lock(state_->Mutex);
    if (state_->Closed) return;
    TTaskEvent& waiting = state_->Waiting(state_->Preview, info.TaskIndex, TTaskEvent::tkPreview);
    if (waiting.Picture && state_->Spare.size() < TState::kSpareCount)
      state_->Spare.push_back(std::move(waiting.Picture));
    waiting.Picture = std::move(copy);
    waiting.Preview = info;
    waiting.Preview.Bitmap = waiting.Picture.get();
  }
  Posted();
}

void TTaskEventLine::PutTerminate(const TTerminateInfo& info) {
  {
    std::lock_guard lock(state_->Mutex);
    if (state_->Closed) return;
    state_->Events.emplace_back();
    state_->Events.back().Kind = TTaskEvent::tkTerminate;
    state_->Events.back().Terminate = info;
  }
  Posted();
}

// After a put: one delivery is asked of the main thread for whatever waits
// when it runs. Never delivered here, on the main thread neither: the caller
// may hold locks a handler takes.
void TTaskEventLine::Posted() {
  {
    std::lock_guard lock(state_->Mutex);
    if (state_->DeliveryPosted || state_->Closed) return;
    state_->DeliveryPosted = true;
  }
  PostToMainThread([weak = std::weak_ptr<TState>(state_)] {
    const std::shared_ptr<TState> state = weak.lock();
    if (!state) return;
    {
      std::lock_guard lock(state->Mutex);
      state->DeliveryPosted = false;  // what is put from here on asks again
    }
    state->DeliverAll();
  });
}

void TTaskEventLine::Deliver() { state_->DeliverAll(); }

void TTaskEventLine::Close() {
  std::lock_guard lock(state_->Mutex);
  state_->Closed = true;
  state_->Events.clear();
  state_->Progress.clear();
  state_->Preview.clear();
}

}  // namespace tavo

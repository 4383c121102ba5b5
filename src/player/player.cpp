#include "player/player.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <system_error>
#include <thread>

#include "media/ffapi.h"
#include "media/loader.h"
#include "media/main_thread.h"
#include "player/event_ring.h"
#include "player/player_engine.h"
#include "player/player_shared.h"

namespace tavo {
namespace {

const char* AudioDriverName(TAudioDriver driver) {
  switch (driver) {
    case adPulseAudio: return "pulseaudio";
    case adPipeWire: return "pipewire";
    case adAlsa: return "alsa";
    case adDisk: return "disk";
    case adDummy: return "dummy";
    default: return "";
  }
}

// Waits for the event, running queued main-thread calls meanwhile when called
// on the main thread; gives up when stillOpen turns false.
template <typename F>
void WaitDraining(TManualEvent& event, F stillOpen) {
  while (!event.WaitFor(IsMainThread() ? 10 : 100)) {
    if (IsMainThread()) ProcessPendingMessages();
    if (!stillOpen()) return;
  }
}

}  // namespace

struct TCustomPlayer::TState : TPlayerShared {
  explicit TState(TCustomPlayer& owner) : TPlayerShared(owner) {}

  // The open file. Replaced only on the main thread while no play thread runs,
  // and cleared by the play thread; other threads use it under EngineMutex.
  mutable std::mutex EngineMutex;
  std::unique_ptr<TPlayerEngine> Engine;
  std::atomic<bool> Open{false};

  std::string FileName;
  std::atomic<int64_t> Duration{-1};
  std::atomic<int64_t> FileSize{-1};
  std::atomic<int64_t> CurrentPTS{-1};
  std::atomic<TPlayState> State{psStop};
  int64_t LastReported = 0;  // play thread
  bool Reported = false;
  std::atomic<bool> SDLAudioInit{false};
  int LibraryUses = 0;

  std::thread PlayThread;
  std::thread EventThread;
  std::atomic<bool> EventThreadDone{true};
  TManualEvent PlayDoneEvent{true};
  std::mutex PlayerMutex;  // held by the play thread while it handles an event
  std::mutex QueueMutex;
  std::condition_variable QueueCond;
  std::deque<TPlayEventKind> Queue;

  TEventRing Events;
  std::mutex CaptureMutex;
  TFrameConverter CaptureConverter;

  void ReportError(const std::string& text) {
    Log(llError, text);
    SetLastErrMsg(text);
  }

  void PostPlayEvent(TPlayEventKind kind) override {
    {
      std::lock_guard lock(QueueMutex);
      Queue.push_back(kind);
    }
    QueueCond.notify_one();
  }

  TPlayEventKind NextPlayEvent() {
    std::unique_lock lock(QueueMutex);
    QueueCond.wait(lock, [this] { return !Queue.empty(); });
    const TPlayEventKind kind = Queue.front();
    Queue.pop_front();
    return kind;
  }

  void SetState(TPlayState state) {
    State = state;
    if (Owner.OnState)
      Events.Post({ekState, state, 0});
    else if (state == psStop)
      Events.Post({ekEndThread, state, 0});
  }

  void UpdatePosition() override {
    TPlayerEngine* e = Engine.get();  // the play thread's own: it alone clears it
    if (!e || e->IsImageSequence()) return;
    int64_t p;
    const int64_t duration = e->Duration();
    if (e->HasVideo()) {
      p = std::llround(e->VideoClock() * 1e6) - e->StartTime();
    } else if (e->HasAudio()) {
      p = std::llround(e->AudioClock() * 1e6) - e->StartTime();
      const int64_t audioDuration = e->AudioStreamDuration();
      if (audioDuration > 0 && p >= audioDuration && p < duration) p = duration;
    } else {
      return;
    }
    // Played to the end: the position is the file's duration (codec delay and
    // padding make the sound a little shorter; a seek to the end shows no
    // running picture).
    if (duration > 0 && e->PlayedToEnd()) p = duration;
    CurrentPTS = p;
    if (duration > 0 && p >= duration) {
      p = duration;
      if (LastReported != duration) Reported = false;  // the end is reported
    }
    if (!Reported || std::llabs(p - LastReported) > 10000) {
      LastReported = p;
      Reported = true;
      if (Owner.OnPosition) Events.Post({ekPosition, psPlay, p});
    }
    // Once per pass through the file: a seek makes it due again.
    if (!e->IsRealTime() && !e->EndReported() && e->QueuesDrained()) {
      e->SetEndReported(true);
      SetState(psEnd);
    }
  }

  void CloseStream() {
    std::unique_ptr<TPlayerEngine> engine;
    {
      std::lock_guard lock(EngineMutex);
      engine = std::move(Engine);
      Open = false;
    }
    if (engine) {
      engine->Close();
      engine.reset();
      if (Surface) Surface->ClearPicture();
    }
    CurrentPTS = -1;
    Reported = false;
    Seeking = false;
    SeekDoneEvent.Set();
    FrameEvent.Set();
    if (SDLAudioInit.exchange(false)) ff::SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  void PlayThreadBody() {
    SetState(psPlay);
    if (Engine->Paused()) SetState(psPause);  // opened paused
    try {
      EventLoop();
    } catch (const std::exception& e) {
      Log(llFatal, std::string("PlayThread Exception: ") + e.what());
      CloseStream();
    }
    SetState(psStop);
    PlayDoneEvent.Set();
  }

  void EventLoop() {
    for (;;) {
      const TPlayEventKind kind = NextPlayEvent();
      std::lock_guard lock(PlayerMutex);
      TPlayerEngine* e = Engine.get();
      if (!e) {
        CloseStream();
        return;
      }
      switch (kind) {
        case peQuit:
          CloseStream();
          return;
        case peResize:
          if (Surface) {
            int w = 0, h = 0;
            Surface->SurfaceSize(w, h);
            ScreenWidth = w;
            ScreenHeight = h;
          }
          e->Refresh(false);
          break;
        case peExpose:
          if (e->Paused())
            e->Refresh(false);
          else
            e->Redraw();
          break;
        case peRefresh:
          e->Refresh(true);
          e->ClearRefreshPending();
          break;
        case peLayout:
          e->Redraw();
          break;
        default:
          break;
      }
    }
  }

  void Deliver(const std::function<void()>& fire) {
    try {
      if (TriggerEventInMainThread.load())
        RunInMainThread(fire);
      else
        fire();
    } catch (const std::exception& e) {
      Log(llError, std::string("Error occurs in an event handler: ") + e.what());
    }
  }

  void EventThreadBody() {
    for (;;) {
      const TEventEntry entry = Events.Fetch();
      if (entry.Kind == ekPosition) {
        if (auto handler = Owner.OnPosition.Get()) Deliver([&] { handler(Owner, entry.PTS); });
      } else if (entry.Kind == ekState) {
        if (auto handler = Owner.OnState.Get()) Deliver([&] { handler(Owner, entry.State); });
        if (entry.State == psStop) break;
      } else if (entry.Kind == ekEndThread) {
        break;
      } else {
        Events.Available().WaitFor(100);
      }
    }
    EventThreadDone = true;
  }

  // Joins the threads of the last file, draining main-thread calls meanwhile.
  void JoinThreads() {
    if (PlayThread.joinable()) {
      WaitDraining(PlayDoneEvent, [] { return true; });
      PlayThread.join();
    }
    if (EventThread.joinable()) {
      while (!EventThreadDone.load()) {
        if (IsMainThread()) ProcessPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      EventThread.join();
    }
  }
};

TCustomPlayer::TCustomPlayer() : d_(std::make_unique<TState>(*this)) {}

TCustomPlayer::~TCustomPlayer() {
  OnPosition = nullptr;
  OnState = nullptr;
  OnHook = nullptr;
  OnFileOpen = nullptr;
  Stop(true);
  for (; d_->LibraryUses > 0; --d_->LibraryUses) FFLoader().UnloadLibs(PlayerLibraries);
}

bool TCustomPlayer::LoadLibraries(const std::string& libraryDir) {
  FFLoader().SetLibraryPath(libraryDir);
  if (!FFLoader().LoadLibs(PlayerLibraries)) {
    d_->ReportError(FFLoader().LastErrMsg());
    return false;
  }
  ++d_->LibraryUses;
  return true;
}

bool TCustomPlayer::LibrariesLoaded() const { return FFLoader().AllLoaded(PlayerLibraries); }

bool TCustomPlayer::Open(const std::string& fileName, IPlayerSurface* surface, bool startPaused) {
  TState& s = *d_;
  if (!LibrariesLoaded()) {
    s.ReportError("libav or libsdl not loaded.");
    return false;
  }
  Stop(true);
  ff::SDL_setenv("SDL_AUDIODRIVER", AudioDriverName(s.AudioDriver.load()), 1);
  if (ff::SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
    s.ReportError(Format("Could not initialize SDL with ScreenHandle(%u): %s", 0u, ff::SDL_GetError()));
    return false;
  }
  s.SDLAudioInit = true;
  if (s.DisableDisplay.load()) s.DisableVideo = true;
  s.SetLastErrMsg("");
  s.Surface = surface;
  s.SeekDoneEvent.Set();
  s.FrameEvent.Set();
  s.Seeking = false;
  {
    std::lock_guard lock(s.QueueMutex);
    s.Queue.clear();
  }
  s.Events.Clear();
  auto engine = std::make_unique<TPlayerEngine>(s, fileName);
  if (!engine->Open()) {
    engine.reset();
    if (s.SDLAudioInit.exchange(false)) ff::SDL_QuitSubSystem(SDL_INIT_AUDIO);
    s.Surface = nullptr;
    s.Log(llError, s.LastErrMsg());
    return false;
  }
  s.FileName = fileName;
  s.Duration = engine->Duration();
  s.FileSize = engine->FileSize();
  s.CurrentPTS = -1;
  s.Reported = false;
  const bool imageSequence = engine->IsImageSequence();
  const int64_t duration = imageSequence ? 0 : std::max<int64_t>(engine->Duration(), 0);
  const int videoWidth = engine->HasVideo() ? engine->VideoWidth() : -1;
  const int videoHeight = engine->HasVideo() ? engine->VideoHeight() : -1;
  if (startPaused) engine->StartPaused();
  if (!engine->StartRefreshThread()) {
    engine.reset();
    if (s.SDLAudioInit.exchange(false)) ff::SDL_QuitSubSystem(SDL_INIT_AUDIO);
    s.Surface = nullptr;
    s.ReportError(s.LastErrMsg());
    return false;
  }
  {
    std::lock_guard lock(s.EngineMutex);
    s.Engine = std::move(engine);
    s.Open = true;
  }
  // DoFileOpen
  {
    std::lock_guard lock(s.CaptureMutex);
    ResetConverter(s.CaptureConverter);
  }
  int sw = s.ScreenWidth.load(), sh = s.ScreenHeight.load();
  if (auto handler = OnFileOpen.Get()) {
    auto fire = [&] { handler(*this, duration, videoWidth, videoHeight, sw, sh); };
    if (s.TriggerEventInMainThread.load())
      RunInMainThread(fire);
    else
      fire();
  }
  if (surface && (sw <= 0 || sh <= 0)) surface->SurfaceSize(sw, sh);
  s.ScreenWidth = sw;
  s.ScreenHeight = sh;

  s.PlayDoneEvent.Reset();
  s.EventThreadDone = false;
  try {
    s.EventThread = std::thread([&s] { s.EventThreadBody(); });
    s.PlayThread = std::thread([&s] { s.PlayThreadBody(); });
  } catch (const std::system_error&) {
    s.ReportError("SDL_CreateThread() failed.");
    s.PlayDoneEvent.Set();
    if (s.EventThread.joinable()) s.Events.Post({ekEndThread, psStop, 0});
    Stop(true);
    return false;
  }
  return true;
}

void TCustomPlayer::Stop(bool release) {
  TState& s = *d_;
  {
    std::lock_guard lock(s.EngineMutex);
    if (s.Engine && s.Engine->Paused()) s.Engine->TogglePause();  // so the threads can run down
  }
  if (s.PlayThread.joinable()) s.PostPlayEvent(peQuit);
  if (!release) return;
  s.JoinThreads();
  // A file whose play thread never started (or has gone) is closed here.
  s.CloseStream();
  s.Surface = nullptr;
}

void TCustomPlayer::Pause() {
  bool paused = false;
  {
    std::lock_guard lock(d_->EngineMutex);
    if (d_->Engine && !d_->Engine->Paused()) {
      d_->Engine->TogglePause();
      paused = d_->Engine && d_->Engine->Paused();
    }
  }
  if (paused) d_->SetState(psPause);
}

void TCustomPlayer::Resume() {
  bool resumed = false;
  {
    std::lock_guard lock(d_->EngineMutex);
    if (d_->Engine && d_->Engine->Paused()) {
      d_->Engine->TogglePause();
      resumed = !d_->Engine->Paused();
    }
  }
  if (resumed) d_->SetState(psResume);
}

void TCustomPlayer::Seek(uint8_t flags, bool wait, int64_t position) {
  TState& s = *d_;
  bool hasVideo;
  {
    std::lock_guard lock(s.EngineMutex);
    TPlayerEngine* e = s.Engine.get();
    if (!e) return;
    int64_t target = position;
    if (!(flags & AVSEEK_FLAG_BYTE)) {
      // Bounded by the duration when it is known; the start time is added.
      if (e->Duration() > 0) target = std::min(target, e->Duration());
      target += e->StartTime();
    }
    e->RequestSeek(target, position <= 0 ? 1 : 0, flags & 15);
    hasVideo = e->HasVideo();
  }
  if (wait) {
    auto open = [&s] { return s.Open.load(); };
    WaitDraining(s.SeekDoneEvent, open);
    if (hasVideo) WaitDraining(s.FrameEvent, open);
  }
}

void TCustomPlayer::SeekRelative(uint8_t flags, bool wait, double seconds) {
  TState& s = *d_;
  bool hasVideo;
  {
    std::lock_guard lock(s.EngineMutex);
    TPlayerEngine* e = s.Engine.get();
    if (!e) return;
    if (flags & AVSEEK_FLAG_BYTE) {
      const double rate = e->BitRate() > 0 ? double(e->BitRate()) / 8 : 180000.0;
      const int64_t amount = std::llround(seconds * rate);
      e->RequestSeek(std::max<int64_t>(e->CurrentPos(), 0) + amount, amount, flags & 15);
    } else {
      e->RequestSeek(std::llround((e->MasterClock() + seconds) * 1e6), std::llround(seconds * 1e6), flags & 15);
    }
    hasVideo = e->HasVideo();
  }
  if (wait) {
    auto open = [&s] { return s.Open.load(); };
    WaitDraining(s.SeekDoneEvent, open);
    if (hasVideo) WaitDraining(s.FrameEvent, open);
  }
}

FrameBitmap& TCustomPlayer::CurrentFrame() {
  int64_t pts;
  return GetCurrentFrame(pts);
}

FrameBitmap& TCustomPlayer::GetCurrentFrame(int64_t& pts) {
  TState& s = *d_;
  std::lock_guard capture(s.CaptureMutex);
  std::lock_guard lock(s.EngineMutex);
  if (s.Engine) {
    s.Engine->CaptureShown(s.CaptureConverter, pts);
  } else {
    if (!s.CaptureConverter.Bitmap) s.CaptureConverter.Bitmap = std::make_unique<FrameBitmap>();
    s.CaptureConverter.Bitmap->SetSize(0, 0);
    pts = -1;
  }
  return *s.CaptureConverter.Bitmap;
}

void TCustomPlayer::SurfaceResized() {
  if (d_->Open.load()) d_->PostPlayEvent(peResize);
}

void TCustomPlayer::SurfaceExposed() {
  if (d_->Open.load()) d_->PostPlayEvent(peExpose);
}

bool TCustomPlayer::IsOpen() const { return d_->Open.load(); }
const std::string& TCustomPlayer::FileName() const { return d_->FileName; }
int64_t TCustomPlayer::Duration() const { return d_->Open.load() ? d_->Duration.load() : -1; }
int64_t TCustomPlayer::FileSize() const { return d_->Open.load() ? d_->FileSize.load() : -1; }
int64_t TCustomPlayer::CurrentPTS() const { return d_->CurrentPTS.load(); }
int64_t TCustomPlayer::AudioClock() const {
  std::lock_guard lock(d_->EngineMutex);
  const TPlayerEngine* e = d_->Engine.get();
  if (!e || !e->HasAudio()) return -1;
  return std::llround(e->AudioClock() * 1e6) - e->StartTime();
}
TPlayState TCustomPlayer::State() const { return d_->State.load(); }
std::string TCustomPlayer::LastErrMsg() const { return d_->LastErrMsg(); }

float TCustomPlayer::AspectRatio() const { return d_->AspectRatio.load(); }
void TCustomPlayer::SetAspectRatio(float value) {
  if (d_->AspectRatio.exchange(value) != value && d_->Open.load()) d_->PostPlayEvent(peLayout);
}
TAudioDriver TCustomPlayer::AudioDriver() const { return d_->AudioDriver.load(); }
void TCustomPlayer::SetAudioDriver(TAudioDriver value) { d_->AudioDriver = value; }
TAudioVolume TCustomPlayer::AudioVolume() const { return d_->AudioVolume.load(); }
void TCustomPlayer::SetAudioVolume(TAudioVolume value) { d_->AudioVolume = std::clamp(value, 0, 128); }
bool TCustomPlayer::Mute() const { return d_->Mute.load(); }
void TCustomPlayer::SetMute(bool value) { d_->Mute = value; }
bool TCustomPlayer::DisableAudio() const { return d_->DisableAudio.load(); }
void TCustomPlayer::SetDisableAudio(bool value) { d_->DisableAudio = value; }
bool TCustomPlayer::DisableVideo() const { return d_->DisableVideo.load(); }
void TCustomPlayer::SetDisableVideo(bool value) { d_->DisableVideo = value; }
bool TCustomPlayer::DisableDisplay() const { return d_->DisableDisplay.load(); }
void TCustomPlayer::SetDisableDisplay(bool value) { d_->DisableDisplay = value; }
int TCustomPlayer::FrameWidth() const { return d_->FrameWidth.load(); }
void TCustomPlayer::SetFrameWidth(int value) { d_->FrameWidth = value; }
int TCustomPlayer::FrameHeight() const { return d_->FrameHeight.load(); }
void TCustomPlayer::SetFrameHeight(int value) { d_->FrameHeight = value; }
bool TCustomPlayer::Hook() const { return d_->Hook.load(); }
void TCustomPlayer::SetHook(bool value) { d_->Hook = value; }
int TCustomPlayer::ScreenWidth() const { return d_->ScreenWidth.load(); }
void TCustomPlayer::SetScreenWidth(int value) { d_->ScreenWidth = value; }
int TCustomPlayer::ScreenHeight() const { return d_->ScreenHeight.load(); }
void TCustomPlayer::SetScreenHeight(int value) { d_->ScreenHeight = value; }
bool TCustomPlayer::TriggerEventInMainThread() const { return d_->TriggerEventInMainThread.load(); }
void TCustomPlayer::SetTriggerEventInMainThread(bool value) { d_->TriggerEventInMainThread = value; }

}  // namespace tavo

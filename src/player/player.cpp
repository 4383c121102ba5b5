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
#include "player/event_delivery.h"
#include "player/player_engine.h"
#include "probe/track_list.h"
#include "player/player_shared.h"
#include "player/sound_system.h"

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

// Waits for the event (a main thread serves the calls other threads block on
// meanwhile); false when keepWaiting, asked every tenth of a second, said to
// give up first.
template <typename F>
bool WaitForEvent(TManualEvent& event, F keepWaiting) {
  while (!WaitServingBlockedCalls([&event] { return event.IsSet(); }, std::chrono::milliseconds(100)))
    if (!keepWaiting()) return false;
  return true;
}

// A waiting seek gives up when nothing has been read or decoded for this long.
constexpr auto kSeekStall = std::chrono::seconds(2);

// Microseconds: a file whose pictures and sound end this much before its
// stated duration states a wrong one.
constexpr int64_t kEndSlack = 1000000;

}  // namespace

struct TCustomPlayer::TState : TPlayerShared {
  explicit TState(TCustomPlayer& owner) : TPlayerShared(owner) {}

  // The open file. Replaced only on the main thread while no play thread runs,
  // and cleared by the play thread; other threads use it under EngineMutex.
  mutable std::mutex EngineMutex;
  std::unique_ptr<TPlayerEngine> Engine;
  TPictureCounts LastCounts;  // of the file closed last, under EngineMutex
  std::atomic<bool> Open{false};

  std::string FileName;
  std::atomic<int> TextSubtitle{-1};  // text subtitle track drawn, -1 none
  std::atomic<int64_t> Duration{-1};
  std::atomic<int64_t> FileSize{-1};
  std::atomic<int64_t> CurrentPTS{-1};
  std::atomic<TPlayState> State{psStop};
  int64_t LastReported = 0;  // play thread
  bool Reported = false;
  TSoundSystem Sound;  // SDL's sound, while a file is open
  int LibraryUses = 0;

  // Started by Open; a handler on the delivery thread may stop the player
  // while Open still runs on the caller's.
  std::mutex PlayThreadMutex;
  std::thread PlayThread;
  TManualEvent PlayDoneEvent{true};
  std::mutex PlayerMutex;  // held by the play thread while it handles an event
  std::mutex QueueMutex;
  std::condition_variable QueueCond;
  std::deque<TPlayEventKind> Queue;

  // Reports of the open file, and those of closed files whose handler closed
  // them and has not returned yet.
  std::mutex DeliveryMutex;
  std::unique_ptr<TEventDelivery> Delivery;
  std::vector<std::unique_ptr<TEventDelivery>> Retired;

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

  void PostEvent(const TEventEntry& entry) {
    std::lock_guard lock(DeliveryMutex);
    if (Delivery) Delivery->Post(entry);
  }

  void SetState(TPlayState state) {
    State = state;
    if (Owner.OnState)
      PostEvent({ekState, state, 0});
    else if (state == psStop)
      PostEvent({ekEndThread, state, 0});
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
      if (audioDuration > 0 && p >= audioDuration && p < duration && duration - audioDuration <= kEndSlack)
        p = duration;
    } else {
      return;
    }
    // Played to the end: the position is the file's duration (codec delay and
    // padding make the sound a little shorter; a seek to the end shows no
    // running picture), unless the file claims far more than it holds: then
    // where its last picture or sound ends.
    if (duration > 0 && e->PlayedToEnd()) {
      const int64_t end = e->EndOfPlay();
      p = end > 0 && duration - end > kEndSlack ? end : duration;
    }
    CurrentPTS = p;
    if (duration > 0 && p >= duration) {
      p = duration;
      if (LastReported != duration) Reported = false;  // the end is reported
    }
    if (!Reported || std::llabs(p - LastReported) > 10000) {
      LastReported = p;
      Reported = true;
      if (Owner.OnPosition) PostEvent({ekPosition, psPlay, p});
    }
    // Once per pass through the file, when the last picture has been shown
    // and the sound heard: a seek makes it due again.
    if (!e->IsRealTime() && !e->EndReported() && e->PlayedToEnd()) {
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
      {
        std::lock_guard lock(EngineMutex);
        LastCounts = engine->PictureCounts();
      }
      engine.reset();
      if (Surface) Surface->ClearPicture();
    }
    CurrentPTS = -1;
    Reported = false;
    Seeking = false;
    SeekDoneEvent.Set();
    FrameEvent.Set();
    Sound.Stop();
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
    TSoundSystem::ThreadEnds();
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

  // On the delivery's thread, or the main thread for it.
  void HandleEntry(const TEventEntry& entry) {
    try {
      if (entry.Kind == ekPosition) {
        if (auto handler = Owner.OnPosition.Get()) handler(Owner, entry.PTS);
      } else if (entry.Kind == ekState) {
        if (auto handler = Owner.OnState.Get()) handler(Owner, entry.State);
      }
    } catch (const std::exception& e) {
      Log(llError, std::string("Error occurs in an event handler: ") + e.what());
    } catch (...) {
      Log(llError, "Error occurs in an event handler: unknown error");
    }
  }

  bool StartDelivery() {
    auto delivery = std::make_unique<TEventDelivery>([this](const TEventEntry& e) { HandleEntry(e); },
                                                     TriggerEventInMainThread.load());
    if (!delivery->Start()) return false;
    std::lock_guard lock(DeliveryMutex);
    Delivery = std::move(delivery);
    return true;
  }

  // A seek that waits: until the read thread has carried it out and, with
  // video, its picture is on screen (or none will come). Gives up, logged,
  // when the file closes or nothing has been read or decoded for a while.
  void WaitForSeek(bool hasVideo) {
    int64_t progress = EngineProgress();
    auto moved = std::chrono::steady_clock::now();
    auto keepWaiting = [&] {
      if (!Open.load()) return false;
      const int64_t now = EngineProgress();
      if (now != progress) {
        progress = now;
        moved = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - moved > kSeekStall) {
        Log(llWarning, "seek: no picture came at the new position; waiting stopped");
        return false;
      }
      return true;
    };
    if (WaitForEvent(SeekDoneEvent, keepWaiting) && hasVideo) WaitForEvent(FrameEvent, keepWaiting);
  }

  int64_t EngineProgress() const {
    std::lock_guard lock(EngineMutex);
    return Engine ? Engine->Progress() : -1;
  }

  // Joins the threads of the last file and delivers its last reports. Called
  // from one of the file's own handlers, the reports still due are delivered
  // there (a delivery thread is reaped later).
  void JoinThreads() {
    std::thread play;
    {
      std::lock_guard lock(PlayThreadMutex);
      play = std::move(PlayThread);
    }
    if (play.joinable()) {
      WaitServingBlockedCalls([this] { return PlayDoneEvent.IsSet(); });
      play.join();
    }
    std::unique_ptr<TEventDelivery> delivery;
    {
      std::lock_guard lock(DeliveryMutex);
      delivery = std::move(Delivery);
    }
    if (delivery) delivery->Finish();
    std::lock_guard lock(DeliveryMutex);
    if (delivery && !delivery->Reap()) Retired.push_back(std::move(delivery));
    std::erase_if(Retired, [](const std::unique_ptr<TEventDelivery>& d) { return d->Reap(); });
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
  std::string soundError;
  if (!s.Sound.Start(AudioDriverName(s.AudioDriver.load()), soundError)) {
    s.ReportError(Format("Could not initialize SDL with ScreenHandle(%u): %s", 0u, soundError.c_str()));
    return false;
  }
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
  auto engine = std::make_unique<TPlayerEngine>(s, fileName);
  if (!engine->Open()) {
    engine.reset();
    s.Sound.Stop();
    s.Surface = nullptr;
    s.Log(llError, s.LastErrMsg());
    return false;
  }
  s.FileName = fileName;
  s.TextSubtitle = -1;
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
    s.Sound.Stop();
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
  if (!s.Open.load()) {
    // The open handler stopped the player.
    s.Surface = nullptr;
    return false;
  }

  s.PlayDoneEvent.Reset();
  bool started = s.StartDelivery();
  if (started) {
    try {
      std::lock_guard lock(s.PlayThreadMutex);
      s.PlayThread = std::thread([&s] { s.PlayThreadBody(); });
    } catch (const std::system_error&) {
      started = false;
      s.PostEvent({ekEndThread, psStop, 0});
    }
  }
  if (!started) {
    s.ReportError("SDL_CreateThread() failed.");
    s.PlayDoneEvent.Set();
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
  bool playing;
  {
    std::lock_guard lock(s.PlayThreadMutex);
    playing = s.PlayThread.joinable();
  }
  if (playing) s.PostPlayEvent(peQuit);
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
  if (wait) s.WaitForSeek(hasVideo);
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
  if (wait) s.WaitForSeek(hasVideo);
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

namespace {

// The text subtitle streams of a file: their index among its subtitle streams.
std::vector<std::pair<int, TTrackInfo>> TextSubtitleStreams(const AVFormatContext* ic) {
  std::vector<std::pair<int, TTrackInfo>> text;
  int index = 0;
  for (const TTrackInfo& t : SubtitleTracks(ic)) {
    if (!t.Picture) text.push_back({index, t});
    ++index;
  }
  return text;
}

}  // namespace

std::vector<std::string> TCustomPlayer::TextSubtitleTracks() const {
  std::vector<std::string> names;
  std::lock_guard lock(d_->EngineMutex);
  if (!d_->Engine || !d_->Open.load()) return names;
  for (const auto& [index, track] : TextSubtitleStreams(d_->Engine->FormatContext())) names.push_back(TrackText(track));
  return names;
}

int TCustomPlayer::TextSubtitleTrack() const { return d_->TextSubtitle.load(); }

void TCustomPlayer::SetTextSubtitleTrack(int track) {
  std::lock_guard lock(d_->EngineMutex);
  if (!d_->Engine || !d_->Open.load()) return;
  const auto streams = TextSubtitleStreams(d_->Engine->FormatContext());
  if (track < 0 || size_t(track) >= streams.size()) track = -1;
  d_->TextSubtitle = track;
  d_->Engine->SetTextSubtitleFilter(track < 0 ? std::string()
                                              : SubtitleDrawFilter(d_->FileName, streams[size_t(track)].first));
}

int TCustomPlayer::CycleTextSubtitleTrack() {
  const int count = int(TextSubtitleTracks().size());
  const int current = d_->TextSubtitle.load();
  SetTextSubtitleTrack(current + 1 < count ? current + 1 : -1);
  return d_->TextSubtitle.load();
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
TPictureCounts TCustomPlayer::PictureCounts() const {
  std::lock_guard lock(d_->EngineMutex);
  return d_->Engine ? d_->Engine->PictureCounts() : d_->LastCounts;
}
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

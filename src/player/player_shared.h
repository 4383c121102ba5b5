#pragma once
// What the playback machinery shares with the player component: its
// properties, the events that waits use, the host surface and the services the
// component offers back (position updates, logging, the hook).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "media/frame_bitmap.h"
#include "media/logger.h"
#include "player/manual_event.h"
#include "player/player.h"
#include "player/player_surface.h"

namespace tavo {

// Events of the play thread's own queue.
enum TPlayEventKind { peAlloc = 24, peRefresh = 25, peQuit = 26, peLayout = 27, peResize = 100, peExpose = 101 };

struct TPlayerShared {
  explicit TPlayerShared(TCustomPlayer& owner) : Owner(owner) {}
  virtual ~TPlayerShared() = default;

  TCustomPlayer& Owner;

  // Published properties; read by the player's threads at any time.
  std::atomic<float> AspectRatio{0};
  std::atomic<TAudioDriver> AudioDriver{adDefault};
  std::atomic<int> AudioVolume{128};
  std::atomic<bool> DisableAudio{false};
  std::atomic<bool> DisableVideo{false};
  std::atomic<bool> DisableDisplay{false};
  std::atomic<bool> Mute{false};
  std::atomic<int> FrameWidth{0};
  std::atomic<int> FrameHeight{0};
  std::atomic<bool> Hook{false};
  std::atomic<int> ScreenWidth{0};
  std::atomic<int> ScreenHeight{0};
  std::atomic<bool> TriggerEventInMainThread{true};

  // The engine's fixed options.
  static constexpr int kScalerFlags = 4;  // bicubic
  static constexpr int kFrameDrop = 1;
  static constexpr int kDecoderReorder = -1;  // automatic
  static constexpr int kWaveformIntervalMs = 20;

  // Set while a file is open; the surface outlives the file.
  IPlayerSurface* Surface = nullptr;

  TManualEvent SeekDoneEvent{true};
  TManualEvent FrameEvent{true};
  std::atomic<bool> Seeking{false};
  std::atomic<int64_t> LastAudioCallback{0};  // system time, microseconds

  // Converter of the hook; used on the video thread only.
  TFrameConverter HookConverter;

  void Log(TLogLevel level, const std::string& text) { FFLogger().Log(&Owner, level, text); }
  void SetLastErrMsg(const std::string& text) {
    std::lock_guard lock(errorMutex_);
    lastErrMsg_ = text;
  }
  std::string LastErrMsg() const {
    std::lock_guard lock(errorMutex_);
    return lastErrMsg_;
  }

  // Position and end state after a refresh (play thread).
  virtual void UpdatePosition() = 0;
  // Queues an event for the play thread.
  virtual void PostPlayEvent(TPlayEventKind kind) = 0;

 private:
  mutable std::mutex errorMutex_;
  std::string lastErrMsg_;
};

}  // namespace tavo

#pragma once
// The player component the windows use: opens a file onto a host surface,
// plays it with sound, reports position and state, runs a per-picture hook and
// captures the picture on screen.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/component.h"
#include "media/frame_bitmap.h"
#include "media/guarded_event.h"
#include "player/player_surface.h"

namespace tavo {

enum TPlayState { psPlay = 0, psPause = 1, psResume = 2, psStep = 3, psStop = 4, psEnd = 5 };

// SDL2 audio drivers by name: "" (SDL's choice), "pulseaudio", "pipewire",
// "alsa", "disk" (writes a file; for tests), "dummy" (no sound).
enum TAudioDriver { adDefault, adPulseAudio, adPipeWire, adAlsa, adDisk, adDummy };
using TAudioVolume = int;  // 0..128

class TCustomPlayer;
using TFileOpenEvent = std::function<void(TCustomPlayer& sender, int64_t duration, int frameWidth,
                                          int frameHeight, int& screenWidth, int& screenHeight)>;
using THookEvent = std::function<void(TCustomPlayer& sender, FrameBitmap& bitmap, int64_t pts)>;
using TPositionEvent = std::function<void(TCustomPlayer& sender, int64_t pts)>;
using TPlayStateEvent = std::function<void(TCustomPlayer& sender, TPlayState state)>;

class TPlayerEngine;  // the reading, decoding and display machinery

// What became of the pictures of the open file so far.
struct TPictureCounts {
  int64_t Decoded = 0;     // out of the decoder
  int64_t Skipped = 0;     // passed over by the decoder to keep pace
  int64_t BeforeSeek = 0;  // decoded before a seek, never shown
  int64_t Overtaken = 0;   // dropped: a newer picture was due as well
  int64_t Shown = 0;       // handed to the surface
  int64_t Redrawn = 0;     // the picture on screen handed again (resize, expose)
};

class TCustomPlayer : public TFFBaseComponent {
 public:
  TCustomPlayer();
  ~TCustomPlayer() override;
  TCustomPlayer(const TCustomPlayer&) = delete;
  TCustomPlayer& operator=(const TCustomPlayer&) = delete;

  bool LoadLibraries(const std::string& libraryDir);
  bool LibrariesLoaded() const;

  // Opens fileName (UTF-8 path) onto the surface (may be null: no picture is
  // shown, sound and events still run). False with LastErrMsg on failure.
  bool Open(const std::string& fileName, IPlayerSurface* surface, bool startPaused = false);
  void Stop(bool release = true);
  void Pause();
  void Resume();
  // flags: 0 a time in microseconds from the file's start, 2 a byte offset,
  // 4 with position 0 rewinds. wait blocks (draining main-thread calls) until
  // the picture at the new place is shown.
  void Seek(uint8_t flags, bool wait, int64_t position);
  void SeekRelative(uint8_t flags, bool wait, double seconds);
  // The picture at the head of the picture queue at the video's size; black
  // before the first picture, 0 x 0 without video. Belongs to the player.
  FrameBitmap& CurrentFrame();
  FrameBitmap& GetCurrentFrame(int64_t& pts);

  // Tell the player its surface changed size (the host widget's resize) or
  // needs painting again (expose).
  void SurfaceResized();
  void SurfaceExposed();

  bool IsOpen() const;
  const std::string& FileName() const;
  int64_t Duration() const;       // microseconds, -1 unknown/none
  int64_t FileSize() const;       // bytes, -1 unknown/none
  int64_t CurrentPTS() const;     // microseconds from the start, -1 none
  // The time of the sound handed to the device so far (the clock pictures
  // follow), microseconds from the start; -1 without sound.
  int64_t AudioClock() const;
  TPlayState State() const;
  // Counts of the open file, or of the last one closed.
  TPictureCounts PictureCounts() const;
  std::string LastErrMsg() const;

  float AspectRatio() const;
  void SetAspectRatio(float value);
  TAudioDriver AudioDriver() const;
  void SetAudioDriver(TAudioDriver value);
  TAudioVolume AudioVolume() const;
  void SetAudioVolume(TAudioVolume value);  // clamped to 0..128
  bool Mute() const;
  void SetMute(bool value);
  bool DisableAudio() const;
  void SetDisableAudio(bool value);
  bool DisableVideo() const;
  void SetDisableVideo(bool value);
  bool DisableDisplay() const;
  void SetDisableDisplay(bool value);
  int FrameWidth() const;
  void SetFrameWidth(int value);
  int FrameHeight() const;
  void SetFrameHeight(int value);
  bool Hook() const;
  void SetHook(bool value);
  int ScreenWidth() const;
  void SetScreenWidth(int value);
  int ScreenHeight() const;
  void SetScreenHeight(int value);
  // OnPosition and OnState posted to the main thread (the default), or
  // delivered on a thread of the player's own; from the next Open on.
  bool TriggerEventInMainThread() const;
  void SetTriggerEventInMainThread(bool value);

  // Text subtitle tracks (SRT, ASS/SSA, WebVTT ...) of the open file, as
  // "1: eng, subrip"; the one drawn into the pictures, -1 for none (the
  // default). Picture subtitles are drawn as they come, whatever this says.
  std::vector<std::string> TextSubtitleTracks() const;
  int TextSubtitleTrack() const;
  void SetTextSubtitleTrack(int track);  // out of range: none
  // The next track, after the last none, then the first again (a key's job).
  int CycleTextSubtitleTrack();

  TGuardedEvent<TFileOpenEvent> OnFileOpen;
  TGuardedEvent<THookEvent> OnHook;         // on the video thread, bitmap locked
  TGuardedEvent<TPositionEvent> OnPosition;
  TGuardedEvent<TPlayStateEvent> OnState;

 private:
  struct TState;
  std::unique_ptr<TState> d_;
};

class TDUVuveru : public TCustomPlayer {
 public:
  using TCustomPlayer::TCustomPlayer;
};

}  // namespace tavo

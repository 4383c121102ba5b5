#pragma once
// What the main window's preview needs of a player: open a file into a host
// panel, pause, resume, stop, seek, the picture on screen, volume and mute,
// and its events (delivered on the main thread).
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player/player.h"

class QWidget;

namespace tavo {

class IPreviewPlayer {
 public:
  virtual ~IPreviewPlayer() = default;

  virtual bool LibrariesLoaded() const = 0;
  virtual bool LoadLibraries(const std::string& libraryDir) = 0;
  virtual std::string LastErrMsg() const = 0;  // the loader's or the player's

  // Opens fileName and shows it in host, scaled to the host's size.
  virtual bool Open(const std::string& fileName, QWidget* host) = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void Stop() = 0;  // also releases the picture
  virtual void Seek(uint8_t flags, int64_t positionUs) = 0;
  // A copy of the picture on screen at the video's size; null before the first one.
  virtual QImage CurrentFrame() = 0;
  virtual void SetMute(bool mute) = 0;
  virtual void SetAudioVolume(int volume) = 0;  // 0..128
  // Text subtitle tracks of the open file ("1: eng, subrip") and the one
  // drawn (-1: none); a player without them has none.
  virtual std::vector<std::string> TextSubtitleTracks() const { return {}; }
  virtual int TextSubtitleTrack() const { return -1; }
  virtual void SetTextSubtitleTrack(int) {}

  // On the main thread. screenWidth/Height may be changed by the handler.
  std::function<void(int64_t durationUs, int frameWidth, int frameHeight, int& screenWidth, int& screenHeight)>
      OnFileOpen;
  std::function<void(int64_t ptsUs)> OnPosition;
  std::function<void(TPlayState state)> OnState;
};

// The real player (TDUVuveru) painting into a TVideoWidget inside the host.
std::unique_ptr<IPreviewPlayer> MakePlayerPreview();

}  // namespace tavo

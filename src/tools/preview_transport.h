#pragma once
// The play and pause buttons and the seek slider under a tool window's
// preview, acting on the window's own player.
#include <QAbstractButton>
#include <cstdint>

#include "player/player.h"
#include "widgets/preview_slider.h"

namespace tavo {

class TPreviewTransport {
 public:
  explicit TPreviewTransport(TCustomPlayer& player) : player_(player) {}
  // The window's controls, once made.
  void Bind(TPreviewSlider* slider, QAbstractButton* play, QAbstractButton* pause) {
    slider_ = slider;
    play_ = play;
    pause_ = pause;
  }

  void Playing();  // the file opened and plays: "play" off, "pause" on
  void Play();
  void Pause();
  // End of the file: back to the start, paused, the slider disabled.
  void RewindAtEnd();
  // Seeks to the slider's place in a file of the given duration.
  void SeekToSlider(int64_t duration);
  // The thumb follows playback unless the user holds it.
  void Follow(int64_t pts, int64_t duration);

 private:
  TCustomPlayer& player_;
  TPreviewSlider* slider_ = nullptr;
  QAbstractButton* play_ = nullptr;
  QAbstractButton* pause_ = nullptr;
};

// Ends the player's work for a window that goes away: no more hook calls or
// events, the file closed and the threads gone.
void DetachPlayer(TCustomPlayer& player);

}  // namespace tavo

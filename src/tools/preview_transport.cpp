/*
 * Drives the window's player from its play, pause and seek controls and keeps those controls in
 * step with playback; Bind must have been called before any method that touches a control.
 */
#include "tools/preview_transport.h"

#include <algorithm>

namespace tavo {

void TPreviewTransport::Playing() {
  play_->setEnabled(false);
  pause_->setEnabled(true);
}

void TPreviewTransport::Play() {
  player_.Resume();
  Playing();
  slider_->setEnabled(true);
}

void TPreviewTransport::Pause() {
  player_.Pause();
  pause_->setEnabled(false);
  play_->setEnabled(true);
}

void TPreviewTransport::RewindAtEnd() {
  slider_->SetPositionQuietly(0);
  player_.Seek(4, false, 0);
  player_.Pause();
  play_->setEnabled(true);
  pause_->setEnabled(false);
  slider_->SetSelStart(0);
  slider_->SetSelEnd(0);
  slider_->setEnabled(false);
}

void TPreviewTransport::SeekToSlider(int64_t duration) {
  const int max = slider_->maximum();
  if (max <= 0 || !player_.IsOpen()) return;
  // Example: value 250 of maximum 1000 in a file of duration 8000 seeks to 2000; the maximum check
  // keeps the division off zero.
  player_.Seek(0, false, int64_t(double(slider_->value()) / max * double(duration)));
}

void TPreviewTransport::Follow(int64_t pts, int64_t duration) {
  // At the end the slider rests disabled at 0 until "play".
  if (slider_->isSliderDown() || !slider_->isEnabled() || duration <= 0 || pts < 0) return;
  // Clamping pts to duration keeps the thumb at or below the maximum: pts 5000 of 10000 with
  // maximum 1000 gives 500.
  slider_->SetPositionQuietly(int(std::min(pts, duration) * slider_->maximum() / duration));
}

void DetachPlayer(TCustomPlayer& player) {
  player.SetHook(false);
  player.Stop(true);
  player.OnHook = nullptr;
  player.OnPosition = nullptr;
  player.OnState = nullptr;
  player.OnFileOpen = nullptr;
}

}  // namespace tavo

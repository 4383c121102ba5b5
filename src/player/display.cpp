// The play thread's side of the engine: which picture is due, frame
// dropping, and the picture scaled into its display rectangle on the host
// surface (or the waveform for files without video).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/ffapi.h"
#include "player/player_engine.h"

namespace tavo {
namespace {

double Now() { return double(ff::av_gettime_relative()) / 1e6; }

}  // namespace

void TPlayerEngine::Refresh(bool advance) {
  if (videoStream_ >= 0) {
    bool dropped = false;
    for (;;) {
      std::unique_lock lock(pictq_.Mutex);
      if (pictq_.Size == 0) {
        lock.unlock();
        if (dropped) return;
        if (!advance) Redraw();
        break;
      }
      TPictureSlot& slot = pictq_.Slots[pictq_.ReadIndex];
      const int serial = seekSerial_.load();
      if (slot.Serial != serial) {
        // Decoded before the latest seek.
        DropHead(counts_.BeforeSeek);
        dropped = true;
        continue;
      }
      const bool showPaused = showSerial_.load() == serial;
      if (!advance || (paused_.load() && !showPaused)) {
        lock.unlock();
        if (!advance) Redraw();
        break;
      }
      const double now = Now();
      // With sound playing, the sound's clock decides: a stalled or hurried
      // sound thread moves the picture with it.
      // Right after a seek the sound's clock still tells the old place; the
      // pictures keep their own time until sound of this seek is playing.
      const bool byAudio = audioStream_ >= 0 && !audio_.Idle() && audio_.ClockSerial() == serial;
      const double audioClock = byAudio ? audio_.Clock() : 0;
      const bool due = byAudio ? audioClock >= slot.Pts - 0.002 : now >= slot.Target;
      if (!due && !showPaused) return;
      currentPts_ = slot.Pts;
      currentPtsDrift_ = slot.Pts - now;
      currentPos_ = slot.Pos;
      const TPictureSlot* next = pictq_.Size > 1 ? &pictq_.Slots[(pictq_.ReadIndex + 1) % TPictureQueue::kSize] : nullptr;
      // How late the next picture is, by the clock that decides: the sound's
      // stands still while its thread is held up, and the pictures then wait
      // with it rather than being dropped to catch up with the wall clock.
      const double lateBy = byAudio ? audioClock - (next ? next->Pts : videoClock_) + 0.002
                                    : now - (next ? next->Target : slot.Target + videoClock_ - slot.Pts);
      if (TPlayerShared::kFrameDrop && !realTime_ && !showPaused) {
        if (lateBy > 0) {
          // The next picture is due as well. This one is overtaken when it is
          // late by more than its own time on screen, and by more than a
          // scheduling delay of a busy machine (at high rates a picture is
          // shown for less than that): then the decoder passes on fewer
          // pictures. A picture less late is still shown, the next right
          // after it. The newest due picture is always shown, however late,
          // so a decoder that cannot keep up shows fewer pictures, never
          // none; the picture clock catches up with it.
          const double step = byAudio ? (next ? next->Pts - slot.Pts : 0) : (next ? next->Target - slot.Target : 0);
          const double lateness = byAudio ? audioClock - slot.Pts : now - slot.Target;
          if (next && lateness > std::max(step > 0 && step < 1 ? step : FrameDuration(), kLateShown)) {
            skipFrames_ *= 1.05f;
            DropHead(counts_.Overtaken);
            dropped = true;
            continue;
          }
        } else {
          skipFrames_ = std::max(skipFrames_ * 0.95f, 1.0f);  // on time again
        }
      }
      const double pts = slot.Pts;
      lock.unlock();
      ExpireSubtitles(pts);
      ShowPicture(slot);
      lock.lock();
      ++counts_.Shown;
      pictq_.ReadIndex = (pictq_.ReadIndex + 1) % TPictureQueue::kSize;
      --pictq_.Size;
      pictq_.Cond.notify_all();
      // Only a picture of the latest seek answers a waiting seek; the check
      // and the seek's reset of the event take the same lock.
      if (serial == seekSerial_.load()) player_.FrameEvent.Set();
      lock.unlock();
      if (showPaused) showSerial_ = -1;
      break;
    }
  } else if (audioStream_ >= 0 && waveformMode_.load()) {
    DrawWaveformNow();
  }
  player_.UpdatePosition();
}

// Under pictq_.Mutex: the picture at the head goes unseen, counted.
void TPlayerEngine::DropHead(int64_t& count) {
  pictq_.ReadIndex = (pictq_.ReadIndex + 1) % TPictureQueue::kSize;
  --pictq_.Size;
  pictq_.Cond.notify_all();
  ++count;
}

void TPlayerEngine::Redraw() {
  if (waveformMode_.load())
    DrawWaveformNow();
  else if (hasShown_) {
    if (ShowOnSurface()) {
      std::lock_guard lock(pictq_.Mutex);
      ++counts_.Redrawn;
    }
  } else if (player_.Surface)
    player_.Surface->ClearPicture();
}

void TPlayerEngine::ShowPicture(TPictureSlot& slot) {
  BlendSubtitle(slot);
  {
    std::lock_guard lock(shownMutex_);
    ff::av_frame_unref(shown_.get());
    if (ff::av_frame_ref(shown_.get(), slot.Overlay.get()) < 0) return;
    shownWidth_ = slot.Width;
    shownHeight_ = slot.Height;
    shownPts_ = slot.Pts;
    shownAspect_ = slot.SampleAspect;
    shownColour_ = FrameColour(shown_.get());
  }
  hasShown_ = true;
  ShowOnSurface();
}

// The display rectangle: the whole height, or the whole width when the
// picture is relatively wider than the surface; centred.
bool TPlayerEngine::ShowOnSurface() {
  IPlayerSurface* surface = player_.Surface;
  if (!surface || !hasShown_) return false;
  int sw = player_.ScreenWidth.load(), sh = player_.ScreenHeight.load();
  if (sw <= 0 || sh <= 0) surface->SurfaceSize(sw, sh);
  if (sw <= 0 || sh <= 0 || shownWidth_ <= 0 || shownHeight_ <= 0) return false;
  double ratio;
  const float aspect = player_.AspectRatio.load();
  if (aspect > 0) {
    ratio = aspect;
  } else if (aspect < 0) {
    ratio = double(sw) / sh;
  } else {
    const double sar = shownAspect_.num > 0 && shownAspect_.den > 0 ? av_q2d(shownAspect_) : 1.0;
    ratio = sar * shownWidth_ / shownHeight_;
  }
  int height = sh;
  int width = int(std::lrint(height * ratio)) & ~1;
  if (width > sw) {
    width = sw;
    height = int(std::lrint(width / ratio)) & ~1;
  }
  width = std::max(width, 2);
  height = std::max(height, 2);
  const int x = (sw - width) / 2, y = (sh - height) / 2;
  const bool wide = surface->TakesPicture32();
  // The picture's own matrix and range (BT.709 for HD, BT.601 for SD).
  SwsContext* ctx = displayScaler_.Get({shownWidth_, shownHeight_, AV_PIX_FMT_YUV420P, shownColour_, width, height,
                                        wide ? AV_PIX_FMT_RGB32 : AV_PIX_FMT_BGR24, {AVCOL_SPC_RGB, AVCOL_RANGE_JPEG},
                                        TPlayerShared::kScalerFlags});
  if (!ctx) return false;
  if (wide) {
    const TPictureBuffer32 room = surface->PictureBuffer32(width, height);
    if (!room.Bits) return false;
    uint8_t* dst[4] = {room.Bits, nullptr, nullptr, nullptr};
    const int dstStride[4] = {room.Stride, 0, 0, 0};
    ff::sws_scale(ctx, shown_->data, shown_->linesize, 0, shownHeight_, dst, dstStride);
    surface->ShowPicture32(x, y);
    return true;
  }
  display_.SetSize(width, height);
  if (!ScaleIntoBitmap(ctx, shown_->data, shown_->linesize, shownHeight_, display_, displayBuffer_)) return false;
  surface->ShowPicture(display_, x, y);
  return true;
}

void TPlayerEngine::DrawWaveformNow() {
  IPlayerSurface* surface = player_.Surface;
  if (!surface) return;
  int sw = player_.ScreenWidth.load(), sh = player_.ScreenHeight.load();
  if (sw <= 0 || sh <= 0) surface->SurfaceSize(sw, sh);
  if (sw <= 0 || sh <= 0) return;
  display_.SetSize(sw, sh);
  DrawWaveform(display_, audio_.Ring(), audio_.WaveformStart(sw, paused_.load()), audio_.Channels());
  surface->ShowPicture(display_, 0, 0);
}

int64_t TPlayerEngine::EndOfPlay() const {
  double end = 0;
  if (videoStream_ >= 0) {
    std::lock_guard lock(shownMutex_);
    if (shown_->data[0]) end = shownPts_ + FrameDuration();
  }
  if (audioStream_ >= 0) end = std::max(end, audio_.Clock());
  return std::llround(end * 1e6) - startTime_;
}

void TPlayerEngine::CaptureShown(TFrameConverter& converter, int64_t& pts) {
  if (!converter.Bitmap) converter.Bitmap = std::make_unique<FrameBitmap>();
  FrameBitmap& bitmap = *converter.Bitmap;
  if (videoStream_ < 0) {
    bitmap.SetSize(0, 0);
    pts = -1;
    return;
  }
  std::lock_guard lock(shownMutex_);
  if (!shown_->data[0]) {
    bitmap.SetSize(videoWidth_, videoHeight_);
    std::memset(bitmap.Bits(), 0, size_t(bitmap.Stride()) * size_t(bitmap.Height()));
    pts = -1;
    return;
  }
  if (!FrameToBitmap(converter, shown_.get()))
    bitmap.SetSize(0, 0);
  pts = std::llround(shownPts_ * 1e6) - startTime_;
}

}  // namespace tavo

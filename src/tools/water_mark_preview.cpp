/*
 * The main thread's setters change values_ and bump version_, and ReleasePicture bumps it alone.
 * Draw on the hook thread works out pixel positions from percentages on every frame and rebuilds
 * the decorator only when the version or the frame size differs from what it was built for. One
 * mutex guards values, positions and that record; the frame itself is drawn after the lock is
 * released.
 */
#include "tools/water_mark_preview.h"

namespace tavo {

void TWaterMarkPreview::SetValues(const TlvFilesRecord& values) {
  std::lock_guard lock(mutex_);
  values_ = values;
  ++version_;
}

void TWaterMarkPreview::ReleasePicture() {
  std::lock_guard lock(mutex_);
  ++version_;
}

void TWaterMarkPreview::ClearImagePosition() {
  std::lock_guard lock(mutex_);
  positions_.ImageLeft = positions_.ImageTop = 0;
}

void TWaterMarkPreview::ClearTextPosition() {
  std::lock_guard lock(mutex_);
  positions_.TextLeft = positions_.TextTop = 0;
}

TMarkPositions TWaterMarkPreview::Positions() const {
  std::lock_guard lock(mutex_);
  return positions_;
}

void TWaterMarkPreview::Draw(FrameBitmap& frame) {
  const int w = frame.Width(), h = frame.Height();
  {
    std::lock_guard lock(mutex_);
    if (!values_.MarkText.empty()) {
      // Percent of the frame size, e.g. 1920 wide at 25 gives 480; the product is taken in 64
      // bits.
      positions_.TextLeft = int(int64_t(w) * values_.MarkTextHorzPct / 100);
      positions_.TextTop = int(int64_t(h) * values_.MarkTextVertPct / 100);
    }
    positions_.ImageLeft = int(int64_t(w) * values_.MarkImageHorzPct / 100);
    positions_.ImageTop = int(int64_t(h) * values_.MarkImageVertPct / 100);
    if (builtVersion_ != version_ || builtWidth_ != w || builtHeight_ != h) {
      // The decorator gets pixel positions in a copy, so values_ keeps its percentages.
      TlvFilesRecord drawn = values_;
      drawn.MarkTextX = positions_.TextLeft;
      drawn.MarkTextY = positions_.TextTop;
      drawn.MarkImageX = positions_.ImageLeft;
      drawn.MarkImageY = positions_.ImageTop;
      // The picture is read here, once per change of the values.
      decoration_.SetDecorator(std::make_shared<const TDecorator>(drawn));
      builtVersion_ = version_;
      builtWidth_ = w;
      builtHeight_ = h;
    }
  }
  decoration_.Draw(frame, TCropFrameKind::Inset);
}

}  // namespace tavo

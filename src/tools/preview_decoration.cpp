/*
 * Hands a decorator from the main thread to the frame hook under one mutex, and reports a picture
 * read error only once for each decorator set.
 */
#include "tools/preview_decoration.h"

#include <stdexcept>

namespace tavo {

void TPreviewDecoration::SetDecorator(std::shared_ptr<const TDecorator> decorator) {
  std::lock_guard lock(mutex_);
  decorator_ = std::move(decorator);
  pictureErrorReported_ = false;
}

std::shared_ptr<const TDecorator> TPreviewDecoration::Decorator() const {
  std::lock_guard lock(mutex_);
  return decorator_;
}

void TPreviewDecoration::Draw(FrameBitmap& frame, TCropFrameKind kind) {
  // The decorator is copied under the lock and used outside it, so a swap from the main thread
  // does not wait for a frame and does not free the decorator a frame is using.
  std::shared_ptr<const TDecorator> decorator;
  bool reportPictureError = false;
  {
    std::lock_guard lock(mutex_);
    decorator = decorator_;
    if (!decorator) return;
    if (!decorator->PictureError().empty()) {
      reportPictureError = !pictureErrorReported_;
      pictureErrorReported_ = true;
      if (!reportPictureError) return;
    }
  }
  if (reportPictureError) throw std::runtime_error(decorator->PictureError());
  decorator->Decorate(frame, kind);
}

}  // namespace tavo

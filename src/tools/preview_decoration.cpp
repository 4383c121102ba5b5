#include "tools/preview_decoration.h"

#include <cstring>
#include <stdexcept>

namespace tavo {

void CopyFrame(const FrameBitmap& from, FrameBitmap& to) {
  if (to.Width() != from.Width() || to.Height() != from.Height()) to.SetSize(from.Width(), from.Height());
  if (from.Height() > 0 && from.Stride() > 0)
    std::memcpy(to.Bits(), from.Bits(), size_t(from.Stride()) * size_t(from.Height()));
}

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
  std::shared_ptr<const TDecorator> decorator;
  bool reportPictureError = false;
  {
    std::lock_guard lock(mutex_);
    decorator = decorator_;
    if (!decorator) return;
    if (!decorator->Values().MarkImageFile.empty() && decorator->Picture().isNull()) {
      reportPictureError = !pictureErrorReported_;
      pictureErrorReported_ = true;
      if (!reportPictureError) return;
    }
  }
  if (reportPictureError) {
    const std::string& reason = decorator->PictureError();
    throw std::runtime_error(reason.empty() ? "cannot read " + decorator->Values().MarkImageFile : reason);
  }
  if (frame.Width() <= 0 || frame.Height() <= 0) return;
  std::lock_guard lock(drawMutex_);
  CopyFrame(frame, scratch_);
  decorator->Decorate(scratch_, kind);
  CopyFrame(scratch_, frame);
}

}  // namespace tavo

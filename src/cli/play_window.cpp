/*
 * Double-buffers 32-bit pictures between the player and the widget. The player fills the spare
 * picture returned by PictureBuffer32, ShowPicture32 swaps it in under the mutex and queues a
 * repaint, and paintEvent draws it with black around it. ShowPicture and ClearPicture hand
 * painting back to the base widget.
 */
#include "cli/play_window.h"

#include <QMetaObject>
#include <QPainter>

namespace tavo::cli {

void TPlayWindow::TPicture::Fit(int width, int height) {
  if (Image.width() == width && Image.height() == height) return;
  // Rows are rounded up to a multiple of 64 bytes, so a width of 100 needs 400 bytes, padded to
  // 448.
  const int stride = (width * 4 + 63) & ~63;
  // The last 64 bytes leave room to move the start onto a 64-byte boundary, and kSpare adds the
  // scaler's room past the final row.
  Storage.assign(size_t(stride) * size_t(height) + TPictureBuffer32::kSpare + 64, 0);
  // Rows start on 64-byte boundaries, as the scaler prefers.
  uint8_t* bits = Storage.data() + ((64 - reinterpret_cast<uintptr_t>(Storage.data()) % 64) % 64);
  Image = QImage(bits, width, height, stride, QImage::Format_RGB32);
}

void TPlayWindow::ShowPicture(const FrameBitmap& picture, int x, int y) {
  {
    std::lock_guard lock(mutex_);
    hasPicture_ = false;
  }
  TVideoWidget::ShowPicture(picture, x, y);
}

void TPlayWindow::ClearPicture() {
  {
    std::lock_guard lock(mutex_);
    hasPicture_ = false;
  }
  TVideoWidget::ClearPicture();
}

TPictureBuffer32 TPlayWindow::PictureBuffer32(int width, int height) {
  std::lock_guard lock(mutex_);
  TPicture& next = pictures_[1 - painted_];
  next.Fit(width, height);
  return {next.Image.bits(), int(next.Image.bytesPerLine())};
}

void TPlayWindow::ShowPicture32(int x, int y) {
  {
    std::lock_guard lock(mutex_);
    painted_ = 1 - painted_;
    offset_ = QPoint(x, y);
    hasPicture_ = true;
  }
  // Painted on the widget's own thread; dropped if the widget is gone by then.
  QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

void TPlayWindow::paintEvent(QPaintEvent* event) {
  {
    std::lock_guard lock(mutex_);
    if (hasPicture_) {
      const QImage& image = pictures_[painted_].Image;
      QPainter painter(this);
      const QRegion around = QRegion(rect()) - QRegion(QRect(offset_, image.size()));
      for (const QRect& r : around) painter.fillRect(r, Qt::black);
      painter.drawImage(offset_, image);
      return;
    }
  }
  TVideoWidget::paintEvent(event);
}

}  // namespace tavo::cli

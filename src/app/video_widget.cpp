/*
 * A widget that shows frames handed over by a player's play thread. ShowPicture copies the frame
 * under the mutex and queues a repaint on the widget's thread. paintEvent and Picture read that
 * copy under the same mutex. The size is kept in atomics on resize, so SurfaceSize can be read
 * from another thread without the lock. Resizes and shows are passed on to the player when one is
 * set.
 */
#include "app/video_widget.h"

#include <QMetaObject>
#include <QPainter>
#include <QResizeEvent>
#include <cstring>

#include "media/frame_bitmap.h"
#include "player/player.h"

namespace tavo {

TVideoWidget::TVideoWidget(QWidget* parent) : QWidget(parent) {
  // The widget paints every pixel itself, so Qt skips erasing the background, and paintEvent must
  // fill the whole rect.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  width_ = width();
  height_ = height();
}

TVideoWidget::~TVideoWidget() = default;

void TVideoWidget::SetPlayer(TCustomPlayer* player) { player_ = player; }

void TVideoWidget::SurfaceSize(int& width, int& height) const {
  width = width_.load();
  height = height_.load();
}

void TVideoWidget::ShowPicture(const FrameBitmap& picture, int x, int y) {
  {
    std::lock_guard lock(mutex_);
    if (picture_.width() != picture.Width() || picture_.height() != picture.Height())
      picture_ = QImage(picture.Width(), picture.Height(), QImage::Format_BGR888);
    const size_t line = size_t(picture.Width()) * 3;
    // Three bytes a pixel, copied row by row because the source rows and the QImage scanlines can
    // be padded differently.
    for (int row = 0; row < picture.Height(); ++row) std::memcpy(picture_.scanLine(row), picture.Row(row), line);
    offset_ = QPoint(x, y);
    hasPicture_ = true;
  }
  // Painted on the widget's own thread; dropped if the widget is gone by then.
  QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

void TVideoWidget::ClearPicture() {
  {
    std::lock_guard lock(mutex_);
    hasPicture_ = false;
  }
  QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

QImage TVideoWidget::Picture() const {
  // This paints as paintEvent does: black at widget size, with the picture drawn at the same
  // offset.
  QImage image(width(), height(), QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  std::lock_guard lock(mutex_);
  if (hasPicture_) painter.drawImage(offset_, picture_);
  return image;
}

void TVideoWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  std::lock_guard lock(mutex_);
  if (!hasPicture_) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  // Black around the picture only: the picture itself covers the rest.
  const QRect pictureRect(offset_, picture_.size());
  const QRegion around = QRegion(rect()) - QRegion(pictureRect);
  for (const QRect& r : around) painter.fillRect(r, Qt::black);
  painter.drawImage(offset_, picture_);
}

void TVideoWidget::resizeEvent(QResizeEvent* event) {
  width_ = event->size().width();
  height_ = event->size().height();
  QWidget::resizeEvent(event);
  // The player is told after the new size is stored, so a SurfaceSize call it makes reads the new
  // values.
  if (player_) player_->SurfaceResized();
}

void TVideoWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (player_) player_->SurfaceExposed();
}

}  // namespace tavo

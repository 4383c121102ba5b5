/*
 * Shows the player's pictures in a Qt widget. The play thread either copies a frame into a
 * TPictureRing slot or gets a 32-bit slot to scale into. Each handed picture queues its own
 * repaint on the widget's thread, and paintEvent draws the ring's current picture with black
 * around it. Width and height are mirrored in atomics so the play thread can read the surface
 * size. Resize and show events are passed on to the player when one is set.
 */
#include "widgets/video_widget.h"

#include <QMetaObject>
#include <QPainter>
#include <QResizeEvent>
#include <cstring>

#include "media/frame_bitmap.h"
#include "player/player.h"

namespace tavo {

TVideoWidget::TVideoWidget(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  // The atomics let SurfaceSize be read from the play thread without calling QWidget members.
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
  QImage& room = ring_.Fill(picture.Width(), picture.Height(), QImage::Format_BGR888);
  // BGR888 uses 3 bytes per pixel. Copying row by row respects QImage's own line stride, which can
  // be wider than the frame's rows.
  const size_t line = size_t(picture.Width()) * 3;
  for (int row = 0; row < picture.Height(); ++row) std::memcpy(room.scanLine(row), picture.Row(row), line);
  Handed(QPoint(x, y));
}

TPictureBuffer32 TVideoWidget::PictureBuffer32(int width, int height) {
  QImage& room = ring_.Fill(width, height, QImage::Format_RGB32);
  // The player writes straight into these bits, using bytesPerLine as the stride. It must then
  // call ShowPicture32 to hand the filled slot over.
  return {room.bits(), int(room.bytesPerLine())};
}

void TVideoWidget::ShowPicture32(int x, int y) { Handed(QPoint(x, y)); }

// Each picture is painted at once by a paint of its own on the widget's
// thread (an update would merge it with the next one); dropped if the widget
// is gone by then.
void TVideoWidget::Handed(QPoint offset) {
  const uint64_t number = ring_.Hand(offset);
  QMetaObject::invokeMethod(
      this,
      [this, number] {
        // The repaint runs only when the ring accepts this number as its current picture.
        if (ring_.MakeCurrent(number)) repaint();
      },
      Qt::QueuedConnection);
}

void TVideoWidget::ClearPicture() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Queued behind any pictures already posted, so the clear takes effect after them on the
        // widget's thread.
        ring_.Clear();
        update();
      },
      Qt::QueuedConnection);
}

QImage TVideoWidget::Picture() const {
  // The snapshot has the widget's size, is black where no picture lies, and draws the current
  // picture at its offset.
  QImage image(width(), height(), QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  ring_.PaintCurrent([&](const QImage& picture, QPoint offset) { painter.drawImage(offset, picture); }, false);
  return image;
}

void TVideoWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const bool painted = ring_.PaintCurrent([&](const QImage& picture, QPoint offset) {
    // Black around the picture only: the picture itself covers the rest.
    const QRegion around = QRegion(rect()) - QRegion(QRect(offset, picture.size()));
    for (const QRect& r : around) painter.fillRect(r, Qt::black);
    painter.drawImage(offset, picture);
  });
  // With no picture, every pixel is painted black. WA_OpaquePaintEvent means Qt does not clear the
  // background first.
  if (!painted) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  // OnFirstPainted fires at most once per widget. ClearPicture does not reset firstPainted_.
  if (!firstPainted_) {
    firstPainted_ = true;
    if (OnFirstPainted) OnFirstPainted();
  }
}

void TVideoWidget::resizeEvent(QResizeEvent* event) {
  // The new size is stored before the player is told, so SurfaceResized can read it through
  // SurfaceSize.
  width_ = event->size().width();
  height_ = event->size().height();
  QWidget::resizeEvent(event);
  if (player_) player_->SurfaceResized();
}

void TVideoWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (player_) player_->SurfaceExposed();
}

}  // namespace tavo

/*
 * Keeps an off-screen RGB32 canvas the size of the widget: callers fill it and stretch pictures
 * into it, paintEvent copies it to the screen, and a resize keeps the old drawing at the top left
 * on black. Fill or a resize must come first, since drawing onto a null canvas is skipped.
 */
#include "tools/picture_box.h"

#include <QPainter>

namespace tavo {

TPictureBox::TPictureBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TPictureBox::Fill(const QColor& colour) {
  if (canvas_.size() != size()) canvas_ = QImage(size(), QImage::Format_RGB32);
  canvas_.fill(colour);
  update();
}

void TPictureBox::DrawStretched(const QImage& picture, const QRect& target) {
  if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0 || canvas_.isNull()) return;
  QPainter p(&canvas_);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(target, picture);
  update();
}

void TPictureBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (canvas_.isNull())
    p.fillRect(rect(), Qt::black);
  else
    p.drawImage(0, 0, canvas_);
}

void TPictureBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (canvas_.size() != size()) {
    QImage next(size(), QImage::Format_RGB32);
    next.fill(Qt::black);
    if (!canvas_.isNull()) QPainter(&next).drawImage(0, 0, canvas_);
    canvas_ = next;
  }
}

}  // namespace tavo

// The green outline a preview draws at the row's stored crop.
#include <QPainter>
#include <QPen>

#include "decorate/decoration_renderer.h"
#include "decorate/frame_image.h"

namespace tavo {

void DrawCropFrame(FrameBitmap& frame, const TlvFilesRecord& crop, TCropFrameKind kind) {
  if (kind == TCropFrameKind::None || !HasPixels(frame)) return;
  double left = crop.FrameCropLeft, top = crop.FrameCropTop;
  // Right and bottom are edge positions, not crop widths. For example, width 640 with
  // FrameCropRight 10 gives 630.
  double right = double(frame.Width()) - crop.FrameCropRight, bottom = double(frame.Height()) - crop.FrameCropBottom;
  if (kind == TCropFrameKind::Inset) {
    // Inset moves the rectangle in by one pixel at the top-left and by two at the bottom-right.
    left += 1;
    top += 1;
    right -= 2;
    bottom -= 2;
  }
  QImage image = FrameImage(frame);
  QPainter painter(&image);
  // The 2-pixel pen is centred on the rectangle's edges, so it covers pixels on both sides of each
  // line.
  QPen pen(QColor(0, 128, 0), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(QPointF(left, top), QPointF(right, bottom)));
}

}  // namespace tavo

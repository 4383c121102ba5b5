/*
 * A frame widget with eight square handles and a dotted inner rectangle that the mouse drags to
 * move or resize, optionally carrying another widget of the same parent inside its handle band. A
 * press records the zone under the pointer, each move turns the pointer's shift into new bounds
 * through SetBounds, which also keeps the carried widget aligned, and the release reports the
 * inner rectangle through OnChange when the bounds differ from those at the press.
 */
#include "tools/rect_tracker.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace tavo {

namespace {

// Half-open ranges: the right and bottom edges lie outside the zone.
bool In(int x, int y, int left, int top, int right, int bottom) {
  return x >= left && x < right && y >= top && y < bottom;
}

}  // namespace

TCustomRectTracker::TCustomRectTracker(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  setMinimumSize(kMinSize, kMinSize);
  SetBounds(0, 0, 65, 65);
}

// Corners are tested before edge midpoints, so where they overlap on a small frame the corner
// wins; the interior, inset by 2, moves the frame.
int TCustomRectTracker::ZoneAt(int x, int y, int w, int h) {
  const int mx = (w - kHandle) / 2;
  const int my = (h - kHandle) / 2;
  if (In(x, y, 0, 0, kHandle, kHandle)) return zTopLeft;
  if (In(x, y, w - kHandle, h - kHandle, w, h)) return zBottomRight;
  if (In(x, y, 0, h - kHandle, kHandle, h)) return zBottomLeft;
  if (In(x, y, w - kHandle, 0, w, kHandle)) return zTopRight;
  if (In(x, y, 0, my, kHandle, my + kHandle)) return zLeft;
  if (In(x, y, w - kHandle, my, w, my + kHandle)) return zRight;
  if (In(x, y, mx, 0, mx + kHandle, kHandle)) return zTop;
  if (In(x, y, mx, h - kHandle, mx + kHandle, h)) return zBottom;
  if (In(x, y, 2, 2, w - 2, h - 2)) return zMove;
  return zNone;
}

Qt::CursorShape TCustomRectTracker::CursorOfZone(int zone) {
  switch (zone) {
    case zLeft:
    case zRight:
      return Qt::SizeHorCursor;
    case zTop:
    case zBottom:
      return Qt::SizeVerCursor;
    case zTopRight:
    case zBottomLeft:
      return Qt::SizeBDiagCursor;
    case zTopLeft:
    case zBottomRight:
      return Qt::SizeFDiagCursor;
    case zMove:
      return Qt::SizeAllCursor;
    default:
      return Qt::ArrowCursor;
  }
}

void TCustomRectTracker::SetBounds(int left, int top, int width, int height) {
  // Neither side falls below kMinSize, whatever size a drag asks for.
  setGeometry(left, top, std::max(width, kMinSize), std::max(height, kMinSize));
  PlaceAcControl();
}

QRect TCustomRectTracker::InnerRect() const { return QRect(QPoint(2, 2), QPoint(width() - 3, height() - 3)); }

void TCustomRectTracker::SetAcControl(QWidget* control) {
  if (control == this) return;
  acControl_ = control;
  if (!acControl_) return;
  const QRect g = acControl_->geometry();
  // The frame grows by kHandle on each side of the control, the inverse of PlaceAcControl.
  SetBounds(g.x() - kHandle, g.y() - kHandle, g.width() + 2 * kHandle, g.height() + 2 * kHandle);
}

void TCustomRectTracker::PlaceAcControl() {
  if (!acControl_) return;
  if (acControl_->parentWidget() != parentWidget()) {
    acControl_ = nullptr;  // cannot be placed in our coordinates: let it go
    return;
  }
  acControl_->setGeometry(x() + kHandle, y() + kHandle, std::max(0, width() - 2 * kHandle),
                          std::max(0, height() - 2 * kHandle));
}

void TCustomRectTracker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = width(), h = height();
  // Inverting dots stay visible over any picture.
  p.setCompositionMode(QPainter::RasterOp_SourceOrNotDestination);
  p.setPen(QPen(Qt::black, 1, Qt::DotLine));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRect(QPoint(2, 2), QPoint(w - 3, h - 3)));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  const int mx = (w - kHandle) / 2, my = (h - kHandle) / 2;
  const QPoint squares[] = {{0, 0},  {w - kHandle, 0},  {0, h - kHandle}, {w - kHandle, h - kHandle},
                            {mx, 0}, {mx, h - kHandle}, {0, my},          {w - kHandle, my}};
  // Light squares in a dark outline: seen on dark and on light pictures.
  for (const QPoint& s : squares) {
    const QRect handle(s, QSize(kHandle, kHandle));
    p.fillRect(handle, QColor(20, 20, 20));
    p.fillRect(handle.adjusted(1, 1, -1, -1), QColor(250, 250, 250));
  }
}

void TCustomRectTracker::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // Only the left button starts a drag; other buttons still reach OnMouseDown.
  if (event->button() == Qt::LeftButton) {
    downBounds_ = geometry();
    press_ = pos;
    zone_ = ZoneAt(pos.x(), pos.y(), width(), height());
  }
  if (OnMouseDown) OnMouseDown(*this, pos.x(), pos.y());
}

void TCustomRectTracker::mouseMoveEvent(QMouseEvent* event) {
  const int x = event->position().toPoint().x();
  const int y = event->position().toPoint().y();
  if (zone_ != zNone) {
    const int dx = x - press_.x(), dy = y - press_.y();
    int l = this->x(), t = this->y(), w = width(), h = height();
    const auto moveLeft = [&] { l += dx, w -= dx; };
    const auto moveTop = [&] { t += dy, h -= dy; };
    // Without these guards a left or top drag at minimum size would still shift the edge while
    // SetBounds clamps the size, sliding the whole frame.
    const bool canShrinkW = w > kMinSize || dx <= 0;
    const bool canShrinkH = h > kMinSize || dy <= 0;
    switch (zone_) {
      // A left edge drag moves the widget with the pointer, so local coordinates stay near the
      // press point and press_ is kept.
      case zLeft:
        if (canShrinkW) moveLeft();
        break;
      case zRight:
        w += dx;
        // Growing a right edge moves the edge with the pointer, so the press point is reset to
        // keep dx incremental: press at 60, move to 70, width grows by 10 and the next move counts
        // from 70.
        press_.setX(x);
        break;
      case zTop:
        if (canShrinkH) moveTop();
        break;
      case zBottom:
        h += dy;
        press_.setY(y);
        break;
      case zTopLeft:
        if (canShrinkW) {
          moveLeft();
          if (canShrinkH) moveTop();
        } else if (canShrinkH) {
          moveTop();
        }
        break;
      case zTopRight:
        w += dx;
        if (canShrinkH) moveTop();
        press_.setX(x);
        break;
      case zBottomLeft:
        h += dy;
        if (canShrinkW) moveLeft();
        press_.setY(y);
        break;
      case zBottomRight:
        w += dx, h += dy;
        press_ = QPoint(x, y);
        break;
      case zMove:
        l += dx, t += dy;
        break;
      default:
        break;
    }
    SetBounds(l, t, w, h);
  }
  // The cursor follows the zone under the pointer even when no drag is running.
  setCursor(CursorOfZone(ZoneAt(x, y, width(), height())));
  if (OnMouseMove) OnMouseMove(*this, x, y);
}

void TCustomRectTracker::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // zNone and the (-1, -1) press end the drag; later moves only update the cursor.
  zone_ = zNone;
  press_ = QPoint(-1, -1);
  if (OnMouseUp) OnMouseUp(*this, pos.x(), pos.y());
  // The reported rectangle is InnerRect shifted into parent coordinates, sent only when the bounds
  // changed between press and release.
  if (geometry() != downBounds_ && OnChange)
    OnChange(*this, QRect(QPoint(x() + 2, y() + 2), QPoint(x() + width() - 3, y() + height() - 3)));
}

}  // namespace tavo

#pragma once
// A rectangle the user drags and resizes with the mouse over a picture: eight
// handles, a dotted outline, the minimum size 10 x 10.
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>

namespace tavo {

class TCustomRectTracker;
using TTrackerEvent = std::function<void(TCustomRectTracker& sender, const QRect& trackRect)>;
using TTrackerMouseEvent = std::function<void(TCustomRectTracker& sender, int x, int y)>;

class TCustomRectTracker : public QWidget {
  Q_OBJECT
 public:
  // Zones under a point: edges, corners, the inside (move) and none.
  enum Zone {
    zLeft = 0,
    zRight = 1,
    zTop = 2,
    zBottom = 3,
    zTopLeft = 4,
    zTopRight = 5,
    zBottomLeft = 6,
    zBottomRight = 7,
    zMove = 8,
    zNone = 9
  };
  static constexpr int kMinSize = 10;
  static constexpr int kHandle = 5;

  explicit TCustomRectTracker(QWidget* parent = nullptr);

  // The zone of a point in the control's coordinates for a control of w x h.
  static int ZoneAt(int x, int y, int w, int h);
  static Qt::CursorShape CursorOfZone(int zone);

  // Bounds in the parent's coordinates, limited to the minimum size.
  void SetBounds(int left, int top, int width, int height);
  void SetBounds(const QRect& r) { SetBounds(r.x(), r.y(), r.width(), r.height()); }
  int Left() const { return x(); }
  int Top() const { return y(); }
  // (2, 2, Width - 2, Height - 2) in the control's coordinates.
  QRect InnerRect() const;
  int ActiveZone() const { return zone_; }

  // A control kept 5 pixels inside the tracker (none by default); all
  // bounds changes go through SetBounds, which places it.
  QWidget* AcControl() const { return acControl_; }
  void SetAcControl(QWidget* control);

  TTrackerEvent OnChange;
  TTrackerMouseEvent OnMouseDown;
  TTrackerMouseEvent OnMouseMove;
  TTrackerMouseEvent OnMouseUp;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void PlaceAcControl();

  QPoint press_{-1, -1};
  int zone_ = zNone;
  QRect downBounds_;
  QPointer<QWidget> acControl_;
};

class TRectTracker : public TCustomRectTracker {
  Q_OBJECT
 public:
  using TCustomRectTracker::TCustomRectTracker;
};

}  // namespace tavo

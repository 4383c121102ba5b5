// The rectangle tracker: hit zones, cursors, drags by zone, the minimum size,
// the change event, the attached control and handles that show on any picture.
#include <gtest/gtest.h>

#include <algorithm>

#include <QImage>
#include <QTest>
#include <QWidget>

#include "tools/rect_tracker.h"

using namespace tavo;
using Z = TCustomRectTracker;

namespace {

// Drives TRectTracker and its static helpers with Qt test mouse events on child widgets. ZoneAt
// and CursorOfZone are pure lookups, checked against tables. Each drag presses, moves in two steps
// and releases, then checks the new geometry. It also checks that ActiveZone is back to none and
// that OnChange fired once with the bounds shrunk by 2 on each side. SetBounds keeps a 10 x 10
// minimum, and an attached control stays 5 pixels inside the tracker whichever of the two is
// moved.
struct ZoneCase {
  int x, y, zone;
};

// A 100 x 60 tracker: middles at x 47..51 and y 27..31.
TEST(RectTracker, HitZonesInTheirOrder) {
  // Corner handles are 5 x 5 squares (0..4 and 95..99). Outside the handles, an outer ring two
  // pixels wide is none and everything within it is move. Where a corner and an edge zone overlap,
  // the corner wins.
  const ZoneCase cases[] = {
      {0, 0, Z::zTopLeft},      {4, 4, Z::zTopLeft},       {5, 5, Z::zMove},          {99, 59, Z::zBottomRight},
      {95, 55, Z::zBottomRight}, {0, 59, Z::zBottomLeft},  {4, 55, Z::zBottomLeft},   {99, 0, Z::zTopRight},
      {95, 4, Z::zTopRight},    {0, 27, Z::zLeft},         {4, 31, Z::zLeft},         {0, 32, Z::zNone},
      {99, 29, Z::zRight},      {47, 0, Z::zTop},          {51, 4, Z::zTop},          {52, 0, Z::zNone},
      {49, 59, Z::zBottom},     {50, 30, Z::zMove},        {2, 2, Z::zTopLeft},       {1, 20, Z::zNone},
      {97, 20, Z::zMove},       {98, 20, Z::zNone},        {20, 57, Z::zMove},        {20, 58, Z::zNone},
      {100, 30, Z::zNone},      {-1, 0, Z::zNone},
  };
  // ZoneAt is static and takes the size as arguments, so no widget is needed.
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(Z::ZoneAt(c.x, c.y, 100, 60), c.zone);
  }
}

TEST(RectTracker, CursorOfEachZone) {
  const std::pair<int, Qt::CursorShape> cases[] = {
      {Z::zLeft, Qt::SizeHorCursor},     {Z::zRight, Qt::SizeHorCursor},      {Z::zTop, Qt::SizeVerCursor},
      {Z::zBottom, Qt::SizeVerCursor},   {Z::zTopRight, Qt::SizeBDiagCursor}, {Z::zBottomLeft, Qt::SizeBDiagCursor},
      {Z::zTopLeft, Qt::SizeFDiagCursor}, {Z::zBottomRight, Qt::SizeFDiagCursor}, {Z::zMove, Qt::SizeAllCursor},
      {Z::zNone, Qt::ArrowCursor}};
  for (const auto& [zone, cursor] : cases) EXPECT_EQ(Z::CursorOfZone(zone), cursor) << zone;
}

struct DragCase {
  const char* name;
  QRect start;    // bounds before
  QPoint press;   // in the tracker's coordinates
  QPoint delta;
  QRect after;
};

TEST(RectTracker, DragsMoveTheEdgesOfTheirZone) {
  const DragCase cases[] = {
      {"move", {50, 40, 100, 60}, {50, 30}, {7, -5}, {57, 35, 100, 60}},
      {"left edge out", {50, 40, 100, 60}, {2, 29}, {-10, 0}, {40, 40, 110, 60}},
      {"left edge in", {50, 40, 100, 60}, {2, 29}, {30, 0}, {80, 40, 70, 60}},
      {"right edge", {50, 40, 100, 60}, {97, 29}, {12, 0}, {50, 40, 112, 60}},
      {"top edge", {50, 40, 100, 60}, {49, 2}, {0, 9}, {50, 49, 100, 51}},
      {"bottom edge", {50, 40, 100, 60}, {49, 57}, {0, -20}, {50, 40, 100, 40}},
      {"top-left", {50, 40, 100, 60}, {1, 1}, {5, 6}, {55, 46, 95, 54}},
      {"top-right", {50, 40, 100, 60}, {98, 1}, {5, 6}, {50, 46, 105, 54}},
      {"bottom-left", {50, 40, 100, 60}, {1, 58}, {5, 6}, {55, 40, 95, 66}},
      {"bottom-right", {50, 40, 100, 60}, {98, 58}, {-5, -6}, {50, 40, 95, 54}},
      // The minimum size holds; a shrinking edge of a minimum-size side stays.
      {"right edge below the minimum", {50, 40, 100, 60}, {97, 29}, {-95, 0}, {50, 40, 10, 60}},
      {"bottom edge below the minimum", {50, 40, 100, 60}, {49, 57}, {0, -70}, {50, 40, 100, 10}},
      {"left edge of a minimum width", {50, 40, 10, 60}, {1, 29}, {4, 0}, {50, 40, 10, 60}},
      {"top edge of a minimum height", {50, 40, 100, 10}, {49, 1}, {0, 3}, {50, 40, 100, 10}},
      {"top-left at minimum width moves only the top", {50, 40, 10, 60}, {1, 1}, {3, 4}, {50, 44, 10, 56}},
      {"top-right at minimum height widens only", {50, 40, 100, 10}, {98, 1}, {6, 3}, {50, 40, 106, 10}},
      {"nowhere", {50, 40, 100, 60}, {1, 20}, {10, 10}, {50, 40, 100, 60}},
  };
  // The edges of each zone follow the mouse. Dragging the left edge out by 10 moves it to 40 and
  // widens the tracker to 110. A shrinking edge stops at size 10, and the left or top edge of a
  // side already at the minimum does not move.
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget parent;
    parent.resize(400, 300);
    TRectTracker tracker(&parent);
    tracker.SetBounds(c.start);
    int changes = 0;
    QRect changed;
    tracker.OnChange = [&](TCustomRectTracker&, const QRect& r) {
      ++changes;
      changed = r;
    };
    QTest::mousePress(&tracker, Qt::LeftButton, {}, c.press);
    // Two steps: each move is measured from where the last one left the edge.
    const QPoint half(c.delta.x() / 2, c.delta.y() / 2);
    QTest::mouseMove(&tracker, c.press + half);
    // A dragged top or left edge has already moved the tracker. The next point is therefore given
    // in its shifted coordinates, so that it still reaches press plus delta in the parent.
    const QPoint moved = tracker.geometry().topLeft() - c.start.topLeft();
    QTest::mouseMove(&tracker, c.press + c.delta - moved);
    const QPoint moved2 = tracker.geometry().topLeft() - c.start.topLeft();
    QTest::mouseRelease(&tracker, Qt::LeftButton, {}, c.press + c.delta - moved2);
    EXPECT_EQ(tracker.geometry(), c.after);
    EXPECT_EQ(tracker.ActiveZone(), Z::zNone);
    if (c.after != c.start) {
      EXPECT_EQ(changes, 1);
      // OnChange reports the bounds inset by 2 on each side, the same inset that InnerRect gives.
      EXPECT_EQ(changed, QRect(QPoint(c.after.x() + 2, c.after.y() + 2),
                               QPoint(c.after.right() - 2, c.after.bottom() - 2)));
    } else {
      EXPECT_EQ(changes, 0);
    }
  }
}

TEST(RectTracker, StartsAt65AndNeverGoesBelowTheMinimum) {
  QWidget parent;
  TRectTracker tracker(&parent);
  EXPECT_EQ(tracker.size(), QSize(65, 65));
  // A width of 3 and a height of -4 are both raised to the minimum of 10. The inner rectangle then
  // starts 2 in from each side, which makes it 6 x 6.
  tracker.SetBounds(5, 6, 3, -4);
  EXPECT_EQ(tracker.geometry(), QRect(5, 6, 10, 10));
  EXPECT_EQ(tracker.InnerRect(), QRect(2, 2, 6, 6));
}

TEST(RectTracker, HoveringSetsTheCursorAndMovesNothing) {
  QWidget parent;
  parent.resize(300, 300);
  TRectTracker tracker(&parent);
  tracker.SetBounds(10, 10, 100, 60);
  // The parent is shown and exposed so that button-less mouse moves reach the tracker and set its
  // cursor.
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  QTest::mouseMove(&tracker, QPoint(98, 29));
  EXPECT_EQ(tracker.cursor().shape(), Qt::SizeHorCursor);
  QTest::mouseMove(&tracker, QPoint(50, 30));
  EXPECT_EQ(tracker.cursor().shape(), Qt::SizeAllCursor);
  EXPECT_EQ(tracker.geometry(), QRect(10, 10, 100, 60));
}

TEST(RectTracker, AttachedControlStaysFivePixelsInside) {
  QWidget parent;
  parent.resize(300, 300);
  QWidget inner(&parent);
  inner.setGeometry(40, 50, 100, 80);
  TRectTracker tracker(&parent);
  tracker.SetAcControl(&tracker);  // itself: ignored
  EXPECT_EQ(tracker.AcControl(), nullptr);
  tracker.SetAcControl(&inner);
  // The tracker takes the control's geometry grown by 5 on each side. Moving the tracker then
  // places the control 5 inside it.
  EXPECT_EQ(tracker.geometry(), QRect(35, 45, 110, 90));
  tracker.SetBounds(20, 20, 60, 40);
  EXPECT_EQ(inner.geometry(), QRect(25, 25, 50, 30));
}

TEST(RectTracker, HandlesShowOnDarkAndOnLightPictures) {
  for (const QColor picture : {QColor(Qt::black), QColor(8, 12, 30), QColor(Qt::white), QColor(128, 128, 128)}) {
    SCOPED_TRACE(picture.name().toStdString());
    QWidget parent;
    parent.resize(200, 150);
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, picture);
    parent.setPalette(palette);
    TRectTracker tracker(&parent);
    tracker.SetBounds(40, 30, 100, 60);
    const QImage shot = parent.grab().toImage();
    // k is the side of a handle square. The eight squares sit at the corners and side middles of
    // the 100 x 60 bounds, drawn at 40,30.
    const int w = 100, h = 60, k = TCustomRectTracker::kHandle;
    const QPoint corners[] = {{0, 0},          {w - k, 0},          {0, h - k},       {w - k, h - k},
                              {(w - k) / 2, 0}, {(w - k) / 2, h - k}, {0, (h - k) / 2}, {w - k, (h - k) / 2}};
    for (const QPoint& corner : corners) {
      // Each square holds a clearly light and a clearly dark pixel, one of
      // which stands out from the picture around it.
      int lightest = 0, darkest = 255;
      for (int y = 0; y < k; ++y)
        for (int x = 0; x < k; ++x) {
          const int v = qGray(shot.pixel(QPoint(40, 30) + corner + QPoint(x, y)));
          lightest = std::max(lightest, v);
          darkest = std::min(darkest, v);
        }
      // Together, the limits of 230 and 40 on qGray require each handle to show over black,
      // near-black, white and mid grey.
      EXPECT_GE(lightest, 230) << corner.x() << "," << corner.y();
      EXPECT_LE(darkest, 40) << corner.x() << "," << corner.y();
    }
  }
}

}  // namespace

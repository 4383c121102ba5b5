#pragma once
// Window sizes for pictures: a 4K or 8K picture, or a tall portrait one, gets
// a window that fits the screen with its shape kept, never one larger than
// the screen.
#include <QSize>

class QScreen;
class QWidget;

namespace tavo {

// The largest size of the picture's shape within bounds, never larger than
// the picture itself; an empty size for an empty picture.
QSize FitWithin(QSize picture, QSize bounds);

// The size a window showing the picture takes on the screen (the primary one
// when none is given): at most nine tenths of its free area in each
// direction, leaving room for the window frame and panels.
QSize FitOnScreen(QSize picture, const QScreen* screen = nullptr);

}  // namespace tavo

/*
 * Scales a picture size down to fit within bounds while keeping its shape. FitOnScreen takes nine
 * tenths of a screen's free area as the bounds and hands them to FitWithin.
 */
#include "widgets/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace tavo {

QSize FitWithin(QSize picture, QSize bounds) {
  if (picture.isEmpty()) return {};
  // An empty bounds size means no limit, so the picture keeps its own size.
  if (bounds.isEmpty() || (picture.width() <= bounds.width() && picture.height() <= bounds.height())) return picture;
  // Both axes share the smaller ratio. For example, 3840x2160 in 1728x972 gives min(0.45, 0.45) =
  // 0.45, which makes 1728x972.
  const double scale = std::min(double(bounds.width()) / picture.width(), double(bounds.height()) / picture.height());
  // The max(1, ...) keeps a very thin picture from rounding down to a zero width or height.
  return {std::max(1, int(std::lround(picture.width() * scale))), std::max(1, int(std::lround(picture.height() * scale)))};
}

QSize FitOnScreen(QSize picture, const QScreen* screen) {
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return picture;
  const QSize free = screen->availableGeometry().size();
  return FitWithin(picture, QSize(free.width() * 9 / 10, free.height() * 9 / 10));
}

}  // namespace tavo

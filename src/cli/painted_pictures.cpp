/*
 * Counts the watched widget's paint events that show a picture newer than the last one counted,
 * and times the first of them.
 */
#include "cli/painted_pictures.h"

#include <QEvent>

namespace tavo::cli {

bool TPaintedPictures::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint) {
    const int handed = handed_.load();
    // Several pictures handed over between two paints count once, and a paint with nothing new
    // counts none.
    if (handed != painted_) {
      if (count_++ == 0) {
        firstAt_ = std::chrono::steady_clock::now();
        firstWallClock_ = std::chrono::system_clock::now();
        if (OnFirst) OnFirst();
      }
      painted_ = handed;
    }
  }
  return QObject::eventFilter(watched, event);
}

double TPaintedPictures::FirstWallClock() const {
  return std::chrono::duration<double>(firstWallClock_.time_since_epoch()).count();
}

}  // namespace tavo::cli

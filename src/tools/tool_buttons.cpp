/*
 * Factory helpers that make widgets as children of parent, so Qt's parent ownership frees them;
 * each sets an object name, and the push button and label are also placed.
 */
#include "tools/tool_buttons.h"

#include <QStyle>

namespace tavo {

QToolButton* MakePlayButton(QWidget* parent, const char* objectName, bool pause) {
  auto* b = new QToolButton(parent);
  b->setObjectName(objectName);
  // The icon comes from parent's style, so parent must not be null here.
  b->setIcon(parent->style()->standardIcon(pause ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
  b->setToolTip(pause ? "pause" : "play");
  b->resize(26, 24);
  return b;
}

QPushButton* MakeButton(QWidget* parent, const QString& caption, const char* objectName, int x, int y, int width,
                        int height) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(objectName);
  b->setGeometry(x, y, width, height);
  return b;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, const char* objectName) {
  auto* l = new QLabel(text, parent);
  if (objectName) l->setObjectName(objectName);
  l->move(x, y);
  l->adjustSize();
  return l;
}

}  // namespace tavo

#pragma once
// Small pieces the three tool windows share: the play/pause buttons and a
// label placed by its top-left corner.
#include <QLabel>
#include <QToolButton>

namespace tavo {

// "play" or "pause" button with its media icon and hint.
QToolButton* MakePlayButton(QWidget* parent, const char* objectName, bool pause);
QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, const char* objectName = nullptr);

}  // namespace tavo

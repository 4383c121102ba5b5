#pragma once
// Small pieces the three tool windows share: the play/pause buttons and a
// label placed by its top-left corner.
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace tavo {

// "play" or "pause" button with its media icon and hint.
QToolButton* MakePlayButton(QWidget* parent, const char* objectName, bool pause);
QPushButton* MakeButton(QWidget* parent, const QString& caption, const char* objectName, int x, int y,
                        int width = 100, int height = 28);
QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, const char* objectName = nullptr);

}  // namespace tavo

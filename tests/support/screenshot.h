#pragma once
// Saves what a window shows as build/screenshots/<name>.png, for looking at.
#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace tavo::test {

inline QString SaveScreenshot(QWidget& widget, const QString& name) {
  const QString dir = QStringLiteral(TAVO_BUILD_DIR_PATH) + "/screenshots";
  QDir().mkpath(dir);
  const QString path = dir + "/" + name + ".png";
  widget.grab().save(path);
  return path;
}

}  // namespace tavo::test

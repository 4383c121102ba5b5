#include "app/desktop.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace tavo {

TDesktop SystemDesktop() {
  TDesktop d;
  d.OpenFolder = [](const QString& folder) { return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
  d.OpenUrl = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
  d.PowerOff = [] { return QProcess::startDetached("systemctl", {"poweroff"}); };
  return d;
}

}  // namespace tavo

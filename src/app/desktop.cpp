#include "app/desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace tavo {

TDesktop SystemDesktop() {
  TDesktop d;
  d.OpenFolder = [](const QString& folder) { return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
  d.OpenUrl = [](const QString& url) { return QDesktopServices::openUrl(QUrl(url)); };
  d.PowerOff = [] { return QProcess::startDetached("systemctl", {"poweroff"}); };
  d.Notify = [](const QString& title, const QString& text) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                      "org.freedesktop.Notifications", "Notify");
    // app name, replaces id, icon, summary, body, actions, hints, timeout (server's default)
    call << QString("tavo") << 0u << QString("tavo") << title << text << QStringList() << QVariantMap() << -1;
    // Not waited for: without a service the bus answers with an error nobody reads.
    return bus.send(call);
  };
  return d;
}

}  // namespace tavo

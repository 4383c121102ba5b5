#pragma once
// What the windows ask of the desktop: a folder shown in the file manager, a
// web address opened, the computer powered off, a notification shown. Replaceable, so that tests
// record the requests instead (and never power anything off).
#include <QString>
#include <functional>

namespace tavo {

struct TDesktop {
  std::function<bool(const QString& folder)> OpenFolder;
  std::function<bool(const QString& url)> OpenUrl;
  std::function<bool()> PowerOff;
  // False when nothing could be sent (no session bus).
  std::function<bool(const QString& title, const QString& text)> Notify;
};

// QDesktopServices for folders and addresses; "systemctl poweroff"; the
// freedesktop notification service on the session bus, where there is one.
TDesktop SystemDesktop();

}  // namespace tavo

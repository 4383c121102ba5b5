#pragma once
// What the windows ask of the desktop: a folder shown in the file manager, a
// web address opened, the computer powered off. Replaceable, so that tests
// record the requests instead (and never power anything off).
#include <QString>
#include <functional>

namespace tavo {

struct TDesktop {
  std::function<bool(const QString& folder)> OpenFolder;
  std::function<bool(const QString& url)> OpenUrl;
  std::function<bool()> PowerOff;
};

// QDesktopServices for folders and addresses; "systemctl poweroff".
TDesktop SystemDesktop();

}  // namespace tavo

#pragma once
class QApplication;

namespace tavo {

// Installs the main-thread dispatcher, loads the media libraries and shows the
// main window; returns the application's exit code.
int RunApplication(QApplication& app);

}  // namespace tavo

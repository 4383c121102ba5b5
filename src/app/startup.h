#pragma once
class QApplication;

namespace tavo {

// Shows the splash, creates the main window and runs the event loop; returns
// the application's exit code.
int RunApplication(QApplication& app);

}  // namespace tavo

#pragma once
// The program's QApplication: errors that reach the event loop are shown by
// one handler instead of ending the program.
#include <QApplication>
#include <exception>
#include <functional>
#include <string>

namespace tavo {

// The text an error is shown with: a "." is appended when the text is not
// empty and its last character sorts after ".".
std::string ErrorMessageText(std::string text);

// The application's title, the caption of its own message boxes. Held as the
// application name: Qt would append a display name to every window title.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// Shows an error under the application's title: an engine error with a
// warning icon, anything else with an error icon.
void ShowApplicationError(std::exception_ptr error);

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
  // Set by the main window when it is created; errors before that are printed.
  void SetErrorHandler(std::function<void(std::exception_ptr)> handler) { handler_ = std::move(handler); }

 private:
  std::function<void(std::exception_ptr)> handler_;
};

}  // namespace tavo

/*
 * Sends errors that escape event delivery to one place: TApplication::notify catches any exception
 * thrown while an event is delivered and hands it to the handler given to SetErrorHandler, or
 * prints it to stderr when none is set. ShowApplicationError shows such an error in a message box,
 * its icon chosen by the exception's type and its text given a final period by ErrorMessageText.
 */
#include "app/application.h"

#include <QMessageBox>
#include <cstdio>

#include "engine/ffmpeg_exception.h"

namespace tavo {

std::string ErrorMessageText(std::string text) {
  // The bytes are compared unsigned: "Disk full" becomes "Disk full.", and so does text ending in
  // a digit or in a UTF-8 byte; text ending in ".", "!", ")" or a space, which sort at or before
  // ".", stays as it is.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) text += '.';
  return text;
}

void SetApplicationTitle(const QString& title) { QCoreApplication::setApplicationName(title); }

QString ApplicationTitle() { return QCoreApplication::applicationName(); }

void ShowApplicationError(std::exception_ptr error) {
  if (!error) return;
  QMessageBox::Icon icon = QMessageBox::Critical;
  std::string text;
  try {
    std::rethrow_exception(error);
  } catch (const FFmpegException& e) {
    icon = QMessageBox::Warning;
    text = e.what();
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "Unknown error";
  }
  QMessageBox box(icon, ApplicationTitle(), QString::fromStdString(ErrorMessageText(text)),
                  QMessageBox::Ok, QApplication::activeWindow());
  box.setObjectName("msgApplicationError");
  box.exec();
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (handler_) {
      handler_(error);
    } else {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
      } catch (...) {
        std::fprintf(stderr, "unknown error\n");
      }
    }
    // Reports the event as unhandled; the event loop carries on.
    return false;
  }
}

}  // namespace tavo

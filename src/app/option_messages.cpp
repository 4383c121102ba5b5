/*
 * Shows modal, OK-only message boxes for the option boxes: plain messages under the application
 * title, input errors under their own caption, and conversion errors with a critical icon.
 */
#include "app/option_messages.h"

#include <QMessageBox>
#include <string>

#include "app/application.h"
#include "profiles/option_input.h"

namespace tavo {

namespace {

void Show(QWidget* parent, QMessageBox::Icon icon, const QString& caption, std::string_view text) {
  QMessageBox box(icon, caption, QString::fromUtf8(text.data(), int(text.size())), QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace

void ShowMessage(QWidget* parent, std::string_view text) {
  Show(parent, QMessageBox::NoIcon, ApplicationTitle(), text);
}

void ShowInputError(QWidget* parent, std::string_view text) {
  Show(parent, QMessageBox::NoIcon, kCaptionInputError, text);
}

void ShowConversionError(QWidget* parent, std::string_view text) {
  std::string shown(text);
  // "failed" gets a period; a text ending in '.', '!', ')' or a space is left as it is.
  if (!shown.empty() && static_cast<unsigned char>(shown.back()) > '.') shown += '.';
  Show(parent, QMessageBox::Critical, ApplicationTitle(), shown);
}

}  // namespace tavo

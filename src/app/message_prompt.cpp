/*
 * Shows the core's warnings and yes-or-no questions as modal message boxes over the parent widget
 * given at construction; Question is true only when Yes is pressed.
 */
#include "app/message_prompt.h"

#include <QMessageBox>

namespace tavo {

void TMessagePrompt::Warning(const std::string& caption, const std::string& text) {
  QMessageBox::warning(parent_, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok);
}

bool TMessagePrompt::Question(const std::string& caption, const std::string& text) {
  return QMessageBox::question(parent_, QString::fromStdString(caption), QString::fromStdString(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace tavo

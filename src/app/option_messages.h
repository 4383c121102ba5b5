#pragma once
// The message boxes of the option boxes: plain messages under the
// application's title, the frame size correction, conversion errors.
#include <string_view>

class QWidget;

namespace tavo {

void ShowMessage(QWidget* parent, std::string_view text);
// Caption "Input Error!", an OK button.
void ShowInputError(QWidget* parent, std::string_view text);
// An error icon under the application's title; the text gets a "." when
// it does not end in "." or a character before it.
void ShowConversionError(QWidget* parent, std::string_view text);

}  // namespace tavo

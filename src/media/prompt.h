#pragma once
// What the core asks of the user: message boxes in the windows, printed text
// and a fixed answer on the command line, a recorder in tests.
#include <string>

namespace tavo {

class IPrompt {
 public:
  virtual ~IPrompt() = default;
  // A warning with an OK button.
  virtual void Warning(const std::string& caption, const std::string& text) = 0;
  // A question with Yes and No buttons; true for Yes.
  virtual bool Question(const std::string& caption, const std::string& text) = 0;
};

}  // namespace tavo

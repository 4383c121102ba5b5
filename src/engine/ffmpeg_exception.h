#pragma once
#include <stdexcept>
#include <string>

namespace tavo {

// Raised by the conversion engine for option and set-up errors; the message is
// the text the user sees.
class FFmpegException : public std::runtime_error {
 public:
  explicit FFmpegException(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tavo

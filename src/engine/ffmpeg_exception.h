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

// Throws an FFmpegException with the text.
[[noreturn]] void Raise(const std::string& text);

// A request the job turns down (a file it cannot open, a codec it does not
// know): thrown inside the engine and caught by the public call that met it,
// which returns false or -1 with the text as LastErrMsg. Never leaves the
// engine.
class TJobRefusal : public std::runtime_error {
 public:
  explicit TJobRefusal(const std::string& message) : std::runtime_error(message) {}
};
[[noreturn]] void Refuse(const std::string& text);

}  // namespace tavo

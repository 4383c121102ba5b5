#pragma once
// The single logger for library messages (av_log) and the media components'
// own messages. Library pieces are assembled per thread into whole lines.
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "media/component.h"

namespace tavo {

enum TLogLevel : uint8_t { llQuiet, llPanic, llFatal, llError, llWarning, llInfo, llVerbose, llDebug };

// The libraries' level scale: quiet -8, panic 0, ... debug 48.
constexpr int LibraryLevel(TLogLevel level) { return (int(level) - 1) * 8; }
constexpr TLogLevel LogLevelFromLibrary(int libraryLevel) {
  int v = libraryLevel / 8 + 1;
  return TLogLevel(v < 0 ? 0 : v > 7 ? 7 : v);
}

// Library messages above this level are dropped at once.
extern std::atomic<int> LibraryLogLevel;

using TLogEvent =
    std::function<void(const TFFBaseComponent* sender, uint32_t threadId, TLogLevel level, const std::string& msg)>;

struct TLogInfo {
  const TFFBaseComponent* Sender = nullptr;
  uint32_t ThreadID = 0;
  TLogLevel LogLevel = llInfo;
  std::string Msg;
};

class TFFLogger : public TFFBaseComponent {
 public:
  TFFLogger();  // a second instance throws "Allow creating only one instance of TFFLogger."
  ~TFFLogger() override;
  TFFLogger(const TFFLogger&) = delete;
  TFFLogger& operator=(const TFFLogger&) = delete;

  TLogLevel LogLevel() const { return logLevel_.load(); }
  void SetLogLevel(TLogLevel level);
  bool TriggerEventInMainThread() const { return triggerInMainThread_.load(); }
  void SetTriggerEventInMainThread(bool value) { triggerInMainThread_ = value; }
  void SetOnLog(TLogEvent handler);

  void ApplyLibraryLevel();
  // Installs the library callback and level; called each time avutil is bound.
  void HookLibraryLog();
  // A level name ("quiet" ... "debug", any case) or a library level number.
  // Throws std::invalid_argument for anything else.
  void ParseLogLevel(const std::string& text);

  void Log(const TFFBaseComponent* sender, TLogLevel level, const std::string& text);
  void LogFmt(const TFFBaseComponent* sender, TLogLevel level, const char* fmt, ...)
      __attribute__((format(printf, 4, 5)));

  // Body of the library callback: one piece of a library message.
  void LibraryMessage(void* avcl, int level, const char* fmt, va_list args);

 private:
  void Fire(TLogInfo info);

  std::atomic<TLogLevel> logLevel_;
  std::atomic<bool> triggerInMainThread_{true};
  mutable std::mutex mutex_;  // guards onLog_ and pending_
  TLogEvent onLog_;
  std::map<uint32_t, std::string> pending_;  // each thread's unfinished line
};

TFFLogger& FFLogger();

// The calling thread's id as the logger reports it.
uint32_t CurrentThreadId();

// printf-style formatting into a std::string, any length.
std::string VFormat(const char* fmt, va_list args);
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tavo

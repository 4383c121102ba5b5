/*
 * Routes two kinds of messages to one handler: the components' own through Log and LogFmt, and the
 * libraries' av_log output through a C callback installed by HookLibraryLog. Both are filtered by
 * level first, then Fire copies the handler under mutex_ and calls it outside the lock, posting to
 * the main thread when triggerInMainThread_ is set. Library pieces are buffered per thread id in
 * pending_ until a newline ends a line. LibraryLogLevel mirrors the level given to the library, so
 * the callback can drop messages without taking any lock.
 */
#include "media/logger.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <stdexcept>

#include "media/assert.h"
#include "media/ffapi.h"
#include "media/main_thread.h"

namespace tavo {

// 32 is info on the library scale, which LogLevelFromLibrary maps to llInfo (32 / 8 + 1 = 5).
std::atomic<int> LibraryLogLevel{32};

namespace {

std::atomic<bool> g_loggerExists{false};

void LibraryLogCallback(void* avcl, int level, const char* fmt, va_list args) {
  // Checked before any formatting, so a message above the level costs one atomic load.
  if (level > LibraryLogLevel.load(std::memory_order_relaxed)) return;
  FFLogger().LibraryMessage(avcl, level, fmt, args);
}

}  // namespace

uint32_t CurrentThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

std::string VFormat(const char* fmt, va_list args) {
  // Library messages go through the C library bound by the loader when it is
  // there, as the libraries' own formatting does.
  auto vsn = ff::vsnprintf ? ff::vsnprintf : &std::vsnprintf;
  // Most messages fit here; a longer one is measured by this call and formatted a second time into
  // a string of exactly that length.
  char small[2048];
  va_list copy;
  // A va_list is used up by formatting, so each pass works on a copy and args stays valid for the
  // second one.
  va_copy(copy, args);
  int n = vsn(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return {};
  if (size_t(n) < sizeof small) return std::string(small, size_t(n));
  std::string text(size_t(n), '\0');
  va_copy(copy, args);
  vsn(text.data(), text.size() + 1, fmt, copy);
  va_end(copy);
  return text;
}

std::string Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string s = VFormat(fmt, args);
  va_end(args);
  return s;
}

TFFLogger::TFFLogger() : logLevel_(LogLevelFromLibrary(LibraryLogLevel.load())) {
  // exchange both tests and sets the flag, so of two loggers built at once only one succeeds; the
  // destructor clears it again.
  if (g_loggerExists.exchange(true)) throw std::logic_error("Allow creating only one instance of TFFLogger.");
}

TFFLogger::~TFFLogger() { g_loggerExists = false; }

void TFFLogger::SetLogLevel(TLogLevel level) {
  // The library is told only when the level actually changed.
  if (logLevel_.exchange(level) != level) ApplyLibraryLevel();
}

void TFFLogger::SetOnLog(TLogEvent handler) {
  std::lock_guard lock(mutex_);
  onLog_ = std::move(handler);
}

void TFFLogger::ApplyLibraryLevel() {
  // Before avutil is bound there is nothing to tell; HookLibraryLog applies the level once it is.
  if (!ff::av_log_set_level) return;
  LibraryLogLevel = LibraryLevel(logLevel_.load());
  ff::av_log_set_level(LibraryLogLevel.load());
}

void TFFLogger::HookLibraryLog() {
  TAVO_ASSERT(ff::av_log_set_callback && ff::av_log_set_level, "FFmpegLogger");
  ff::av_log_set_callback(&LibraryLogCallback);
  ApplyLibraryLevel();
}

void TFFLogger::ParseLogLevel(const std::string& text) {
  static const struct {
    const char* Name;
    int Level;
  } kNames[] = {{"quiet", -8},   {"panic", 0}, {"fatal", 8},    {"error", 16},
                {"warning", 24}, {"info", 32}, {"verbose", 40}, {"debug", 48}};
  for (const auto& n : kNames) {
    if (strcasecmp(text.c_str(), n.Name) == 0) {
      SetLogLevel(LogLevelFromLibrary(n.Level));
      return;
    }
  }
  // Not a name: the whole text must be a base-10 integer, so "24" gives llWarning and "-8"
  // llQuiet, while "24x", "" or an out-of-range number throws.
  size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used, 10);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text.size()) throw std::invalid_argument("'" + text + "' is not a valid integer value");
  SetLogLevel(LogLevelFromLibrary(value));
}

void TFFLogger::Log(const TFFBaseComponent* sender, TLogLevel level, const std::string& text) {
  TLogLevel current = logLevel_.load();
  // A message passes at or below the current level, and llVerbose passes at any level but llQuiet,
  // e.g. at llInfo.
  if (!(level <= current || (level == llVerbose && current != llQuiet))) return;
  Fire({sender, CurrentThreadId(), level, text});
}

void TFFLogger::LogFmt(const TFFBaseComponent* sender, TLogLevel level, const char* fmt, ...) {
  TLogLevel current = logLevel_.load();
  if (!(level <= current || (level == llVerbose && current != llQuiet))) return;
  {
    std::lock_guard lock(mutex_);
    // Without a handler the formatting is skipped; Fire checks again, since the handler can change
    // in between.
    if (!onLog_) return;
  }
  va_list args;
  va_start(args, fmt);
  std::string text = VFormat(fmt, args);
  va_end(args);
  Fire({sender, CurrentThreadId(), level, std::move(text)});
}

void TFFLogger::LibraryMessage(void* avcl, int level, const char* fmt, va_list args) {
  std::string piece = VFormat(fmt, args);
  const uint32_t tid = CurrentThreadId();
  std::vector<std::string> lines;
  {
    std::lock_guard lock(mutex_);
    // Each thread keeps its own partial line, so pieces of messages from two threads never mix.
    std::string& text = pending_[tid];
    if (text.empty()) {
      // The prefix, naming the object and its address, goes only on the first piece of a line;
      // avcl points at a struct whose first member is its AVClass pointer.
      const AVClass* cls = avcl ? *static_cast<const AVClass* const*>(avcl) : nullptr;
      if (cls && cls->item_name) {
        char prefix[128];
        std::snprintf(prefix, sizeof prefix, "[%s @ %016" PRIXPTR "]", cls->item_name(avcl),
                      reinterpret_cast<uintptr_t>(avcl));
        text = prefix;
      }
    }
    text += piece;
    size_t start = 0, nl;
    // Every complete line is cut out and the rest after the last newline stays pending, e.g.
    // "a\nb" fires "a" and keeps "b".
    while ((nl = text.find('\n', start)) != std::string::npos) {
      lines.push_back(text.substr(start, nl - start));
      start = nl + 1;
    }
    text.erase(0, start);
    // A thread whose line is finished leaves no entry behind.
    if (text.empty()) pending_.erase(tid);
  }
  const TLogLevel converted = LogLevelFromLibrary(level);
  // Fired after the lock is released, because Fire takes mutex_ itself.
  for (std::string& line : lines) Fire({this, tid, converted, std::move(line)});
}

void TFFLogger::Fire(TLogInfo info) {
  TLogEvent handler;
  {
    std::lock_guard lock(mutex_);
    // Copied under the lock and called outside it, so a handler may log or replace the handler
    // without deadlock.
    handler = onLog_;
  }
  if (!handler) return;
  // A worker that logs never waits for the main thread: its line is posted
  // there, in order with the rest.
  if (triggerInMainThread_.load() && !IsMainThread()) {
    PostToMainThread([handler = std::move(handler), info = std::move(info)] {
      handler(info.Sender, info.ThreadID, info.LogLevel, info.Msg);
    });
    return;
  }
  handler(info.Sender, info.ThreadID, info.LogLevel, info.Msg);
}

TFFLogger& FFLogger() {
  static TFFLogger logger;
  return logger;
}

}  // namespace tavo

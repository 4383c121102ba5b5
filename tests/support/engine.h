/*
 * Gives engine tests a fresh TFFmpeg job per test and a TLogCapture that collects the engine's log
 * lines while it lives. The capture installs its own handler on FFLogger and turns off main-thread
 * event delivery. Its destructor clears the handler and turns delivery back on, instead of
 * restoring any earlier handler, so two captures must not overlap. EngineTest skips a test through
 * REQUIRE_LIBRARIES before any job is made.
 */
#pragma once
// A fresh conversion job for a test, and capture of what the engine logs.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/ffmpeg.h"
#include "media/logger.h"
#include "support/libraries.h"

class TLogCapture {
 public:
  TLogCapture() {
    tavo::FFLogger().SetTriggerEventInMainThread(false);
    // The handler may run on threads other than the test's, so every access to lines_ takes the
    // mutex.
    tavo::FFLogger().SetOnLog([this](const tavo::TFFBaseComponent*, uint32_t, tavo::TLogLevel l, const std::string& m) {
      std::lock_guard lock(mutex_);
      lines_.push_back({l, m});
    });
  }
  ~TLogCapture() {
    tavo::FFLogger().SetOnLog(nullptr);
    tavo::FFLogger().SetTriggerEventInMainThread(true);
  }
  // Needs an exact match of both the text and the level. The overload below matches a substring at
  // any level.
  bool Contains(const std::string& text, tavo::TLogLevel level) {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_)
      if (l.second == text && l.first == level) return true;
    return false;
  }
  bool Contains(const std::string& text) {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_)
      if (l.second.find(text) != std::string::npos) return true;
    return false;
  }
  // Lines holding the text.
  int Count(const std::string& text) {
    std::lock_guard lock(mutex_);
    int n = 0;
    // Counts lines, not occurrences: a line holding the text twice adds one.
    for (const auto& l : lines_) n += l.second.find(text) != std::string::npos;
    return n;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<tavo::TLogLevel, std::string>> lines_;
};

// The message of the FFmpegException a call raises, or "" when none.
template <typename F>
std::string RaisedBy(F&& f) {
  // Only FFmpegException is caught; any other exception reaches the test.
  try {
    f();
  } catch (const tavo::FFmpegException& e) {
    return e.what();
  }
  return "";
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_LIBRARIES();
    job_ = std::make_unique<tavo::TFFmpeg>();
  }
  tavo::TFFmpeg& Job() { return *job_; }
  const tavo::TOptionState& Opt() { return job_->OptionState(); }
  int64_t CodecInt(int mediaType, const char* name) {
    int64_t v = 0;
    // A failed lookup fails the test but still returns 0.
    EXPECT_GE(ff::av_opt_get_int(job_->CodecOptionSet(mediaType), name, 0, &v), 0) << name;
    return v;
  }

  std::unique_ptr<tavo::TFFmpeg> job_;
};

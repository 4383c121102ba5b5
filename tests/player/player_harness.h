#pragma once
// Helpers of the player tests: waiting while main-thread calls run, a record
// of the events a player delivered, and a host surface in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/frame_bitmap.h"
#include "media/main_thread.h"
#include "player/player.h"

namespace tavo::test {

// Runs queued main-thread calls until pred holds or the time is up.
template <typename P>
bool PumpUntil(P pred, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    ProcessPendingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline void PumpFor(double seconds) {
  PumpUntil([] { return false; }, seconds);
}

// Ends the test program with a message when a step has not finished in time,
// so that a hang fails instead of blocking the run.
class TWatchdog {
 public:
  TWatchdog(double seconds, std::string what) : what_(std::move(what)) {
    thread_ = std::thread([this, seconds] {
      std::unique_lock lock(mutex_);
      if (!cond_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return done_; })) {
        std::fprintf(stderr, "hung: %s\n", what_.c_str());
        std::fflush(stderr);
        std::abort();
      }
    });
  }
  ~TWatchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cond_.notify_all();
    thread_.join();
  }
  TWatchdog(const TWatchdog&) = delete;
  TWatchdog& operator=(const TWatchdog&) = delete;

 private:
  const std::string what_;
  std::mutex mutex_;
  std::condition_variable cond_;
  bool done_ = false;
  std::thread thread_;
};

// Positions and states as delivered (on the main thread).
struct TEventRecord {
  std::vector<int64_t> Positions;
  std::vector<TPlayState> States;
  void Attach(TCustomPlayer& player) {
    player.OnPosition = [this](TCustomPlayer&, int64_t pts) { Positions.push_back(pts); };
    player.OnState = [this](TCustomPlayer&, TPlayState state) { States.push_back(state); };
  }
  int Count(TPlayState state) const { return int(std::count(States.begin(), States.end(), state)); }
};

// A surface of a fixed size that keeps the last picture.
class TMemorySurface : public IPlayerSurface {
 public:
  TMemorySurface(int width, int height) : width_(width), height_(height) {}
  void SurfaceSize(int& width, int& height) const override {
    width = width_;
    height = height_;
  }
  void ShowPicture(const FrameBitmap& picture, int x, int y) override {
    std::lock_guard lock(mutex_);
    last_.assign(picture.Bits(), picture.Bits() + size_t(picture.Stride()) * size_t(picture.Height()));
    lastWidth_ = picture.Width();
    lastHeight_ = picture.Height();
    x_ = x;
    y_ = y;
    ++shown_;
  }
  void ClearPicture() override {
    std::lock_guard lock(mutex_);
    ++cleared_;
  }
  int Shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  // Size and offset of the last picture.
  void Last(int& width, int& height, int& x, int& y) const {
    std::lock_guard lock(mutex_);
    width = lastWidth_;
    height = lastHeight_;
    x = x_;
    y = y_;
  }

 private:
  const int width_, height_;
  mutable std::mutex mutex_;
  std::vector<uint8_t> last_;
  int lastWidth_ = 0, lastHeight_ = 0, x_ = 0, y_ = 0;
  int shown_ = 0;
  int cleared_ = 0;
};

// Mean of the blue, green and red bytes of a bitmap region.
inline double MeanLevel(const FrameBitmap& bmp, int x0, int y0, int w, int h) {
  double sum = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x)
      for (int c = 0; c < 3; ++c) sum += bmp.Row(y)[x * 3 + c];
  return sum / (double(w) * h * 3);
}

}  // namespace tavo::test

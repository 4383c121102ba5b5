#pragma once
// Helpers of the player tests: waiting while main-thread calls run, a record
// of the events a player delivered, and a host surface in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

// A surface of a fixed size that keeps the last picture. With pixels32 it
// lends the player room for 32-bit pictures: rows of exactly the picture's
// width and only the spare bytes the player may ask for behind them.
class TMemorySurface : public IPlayerSurface {
 public:
  TMemorySurface(int width, int height, bool pixels32 = false)
      : width_(width), height_(height), pixels32_(pixels32) {}
  void SurfaceSize(int& width, int& height) const override {
    width = width_;
    height = height_;
  }
  void ShowPicture(const FrameBitmap& picture, int x, int y) override {
    std::lock_guard lock(mutex_);
    last_.assign(picture.Bits(), picture.Bits() + size_t(picture.Stride()) * size_t(picture.Height()));
    Shown(picture.Width(), picture.Height(), picture.Stride(), 3, x, y);
  }
  bool TakesPicture32() const override { return pixels32_; }
  TPictureBuffer32 PictureBuffer32(int width, int height) override {
    std::lock_guard lock(mutex_);
    room_.assign(size_t(width) * 4 * size_t(height) + TPictureBuffer32::kSpare, 0);
    roomWidth_ = width;
    roomHeight_ = height;
    return {room_.data(), width * 4};
  }
  void ShowPicture32(int x, int y) override {
    std::lock_guard lock(mutex_);
    last_.assign(room_.begin(), room_.end() - TPictureBuffer32::kSpare);
    Shown(roomWidth_, roomHeight_, roomWidth_ * 4, 4, x, y);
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
  // Blue, green and red of a pixel of the last picture.
  std::array<int, 3> Pixel(int x, int y) const {
    std::lock_guard lock(mutex_);
    const uint8_t* p = last_.data() + size_t(y) * size_t(lastStride_) + size_t(x) * size_t(lastBytes_);
    return {p[0], p[1], p[2]};
  }

 private:
  void Shown(int width, int height, int stride, int bytes, int x, int y) {
    lastWidth_ = width;
    lastHeight_ = height;
    lastStride_ = stride;
    lastBytes_ = bytes;
    x_ = x;
    y_ = y;
    ++shown_;
  }
  const int width_, height_;
  const bool pixels32_;
  mutable std::mutex mutex_;
  std::vector<uint8_t> last_, room_;
  int roomWidth_ = 0, roomHeight_ = 0;
  int lastWidth_ = 0, lastHeight_ = 0, lastStride_ = 0, lastBytes_ = 3, x_ = 0, y_ = 0;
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

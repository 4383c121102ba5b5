#pragma once
// The play command's pictures as its window paints them, for the player
// benchmark: passes the player's pictures on to the window.
#include <QObject>
#include <atomic>
#include <chrono>
#include <functional>

#include "app/video_widget.h"
#include "player/player_surface.h"

namespace tavo::cli {

// Counts the pictures the window paints (a picture handed over but replaced
// before the window painted it does not count) and notes when the first one
// was painted.
class TPaintedPictures : public QObject, public IPlayerSurface {
 public:
  explicit TPaintedPictures(TVideoWidget& widget) : widget_(widget) { widget.installEventFilter(this); }
  ~TPaintedPictures() override { widget_.removeEventFilter(this); }
  TPaintedPictures(const TPaintedPictures&) = delete;
  TPaintedPictures& operator=(const TPaintedPictures&) = delete;

  void SurfaceSize(int& width, int& height) const override { widget_.SurfaceSize(width, height); }
  void ShowPicture(const FrameBitmap& picture, int x, int y) override {
    widget_.ShowPicture(picture, x, y);
    ++handed_;
  }
  void ClearPicture() override { widget_.ClearPicture(); }
  bool TakesPicture32() const override { return widget_.TakesPicture32(); }
  TPictureBuffer32 PictureBuffer32(int width, int height) override { return widget_.PictureBuffer32(width, height); }
  void ShowPicture32(int x, int y) override {
    widget_.ShowPicture32(x, y);
    ++handed_;
  }

  bool eventFilter(QObject* watched, QEvent* event) override;

  int Count() const { return count_; }
  int Handed() const { return handed_.load(); }
  std::chrono::steady_clock::time_point FirstAt() const { return firstAt_; }
  // Seconds since 1970, to compare with other programs.
  double FirstWallClock() const;
  std::function<void()> OnFirst;  // on the main thread

 private:
  TVideoWidget& widget_;
  std::atomic<int> handed_{0};
  int painted_ = 0;  // main thread, as the rest below
  int count_ = 0;
  std::chrono::steady_clock::time_point firstAt_;
  std::chrono::system_clock::time_point firstWallClock_;
};

}  // namespace tavo::cli

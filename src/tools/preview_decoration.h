#pragma once
// Decorations drawn into a tool window's preview frames from the player's hook
// (video thread), with values the window swaps in from the main thread.
#include <atomic>
#include <memory>
#include <mutex>

#include "media/frame_bitmap.h"
#include "tools/decoration_renderer.h"

namespace tavo {

class TPreviewDecoration {
 public:
  // Main thread: the values to draw from now on (null: draw nothing).
  void SetDecorator(std::shared_ptr<const TDecorator> decorator);
  std::shared_ptr<const TDecorator> Decorator() const;

  // Hook thread. The player hands the frame over with its drawing surface
  // already locked, so the decoration runs on a private copy that is then
  // copied back. A picture that could not be read leaves the frames as
  // decoded; the first such frame throws its reason for the player to log.
  void Draw(FrameBitmap& frame, TCropFrameKind kind);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const TDecorator> decorator_;
  bool pictureErrorReported_ = false;
  std::mutex drawMutex_;
  FrameBitmap scratch_;
};

// Copies pixels of a frame into another of any size (the destination takes the
// source's size).
void CopyFrame(const FrameBitmap& from, FrameBitmap& to);

}  // namespace tavo

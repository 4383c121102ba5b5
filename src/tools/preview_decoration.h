#pragma once
// Decorations drawn into a tool window's preview frames from the player's hook
// (video thread), with values the window swaps in from the main thread.
#include <memory>
#include <mutex>

#include "media/frame_bitmap.h"
#include "decorate/decoration_renderer.h"

namespace tavo {

class TPreviewDecoration {
 public:
  // Main thread: the values to draw from now on (null: draw nothing).
  void SetDecorator(std::shared_ptr<const TDecorator> decorator);
  std::shared_ptr<const TDecorator> Decorator() const;

  // Hook thread. A picture that could not be read leaves the frames as
  // decoded; only the first such frame throws its reason for the player to
  // log, not every frame of the preview.
  void Draw(FrameBitmap& frame, TCropFrameKind kind);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const TDecorator> decorator_;
  bool pictureErrorReported_ = false;
};

}  // namespace tavo

#pragma once
// The watermark window's live preview: the window's control values drawn into
// every frame, at positions worked out from each frame's size. The window sets
// the values on the main thread; the player's hook draws on its video thread.
#include <cstdint>
#include <memory>
#include <mutex>

#include "media/frame_bitmap.h"
#include "profiles/file_record.h"
#include "tools/preview_decoration.h"

namespace tavo {

// Where the preview last placed the text and the picture, in frame pixels
// (0 until a frame has been drawn).
struct TMarkPositions {
  int TextLeft = 0, TextTop = 0, ImageLeft = 0, ImageTop = 0;
};

class TWaterMarkPreview {
 public:
  // Values as the controls hold them: percentages in Mark*Pct, the text, font,
  // picture path, alpha, style, colour adjustment and process flags, and the
  // row's stored crop for the frame.
  void SetValues(const TlvFilesRecord& values);
  // Drops the picture read from the file; the next frame reads it again.
  void ReleasePicture();
  // The picture is gone: its position is 0 again.
  void ClearImagePosition();
  void ClearTextPosition();
  TMarkPositions Positions() const;

  // Hook thread.
  void Draw(FrameBitmap& frame);

 private:
  mutable std::mutex mutex_;
  TlvFilesRecord values_;
  uint64_t version_ = 1;
  TMarkPositions positions_;
  // What the current decorator was made for.
  uint64_t builtVersion_ = 0;
  int builtWidth_ = -1, builtHeight_ = -1;
  TPreviewDecoration decoration_;
};

}  // namespace tavo

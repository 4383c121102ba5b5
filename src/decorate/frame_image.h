#pragma once
// A QImage over a frame bitmap's own bytes, so that Qt draws straight into it.
#include <QImage>

#include "media/frame_bitmap.h"

namespace tavo {

// 96 dots per inch, so that point sizes give the same pixels on any screen.
inline QImage FrameImage(FrameBitmap& frame) {
  QImage image(frame.Bits(), frame.Width(), frame.Height(), frame.Stride(), QImage::Format_BGR888);
  image.setDotsPerMeterX(3780);
  image.setDotsPerMeterY(3780);
  return image;
}

inline bool HasPixels(const FrameBitmap& frame) { return frame.Width() > 0 && frame.Height() > 0; }

}  // namespace tavo

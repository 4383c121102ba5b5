#pragma once
// Decoded pictures as 24-bit bitmaps for hooks, previews and snapshots:
// blue-green-red bytes, rows top to bottom, each row padded to 4 bytes.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct SwsContext;

namespace tavo {

class FrameBitmap {
 public:
  void SetSize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return stride_; }  // bytes per row, a multiple of 4
  uint8_t* Bits() { return bits_.data(); }
  const uint8_t* Bits() const { return bits_.data(); }
  uint8_t* Row(int y) { return bits_.data() + size_t(y) * size_t(stride_); }
  const uint8_t* Row(int y) const { return bits_.data() + size_t(y) * size_t(stride_); }
  // Held by whoever draws on the bitmap while others may read it. Recursive:
  // a hook handler, called with it held, may run drawing that locks it again.
  std::recursive_mutex& Lock() { return lock_; }

  static int StrideFor(int width) { return (width * 3 + 3) & ~3; }

 private:
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  std::vector<uint8_t> bits_;
  std::recursive_mutex lock_;
};

struct TSwsContextDeleter {
  void operator()(SwsContext* ctx) const;
};
using TSwsContextPtr = std::unique_ptr<SwsContext, TSwsContextDeleter>;

// One per use site; never shared between threads.
struct TFrameConverter {
  AVPixelFormat TargetFormat = AV_PIX_FMT_BGR24;
  int BitmapBits = 24;
  std::unique_ptr<FrameBitmap> Bitmap;  // made on first use, reused after
  TSwsContextPtr ToRGB;
  TSwsContextPtr FromRGB;  // writes a changed bitmap back into a picture
};

// Puts the picture (data/linesize as in AVFrame) into converter.Bitmap. False
// when no scaler context can be made for the pixel format or the size is invalid.
bool FrameToBitmap(TFrameConverter& converter, const uint8_t* const data[], const int linesize[],
                   AVPixelFormat pixelFormat, int height, int width);
void ResetConverter(TFrameConverter& converter);

}  // namespace tavo

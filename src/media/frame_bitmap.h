#pragma once
// Decoded pictures as 24-bit bitmaps for hooks, previews and snapshots:
// blue-green-red bytes, rows top to bottom, each row padded to 4 bytes.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "media/picture_colour.h"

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
  // The scaler stores whole vectors, past the last pixel of a row: a row's
  // excess lands on the start of the next row, which is written after it, and
  // the last row's on these spare bytes behind the picture.
  static constexpr size_t kSpareBytes = 256;
  // Bytes of storage behind Bits(): the picture and the spare bytes.
  size_t StorageSize() const { return bits_.size(); }

 private:
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  std::vector<uint8_t> bits_;
  std::recursive_mutex lock_;
};

// One per use site; never shared between threads.
struct TFrameConverter {
  AVPixelFormat TargetFormat = AV_PIX_FMT_BGR24;
  int BitmapBits = 24;
  std::unique_ptr<FrameBitmap> Bitmap;  // made on first use, reused after
  // The converted picture for widths the scaler cannot write straight into
  // the bitmap's rows; grown on demand.
  std::vector<uint8_t> Buffer;
  TColourScaler ToRGB;
  TColourScaler FromRGB;  // writes a changed bitmap back into a picture
};

// Puts the picture (data/linesize as in AVFrame) into converter.Bitmap, its
// colours read by the picture's own matrix and range (resolved). False when
// no scaler context can be made for the pixel format or the size is invalid.
bool FrameToBitmap(TFrameConverter& converter, const uint8_t* const data[], const int linesize[],
                   AVPixelFormat pixelFormat, int height, int width, const TPictureColour& colour);
// The same for a decoded picture, by its own tags.
bool FrameToBitmap(TFrameConverter& converter, const AVFrame* frame);
// Writes the bitmap (of the picture's size) back into the picture's planes,
// in the picture's own colour encoding. False when no scaler can be made.
bool BitmapToFrame(TFrameConverter& converter, const FrameBitmap& bitmap, uint8_t* const data[],
                   const int linesize[], AVPixelFormat pixelFormat, const TPictureColour& colour,
                   std::vector<uint8_t>& padded);
void ResetConverter(TFrameConverter& converter);

// Runs a scaler whose output is BGR24 at the bitmap's size into the bitmap,
// through buffer where the scaler cannot write the rows directly. False when
// the scaler gives fewer rows than the bitmap has.
bool ScaleIntoBitmap(SwsContext* ctx, const uint8_t* const data[], const int linesize[], int sourceHeight,
                     FrameBitmap& bitmap, std::vector<uint8_t>& buffer);

}  // namespace tavo

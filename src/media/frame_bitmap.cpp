#include "media/frame_bitmap.h"

#include <cstring>

#include "media/ffapi.h"

namespace tavo {

void FrameBitmap::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  stride_ = StrideFor(width);
  bits_.assign(size_t(stride_) * size_t(height), 0);
}

void TSwsContextDeleter::operator()(SwsContext* ctx) const {
  if (ctx && ff::sws_freeContext) ff::sws_freeContext(ctx);
}

bool FrameToBitmap(TFrameConverter& converter, const uint8_t* const data[], const int linesize[],
                   AVPixelFormat pixelFormat, int height, int width) {
  if (width <= 0 || height <= 0 || !data || !data[0]) return false;
  // The scaler asserts on formats it does not know instead of failing.
  if (pixelFormat != converter.TargetFormat && !ff::sws_isSupportedInput(pixelFormat)) return false;
  if (!converter.Bitmap) converter.Bitmap = std::make_unique<FrameBitmap>();
  FrameBitmap& bmp = *converter.Bitmap;
  bmp.SetSize(width, height);

  const bool convert = pixelFormat != converter.TargetFormat || (width & 1) || (height & 1) ||
                       linesize[0] != FrameBitmap::StrideFor(width);
  if (!convert) {
    for (int y = 0; y < height; ++y) std::memcpy(bmp.Row(y), data[0] + size_t(y) * size_t(linesize[0]), size_t(linesize[0]));
    return true;
  }
  SwsContext* ctx = ff::sws_getCachedContext(converter.ToRGB.release(), width, height, pixelFormat, width, height,
                                             converter.TargetFormat, SWS_BICUBIC, nullptr, nullptr, nullptr);
  converter.ToRGB.reset(ctx);
  if (!ctx) return false;
  // Scaled straight into the bitmap's rows: no intermediate copy.
  uint8_t* dst[4] = {bmp.Bits(), nullptr, nullptr, nullptr};
  int dstStride[4] = {bmp.Stride(), 0, 0, 0};
  return ff::sws_scale(ctx, data, linesize, 0, height, dst, dstStride) == height;
}

void ResetConverter(TFrameConverter& converter) {
  converter.Bitmap.reset();
  converter.ToRGB.reset();
  converter.FromRGB.reset();
  converter.TargetFormat = AV_PIX_FMT_BGR24;
  converter.BitmapBits = 24;
}

}  // namespace tavo

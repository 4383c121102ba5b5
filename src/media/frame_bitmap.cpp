#include "media/frame_bitmap.h"

#include <cstring>

#include "media/ffapi.h"

namespace tavo {

void FrameBitmap::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  stride_ = StrideFor(width);
  bits_.assign(size_t(stride_) * size_t(height) + kSpareBytes, 0);
}

bool ScaleIntoBitmap(SwsContext* ctx, const uint8_t* const data[], const int linesize[], int sourceHeight,
                     FrameBitmap& bitmap, std::vector<uint8_t>& buffer) {
  const int width = bitmap.Width(), height = bitmap.Height();
  if (!ctx || width <= 0 || height <= 0) return false;
  // Rows of whole 16-pixel groups take the scaler's stores as they are. At
  // other widths its vector code stores past a row's end, or skips the last
  // pixels when the row leaves no room for that: it writes into a buffer with
  // wide rows, copied into the bitmap after.
  if (width % 16 == 0) {
    uint8_t* dst[4] = {bitmap.Bits(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {bitmap.Stride(), 0, 0, 0};
    return ff::sws_scale(ctx, data, linesize, 0, sourceHeight, dst, dstStride) == height;
  }
  const size_t rowBytes = size_t(width) * 3;
  const size_t stride = (rowBytes + 64 + 63) & ~size_t(63);
  const size_t needed = stride * size_t(height) + FrameBitmap::kSpareBytes;
  if (buffer.size() < needed) buffer.resize(needed);
  uint8_t* dst[4] = {buffer.data(), nullptr, nullptr, nullptr};
  const int dstStride[4] = {int(stride), 0, 0, 0};
  if (ff::sws_scale(ctx, data, linesize, 0, sourceHeight, dst, dstStride) != height) return false;
  for (int y = 0; y < height; ++y) std::memcpy(bitmap.Row(y), buffer.data() + stride * size_t(y), rowBytes);
  return true;
}

bool FrameToBitmap(TFrameConverter& converter, const uint8_t* const data[], const int linesize[],
                   AVPixelFormat pixelFormat, int height, int width, const TPictureColour& colour) {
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
  const TPictureColour rgb{AVCOL_SPC_RGB, AVCOL_RANGE_JPEG};
  SwsContext* ctx = converter.ToRGB.Get({width, height, pixelFormat, ResolvedColour(colour, pixelFormat, width, height),
                                         width, height, converter.TargetFormat, rgb, SWS_BICUBIC});
  if (!ctx) return false;
  return ScaleIntoBitmap(ctx, data, linesize, height, bmp, converter.Buffer);
}

bool FrameToBitmap(TFrameConverter& converter, const AVFrame* frame) {
  if (!frame) return false;
  return FrameToBitmap(converter, frame->data, frame->linesize, AVPixelFormat(frame->format), frame->height,
                       frame->width, FrameColour(frame));
}

bool BitmapToFrame(TFrameConverter& converter, const FrameBitmap& bitmap, uint8_t* const data[],
                   const int linesize[], AVPixelFormat pixelFormat, const TPictureColour& colour,
                   std::vector<uint8_t>& padded) {
  const int width = bitmap.Width(), height = bitmap.Height();
  if (width <= 0 || height <= 0) return false;
  if (pixelFormat == AV_PIX_FMT_BGR24) {
    // The bitmap's own layout: a plain copy, odd sizes included.
    for (int y = 0; y < height; ++y)
      std::memcpy(data[0] + ptrdiff_t(y) * linesize[0], bitmap.Row(y), size_t(width) * 3);
    return true;
  }
  if (!ff::sws_isSupportedOutput(pixelFormat)) return false;
  const TPictureColour rgb{AVCOL_SPC_RGB, AVCOL_RANGE_JPEG};
  // Rounded exactly: a hook that draws a small mark hands every picture
  // back, and the scaler's fast rounding would dim it all by a few levels.
  SwsContext* ctx =
      converter.FromRGB.Get({width, height, AV_PIX_FMT_BGR24, rgb, width, height, pixelFormat,
                             ResolvedColour(colour, pixelFormat, width, height), SWS_BICUBIC | SWS_ACCURATE_RND});
  if (!ctx) return false;
  // The scaler reads past the end of a line (whole vectors, and for an odd
  // width the pixel after the last when it halves the chroma): it works on a
  // padded copy whose extra pixel repeats the last one.
  const size_t lineBytes = size_t(width) * 3;
  const size_t stride = (lineBytes + 3 + 63) & ~size_t(63);
  padded.assign(stride * size_t(height) + 64, 0);
  for (int y = 0; y < height; ++y) {
    uint8_t* line = padded.data() + stride * size_t(y);
    std::memcpy(line, bitmap.Row(y), lineBytes);
    std::memcpy(line + lineBytes, line + lineBytes - 3, 3);
  }
  const uint8_t* src[4] = {padded.data(), nullptr, nullptr, nullptr};
  const int srcStride[4] = {int(stride), 0, 0, 0};
  ff::sws_scale(ctx, src, srcStride, 0, height, data, linesize);
  return true;
}

void ResetConverter(TFrameConverter& converter) {
  converter.Bitmap.reset();
  converter.Buffer = {};
  converter.ToRGB.Reset();
  converter.FromRGB.Reset();
  converter.TargetFormat = AV_PIX_FMT_BGR24;
  converter.BitmapBits = 24;
}

}  // namespace tavo

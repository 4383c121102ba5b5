/*
 * Tests that pictures in several pixel formats become bottom-up-free BGR24 bitmaps through
 * FrameToBitmap and ScaleIntoBitmap, keeping their size and colour. Helpers build the inputs:
 * hand-filled planes in TPicture, or padded frames from the FFmpeg allocator via RedFrame.
 * ScalerOverrun measures how many bytes sws_scale writes past the last row, so the tests can
 * require each bitmap's storage to cover that spill. A TFrameConverter is created per test and
 * reused across calls, so its bitmap and scaler must follow changes of size and format.
 */
#include "media/frame_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "media/ff_ptr.h"
#include "media/ffapi.h"
#include "support/libraries.h"

using namespace tavo;

namespace {

// Owns up to three planes; Data and Linesize describe them in the four-slot layout the converter
// takes, with unused slots left null and zero.
struct TPicture {
  std::vector<uint8_t> Planes[3];
  const uint8_t* Data[4] = {};
  int Linesize[4] = {};
};

// Each pixel's bytes are blue = x, green = y and red = x + y, truncated to a byte. For example,
// pixel (320, 9) holds 64, 9 and 73. Padding past the w*3 bytes of a row stays zero from resize.
TPicture Bgr(int w, int h, int linesize) {
  TPicture p;
  p.Planes[0].resize(size_t(linesize) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = &p.Planes[0][size_t(y) * linesize + x * 3];
      px[0] = uint8_t(x), px[1] = uint8_t(y), px[2] = uint8_t(x + y);
    }
  p.Data[0] = p.Planes[0].data();
  p.Linesize[0] = linesize;
  return p;
}

TPicture Yuv420(int w, int h, uint8_t Y, uint8_t U, uint8_t V) {
  TPicture p;
  // Chroma planes are half size, rounded up, so 50x30 gives 25x15 and an odd width 51 gives 26.
  // Rows carry no padding.
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  p.Planes[0].assign(size_t(w) * h, Y);
  p.Planes[1].assign(size_t(cw) * ch, U);
  p.Planes[2].assign(size_t(cw) * ch, V);
  for (int i = 0; i < 3; ++i) p.Data[i] = p.Planes[i].data();
  p.Linesize[0] = w, p.Linesize[1] = cw, p.Linesize[2] = cw;
  return p;
}

// A solid red picture as a decoder hands it out: aligned, padded planes.
TFramePtr RedFrame(AVPixelFormat format, int w, int h) {
  // The alignment argument 0 lets FFmpeg choose, so the linesizes usually exceed the visible
  // width.
  TFramePtr f(ff::av_frame_alloc());
  f->format = format, f->width = w, f->height = h;
  if (ff::av_frame_get_buffer(f.get(), 0) < 0) return nullptr;
  const AVPixFmtDescriptor* d = ff::av_pix_fmt_desc_get(format);
  // Negating before and after the arithmetic shift gives the ceiling of h / 2^log2: with h = 7 and
  // a shift of 1, -((-7) >> 1) = 4 chroma rows. YUV422P has no vertical subsampling, so ch = h.
  const int ch = -((-h) >> d->log2_chroma_h);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = f->data[0] + size_t(y) * size_t(f->linesize[0]);
    if (format == AV_PIX_FMT_RGBA || format == AV_PIX_FMT_BGR24) {
      const int bpp = format == AV_PIX_FMT_RGBA ? 4 : 3;
      for (int x = 0; x < w; ++x) {
        uint8_t* px = row + x * bpp;
        // RGBA stores R,G,B,A and BGR24 stores B,G,R, so red goes in byte 0 for one and byte 2 for
        // the other.
        px[0] = format == AV_PIX_FMT_RGBA ? 255 : 0, px[1] = 0, px[2] = format == AV_PIX_FMT_RGBA ? 0 : 255;
        if (bpp == 4) px[3] = 255;
      }
    } else {
      std::memset(row, 81, size_t(w));  // red in BT.601 studio range
    }
  }
  // NV12 interleaves U and V in a single plane, so it is handled before the planar branch. Its
  // descriptor also reports three components.
  if (format == AV_PIX_FMT_NV12) {
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < (w + 1) / 2; ++x) {
        f->data[1][size_t(y) * f->linesize[1] + 2 * x] = 90;
        f->data[1][size_t(y) * f->linesize[1] + 2 * x + 1] = 240;
      }
  } else if (d->nb_components == 3 && !(d->flags & AV_PIX_FMT_FLAG_RGB)) {
    const int cw = -((-w) >> d->log2_chroma_w);
    for (int y = 0; y < ch; ++y) {
      std::memset(f->data[1] + size_t(y) * f->linesize[1], 90, size_t(cw));
      std::memset(f->data[2] + size_t(y) * f->linesize[2], 240, size_t(cw));
    }
  }
  return f;
}

// How far past a picture of padded BGR24 rows the scaler really writes, for
// one conversion: measured in a buffer with room to spare, filled with two
// patterns in turn.
size_t ScalerOverrun(const AVFrame& src, int dw, int dh) {
  SwsContext* ctx = ff::sws_getContext(src.width, src.height, AVPixelFormat(src.format), dw, dh, AV_PIX_FMT_BGR24,
                                       SWS_BICUBIC, nullptr, nullptr, nullptr);
  TSwsContextPtr owner(ctx);
  // SIZE_MAX makes any storage comparison against this result fail rather than pass.
  if (!ctx) return SIZE_MAX;
  const int stride = FrameBitmap::StrideFor(dw);
  const size_t picture = size_t(stride) * size_t(dh);
  size_t reach = 0;
  // A byte the scaler writes that happens to equal the fill value is invisible with one pattern.
  // The second pattern exposes it, and the larger reach of the two is kept.
  for (uint8_t pattern : {uint8_t(0xA5), uint8_t(0x5A)}) {
    std::vector<uint8_t> buffer(picture + 4096, pattern);
    uint8_t* dst[4] = {buffer.data()};
    const int dstStride[4] = {stride};
    ff::sws_scale(ctx, src.data, src.linesize, 0, src.height, dst, dstStride);
    // The scan walks back from the end and stops at the first changed byte, so reach counts how
    // far the write went beyond picture. Anything further than the 4096 spare bytes is not seen.
    for (size_t i = buffer.size(); i > picture; --i)
      if (buffer[i - 1] != pattern) {
        reach = std::max(reach, i - picture);
        break;
      }
  }
  return reach;
}

// Pictures whose file says nothing of their colour.
const TPictureColour kUntagged{};

// Each test first runs REQUIRE_LIBRARIES() in SetUp.
class FrameBitmapTest : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_LIBRARIES(); }
};

TEST_F(FrameBitmapTest, PackedBgrWithMatchingRowsIsCopiedAsItIs) {
  TFrameConverter conv;
  // StrideFor(320) is 960, already a multiple of four. The source rows then match the bitmap rows
  // exactly, which is what allows a plain copy.
  TPicture p = Bgr(320, 240, FrameBitmap::StrideFor(320));
  ASSERT_TRUE(FrameToBitmap(conv, p.Data, p.Linesize, AV_PIX_FMT_BGR24, 240, 320, kUntagged));
  EXPECT_FALSE(conv.ToRGB) << "no scaler needed";
  const FrameBitmap& b = *conv.Bitmap;
  EXPECT_EQ(b.Width(), 320);
  EXPECT_EQ(b.Height(), 240);
  // Comparing the whole plane covers all 240 rows, not just the first.
  EXPECT_EQ(0, std::memcmp(b.Bits(), p.Planes[0].data(), p.Planes[0].size()));
}

TEST_F(FrameBitmapTest, OddWidthIsConvertedIntoPaddedRows) {
  TFrameConverter conv;
  // A linesize of 968 differs from the bitmap stride of 964, so the scaler path is taken even
  // though the format already matches.
  TPicture p = Bgr(321, 10, 321 * 3 + 5);
  ASSERT_TRUE(FrameToBitmap(conv, p.Data, p.Linesize, AV_PIX_FMT_BGR24, 10, 321, kUntagged));
  EXPECT_TRUE(conv.ToRGB);
  const FrameBitmap& b = *conv.Bitmap;
  EXPECT_EQ(b.Stride(), 964);  // 963 rounded up to whole 32-bit words
  for (int y : {0, 5, 9})
    for (int x : {0, 100, 320}) {
      const uint8_t* px = b.Row(y) + x * 3;
      EXPECT_EQ(px[0], uint8_t(x)) << x << "," << y;
      EXPECT_EQ(px[1], uint8_t(y));
      EXPECT_EQ(px[2], uint8_t(x + y));
    }
}

// The first picture converts through the scaler. The second checks that a size change rebuilds
// both the bitmap and the conversion.
TEST_F(FrameBitmapTest, YuvPictureKeepsItsSizeAndColour) {
  TFrameConverter conv;
  // Pure red in BT.601 studio range.
  TPicture p = Yuv420(50, 30, 81, 90, 240);
  ASSERT_TRUE(FrameToBitmap(conv, p.Data, p.Linesize, AV_PIX_FMT_YUV420P, 30, 50, kUntagged));
  const FrameBitmap& b = *conv.Bitmap;
  EXPECT_EQ(b.Width(), 50);
  EXPECT_EQ(b.Height(), 30);
  EXPECT_EQ(b.Stride() % 4, 0);
  const uint8_t* px = b.Row(15) + 25 * 3;
  EXPECT_LT(px[0], 20);   // blue
  EXPECT_LT(px[1], 20);   // green
  EXPECT_GT(px[2], 235);  // red

  // The converter is reused for a picture of another size.
  TPicture q = Yuv420(64, 48, 235, 128, 128);
  ASSERT_TRUE(FrameToBitmap(conv, q.Data, q.Linesize, AV_PIX_FMT_YUV420P, 48, 64, kUntagged));
  EXPECT_EQ(conv.Bitmap->Width(), 64);
  // Y = 235 with neutral chroma is white. The index reads the blue byte of the bottom-right pixel.
  EXPECT_GT(conv.Bitmap->Row(47)[63 * 3], 245);  // white
}

TEST_F(FrameBitmapTest, ImpossibleInputsFailCleanly) {
  TFrameConverter conv;
  TPicture p = Yuv420(16, 16, 16, 128, 128);
  // Arguments are height then width, so these cases are a zero width, a negative height and an
  // unknown format.
  EXPECT_FALSE(FrameToBitmap(conv, p.Data, p.Linesize, AV_PIX_FMT_YUV420P, 16, 0, kUntagged));
  EXPECT_FALSE(FrameToBitmap(conv, p.Data, p.Linesize, AV_PIX_FMT_YUV420P, -4, 16, kUntagged));
  EXPECT_FALSE(FrameToBitmap(conv, p.Data, p.Linesize, AV_PIX_FMT_NONE, 16, 16, kUntagged));
  ResetConverter(conv);
  EXPECT_FALSE(conv.Bitmap);
  EXPECT_FALSE(conv.ToRGB);
  // After a reset, the converter holds no bitmap or scaler and targets BGR24 again.
  EXPECT_EQ(conv.TargetFormat, AV_PIX_FMT_BGR24);
}

TEST_F(FrameBitmapTest, EveryPictureSizeStaysInsideTheBitmap) {
  // Phone clips and downloads come in any width: the scaler's whole-vector
  // stores past a row's last pixel must land inside the bitmap's storage.
  std::vector<std::pair<int, int>> sizes;
  // There are 64 widths times three heights, plus seven larger sizes, for 199 sizes per format.
  // Every width remainder against the scaler's vector size is covered.
  for (int w = 1; w <= 64; ++w)
    for (int h : {1, 2, 7}) sizes.emplace_back(w, h);
  for (auto wh : std::vector<std::pair<int, int>>{{174, 142}, {360, 640}, {1366, 3}, {1918, 5}, {1918, 1}, {1920, 2}, {640, 2}})
    sizes.push_back(wh);
  for (AVPixelFormat format :
       {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_NV12, AV_PIX_FMT_RGBA, AV_PIX_FMT_BGR24}) {
    // One converter per format is reused through all the sizes, so each call follows a size
    // change.
    TFrameConverter conv;
    for (auto [w, h] : sizes) {
      const std::string where = std::string(ff::av_get_pix_fmt_name(format)) + " " + std::to_string(w) + "x" +
                                std::to_string(h);
      TFramePtr frame = RedFrame(format, w, h);
      ASSERT_TRUE(frame) << where;
      ASSERT_TRUE(FrameToBitmap(conv, frame->data, frame->linesize, format, h, w, kUntagged)) << where;
      const FrameBitmap& b = *conv.Bitmap;
      ASSERT_EQ(b.Width(), w) << where;
      ASSERT_EQ(b.Height(), h) << where;
      const size_t picture = size_t(b.Stride()) * size_t(h);
      EXPECT_GE(b.StorageSize(), picture + ScalerOverrun(*frame, w, h)) << where;
      // Every pixel red, the last column and row as much as the first.
      int wrong = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const uint8_t* px = b.Row(y) + x * 3;
          // Tolerances allow for rounding in the YUV-to-RGB conversion: blue and green at most 24,
          // red at least 230.
          wrong += px[0] > 24 || px[1] > 24 || px[2] < 230;
        }
      EXPECT_EQ(wrong, 0) << where;
    }
  }
}

TEST_F(FrameBitmapTest, ScaledPicturesFillABitmapOfTheirSize) {
  // The player scales its picture into a bitmap of the display's size.
  TFramePtr portrait = RedFrame(AV_PIX_FMT_YUV420P, 360, 640);
  TFramePtr small = RedFrame(AV_PIX_FMT_YUV420P, 174, 142);
  ASSERT_TRUE(portrait && small);
  const struct {
    const AVFrame* source;
    int w, h;
  } cases[] = {{portrait.get(), 96, 170}, {portrait.get(), 228, 171}, {portrait.get(), 2, 2},
               {small.get(), 370, 253}, {small.get(), 210, 171}, {small.get(), 34, 28}};
  // The same scratch buffer is passed to every case, while each case gets a fresh FrameBitmap
  // sized before scaling.
  std::vector<uint8_t> buffer;
  for (const auto& c : cases) {
    const std::string where = std::to_string(c.source->width) + "x" + std::to_string(c.source->height) + " -> " +
                              std::to_string(c.w) + "x" + std::to_string(c.h);
    FrameBitmap target;
    target.SetSize(c.w, c.h);
    // SetSize alone must already reserve room for the scaler's spill at the target size.
    EXPECT_GE(target.StorageSize(), size_t(target.Stride()) * size_t(c.h) + ScalerOverrun(*c.source, c.w, c.h))
        << where;
    TSwsContextPtr ctx(ff::sws_getContext(c.source->width, c.source->height, AVPixelFormat(c.source->format), c.w,
                                          c.h, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    ASSERT_TRUE(ScaleIntoBitmap(ctx.get(), c.source->data, c.source->linesize, c.source->height, target, buffer))
        << where;
    int wrong = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const uint8_t* px = target.Row(y) + x * 3;
        wrong += px[0] > 24 || px[1] > 24 || px[2] < 230;
      }
    EXPECT_EQ(wrong, 0) << where;
  }
}

}  // namespace

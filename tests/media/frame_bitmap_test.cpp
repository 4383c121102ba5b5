#include "media/frame_bitmap.h"

#include <gtest/gtest.h>

#include <vector>

#include "media/ffapi.h"
#include "support/libraries.h"

using namespace tavo;

namespace {

struct TPicture {
  std::vector<uint8_t> Planes[3];
  const uint8_t* Data[4] = {};
  int Linesize[4] = {};
};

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
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  p.Planes[0].assign(size_t(w) * h, Y);
  p.Planes[1].assign(size_t(cw) * ch, U);
  p.Planes[2].assign(size_t(cw) * ch, V);
  for (int i = 0; i < 3; ++i) p.Data[i] = p.Planes[i].data();
  p.Linesize[0] = w, p.Linesize[1] = cw, p.Linesize[2] = cw;
  return p;
}

class FrameBitmapTest : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_LIBRARIES(); }
};

TEST_F(FrameBitmapTest, PackedBgrWithMatchingRowsIsCopiedAsItIs) {
  TFrameConverter conv;
  TPicture p = Bgr(320, 240, FrameBitmap::StrideFor(320));
  ASSERT_TRUE(FrameToBitmap(conv, p.Data, p.Linesize, AV_PIX_FMT_BGR24, 240, 320));
  EXPECT_FALSE(conv.ToRGB) << "no scaler needed";
  const FrameBitmap& b = *conv.Bitmap;
  EXPECT_EQ(b.Width(), 320);
  EXPECT_EQ(b.Height(), 240);
  EXPECT_EQ(0, std::memcmp(b.Bits(), p.Planes[0].data(), p.Planes[0].size()));
}

TEST_F(FrameBitmapTest, OddWidthIsConvertedIntoPaddedRows) {
  TFrameConverter conv;
  TPicture p = Bgr(321, 10, 321 * 3 + 5);
  ASSERT_TRUE(FrameToBitmap(conv, p.Data, p.Linesize, AV_PIX_FMT_BGR24, 10, 321));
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

TEST_F(FrameBitmapTest, YuvPictureKeepsItsSizeAndColour) {
  TFrameConverter conv;
  // Pure red in BT.601 studio range.
  TPicture p = Yuv420(50, 30, 81, 90, 240);
  ASSERT_TRUE(FrameToBitmap(conv, p.Data, p.Linesize, AV_PIX_FMT_YUV420P, 30, 50));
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
  ASSERT_TRUE(FrameToBitmap(conv, q.Data, q.Linesize, AV_PIX_FMT_YUV420P, 48, 64));
  EXPECT_EQ(conv.Bitmap->Width(), 64);
  EXPECT_GT(conv.Bitmap->Row(47)[63 * 3], 245);  // white
}

TEST_F(FrameBitmapTest, ImpossibleInputsFailCleanly) {
  TFrameConverter conv;
  TPicture p = Yuv420(16, 16, 16, 128, 128);
  EXPECT_FALSE(FrameToBitmap(conv, p.Data, p.Linesize, AV_PIX_FMT_YUV420P, 16, 0));
  EXPECT_FALSE(FrameToBitmap(conv, p.Data, p.Linesize, AV_PIX_FMT_YUV420P, -4, 16));
  EXPECT_FALSE(FrameToBitmap(conv, p.Data, p.Linesize, AV_PIX_FMT_NONE, 16, 16));
  ResetConverter(conv);
  EXPECT_FALSE(conv.Bitmap);
  EXPECT_FALSE(conv.ToRGB);
  EXPECT_EQ(conv.TargetFormat, AV_PIX_FMT_BGR24);
}

}  // namespace

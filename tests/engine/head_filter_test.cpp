// The head filters turn a stored picture the way its display matrix says: a
// marker in the stored top-left corner lands where the matrix itself puts
// it, for all eight right-angle matrices.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/ffmpeg_exception.h"
#include "engine/head_filter.h"
#include "probe/head_filters.h"
#include "probe/video_description.h"
#include "support/libraries.h"
#include "support/turned_clips.h"

using namespace tavo;
using namespace tavo::test;

namespace {

constexpr int kW = 64, kH = 36, kMark = 8;

// A grey picture with a red square in its stored top-left corner.
TFramePtr MarkedPicture(AVPixelFormat format) {
  TFramePtr rgb(ff::av_frame_alloc());
  rgb->format = AV_PIX_FMT_RGB24;
  rgb->width = kW;
  rgb->height = kH;
  // EXPECT rather than ASSERT is used because this helper returns a value, and ASSERT can only
  // return from void functions.
  EXPECT_GE(ff::av_frame_get_buffer(rgb.get(), 0), 0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* px = rgb->data[0] + y * rgb->linesize[0] + x * 3;
      const bool mark = x < kMark && y < kMark;
      // The comma expression writes the R, G and B bytes in turn: marker pixels get 230, 20, 20
      // and all others get a flat 128 grey.
      px[0] = mark ? 230 : 128, px[1] = mark ? 20 : 128, px[2] = mark ? 20 : 128;
    }
  // An RGB24 request is returned as drawn; any other format is produced by converting the RGB
  // picture with nearest-point sampling into a freshly allocated frame.
  if (format == AV_PIX_FMT_RGB24) return rgb;
  TFramePtr out(ff::av_frame_alloc());
  out->format = format;
  out->width = kW;
  out->height = kH;
  EXPECT_GE(ff::av_frame_get_buffer(out.get(), 0), 0);
  SwsContext* sws = ff::sws_getContext(kW, kH, AV_PIX_FMT_RGB24, kW, kH, format, SWS_POINT, nullptr, nullptr, nullptr);
  ff::sws_scale(sws, rgb->data, rgb->linesize, 0, kH, out->data, out->linesize);
  ff::sws_freeContext(sws);
  return out;
}

// The frame as red-green-blue, for FindMarker.
TRgbPicture AsRgb(const AVFrame* f) {
  TRgbPicture pic;
  pic.Width = f->width;
  pic.Height = f->height;
  pic.Pixels.resize(size_t(f->width) * f->height * 3);
  // A single packed plane is the only destination; the remaining plane pointers and strides stay
  // zero, as RGB24 needs just one.
  uint8_t* dst[4] = {pic.Pixels.data()};
  int dstStride[4] = {f->width * 3};
  SwsContext* sws = ff::sws_getContext(f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                       AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
  ff::sws_scale(sws, f->data, f->linesize, 0, f->height, dst, dstStride);
  ff::sws_freeContext(sws);
  return pic;
}

class HeadFilter : public testing::Test {
 protected:
  void SetUp() override { REQUIRE_LIBRARIES(); }
};

TEST_F(HeadFilter, EveryRightAngleMatrixLandsTheMarkerWhereTheMatrixShowsIt) {
  // These loops cover 4 angles by 2 mirror states by 2 formats, which makes 16 cases, and
  // SCOPED_TRACE names the one that failed.
  for (double degrees : {0.0, 90.0, 180.0, 270.0})
    for (bool mirror : {false, true})
      for (AVPixelFormat format : {AV_PIX_FMT_RGB24, AV_PIX_FMT_YUV420P}) {
        SCOPED_TRACE(testing::Message() << degrees << (mirror ? " mirrored " : " ") << ff::av_get_pix_fmt_name(format));
        const std::array<int32_t, 9> matrix = TurnMatrix({"", degrees, mirror});
        // The expected output size and corner come straight from the matrix applied to the marker
        // centre, independent of the filter chain under test.
        const TShownPlace expected = ShownPlace(matrix, kW, kH, kMark / 2.0, kMark / 2.0);
        const TDisplayTurn turn = DisplayTurnOfMatrix(matrix.data());
        TFramePtr frame = MarkedPicture(format);
        frame->pts = 1234;
        const std::string chain = TurnFilters(turn);
        // An identity turn must produce an empty chain, and no head is built, so the frame is
        // checked unchanged against the same expectations.
        if (!turn.None()) {
          // The output size is read before any picture is applied, so the head must derive it from
          // the input description alone.
          THeadFilter head(chain, {kW, kH, format, {1, 1}});
          EXPECT_EQ(head.Out().Width, expected.Width);
          EXPECT_EQ(head.Out().Height, expected.Height);
          head.Apply(frame.get());
          EXPECT_EQ(frame->format, head.Out().Format);
        } else {
          EXPECT_EQ(chain, "");
        }
        EXPECT_EQ(frame->width, expected.Width);
        EXPECT_EQ(frame->height, expected.Height);
        EXPECT_EQ(frame->pts, 1234);
        const TMarkerSpot spot = FindMarker(AsRgb(frame.get()));
        EXPECT_EQ(CornerName(spot.Corner), std::string(CornerName(expected.Corner)));
      }
}

// Pictures whose chroma is halved one way only cannot be transposed as they
// are: what the head gives out is known before the first picture.
TEST_F(HeadFilter, TheOutputFormatIsKnownBeforeThePictures) {
  // For a 64 by 36 YUV422P input with aspect 4:3, a clockwise transpose swaps the sizes to 36 by
  // 64 and inverts the aspect to 3:4.
  THeadFilter head("transpose=clock", {kW, kH, AV_PIX_FMT_YUV422P, {4, 3}});
  EXPECT_EQ(head.Out().Width, kH);
  EXPECT_EQ(head.Out().Height, kW);
  EXPECT_EQ(av_cmp_q(head.Out().SampleAspect, AVRational{3, 4}), 0);
  TFramePtr frame = MarkedPicture(AV_PIX_FMT_YUV422P);
  frame->sample_aspect_ratio = {4, 3};
  head.Apply(frame.get());
  EXPECT_EQ(frame->format, head.Out().Format);
  EXPECT_EQ(frame->width, kH);
  EXPECT_EQ(av_cmp_q(frame->sample_aspect_ratio, AVRational{3, 4}), 0);
  // A picture of another size rebuilds the chain.
  TFramePtr larger(ff::av_frame_alloc());
  // This frame differs in both size and format from the description the head was built with; Apply
  // must still turn it, so the 128 by 72 frame comes out 72 by 128.
  larger->format = AV_PIX_FMT_YUV420P;
  larger->width = 2 * kW;
  larger->height = 2 * kH;
  ASSERT_GE(ff::av_frame_get_buffer(larger.get(), 0), 0);
  head.Apply(larger.get());
  EXPECT_EQ(larger->width, 2 * kH);
  EXPECT_EQ(larger->height, 2 * kW);
}

TEST_F(HeadFilter, AChainTheLibrariesRefuseRaisesTheReason) {
  // An unknown filter name makes the constructor itself throw, before any frame is involved.
  EXPECT_THROW(THeadFilter("no_such_filter", {kW, kH, AV_PIX_FMT_YUV420P, {1, 1}}), FFmpegException);
}

}  // namespace

// The colour tags an output gets from its pictures, its pixel format and
// its size: range by the format, the matrix of the new size when a scale
// crosses the SD/HD line, none for a palette.
#include <gtest/gtest.h>

#include "engine/output_colour.h"
#include "support/libraries.h"

using namespace tavo;

namespace {

TColourTags Tags(AVColorSpace matrix, AVColorRange range = AVCOL_RANGE_MPEG) {
  return {AVCOL_PRI_BT709, AVCOL_TRC_BT709, matrix, range};
}

TEST(OutputColour, TagsFollowTheFormatAndASizeClassChange) {
  REQUIRE_LIBRARIES(ConverterLibraries);
  const struct {
    const char* Name;
    TColourTags Pictures;
    AVPixelFormat Format;
    TPictureSize From, To;
    AVColorSpace Matrix;
    AVColorRange Range;
  } cases[] = {
      {"HD kept", Tags(AVCOL_SPC_BT709), AV_PIX_FMT_YUV420P, {1280, 720}, {1920, 1080}, AVCOL_SPC_BT709,
       AVCOL_RANGE_MPEG},
      // Tone-mapped pictures of a small HDR clip stay BT.709.
      {"small BT.709 kept", Tags(AVCOL_SPC_BT709), AV_PIX_FMT_YUV420P, {384, 180}, {384, 180}, AVCOL_SPC_BT709,
       AVCOL_RANGE_MPEG},
      {"SD kept", Tags(AVCOL_SPC_BT470BG), AV_PIX_FMT_YUV420P, {720, 576}, {640, 480}, AVCOL_SPC_BT470BG,
       AVCOL_RANGE_MPEG},
      {"SD to HD", Tags(AVCOL_SPC_SMPTE170M), AV_PIX_FMT_YUV420P, {640, 480}, {1280, 960}, AVCOL_SPC_BT709,
       AVCOL_RANGE_MPEG},
      {"HD to SD", Tags(AVCOL_SPC_BT709), AV_PIX_FMT_YUV420P, {1920, 1080}, {640, 360}, AVCOL_SPC_SMPTE170M,
       AVCOL_RANGE_MPEG},
      // An HD picture stated BT.601 scaled to SD needs nothing.
      {"HD stated BT.601 to SD", Tags(AVCOL_SPC_SMPTE170M), AV_PIX_FMT_YUV420P, {1920, 1080}, {640, 360},
       AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG},
      {"BT.2020 to SD", Tags(AVCOL_SPC_BT2020_NCL), AV_PIX_FMT_YUV420P10LE, {3840, 2160}, {640, 360},
       AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG},
      {"full range to limited", Tags(AVCOL_SPC_BT709, AVCOL_RANGE_JPEG), AV_PIX_FMT_YUV420P, {1280, 720},
       {1280, 720}, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},
      {"J format", Tags(AVCOL_SPC_SMPTE170M), AV_PIX_FMT_YUVJ420P, {320, 240}, {320, 240}, AVCOL_SPC_SMPTE170M,
       AVCOL_RANGE_JPEG},
      {"RGB", Tags(AVCOL_SPC_BT709), AV_PIX_FMT_RGB24, {1280, 720}, {1280, 720}, AVCOL_SPC_RGB, AVCOL_RANGE_JPEG},
      {"palette", Tags(AVCOL_SPC_BT709), AV_PIX_FMT_PAL8, {1280, 720}, {320, 180}, AVCOL_SPC_UNSPECIFIED,
       AVCOL_RANGE_UNSPECIFIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TColourTags tags = OutputTags(c.Pictures, c.Format, c.From, c.To);
    EXPECT_EQ(tags.Matrix, c.Matrix);
    EXPECT_EQ(tags.Range, c.Range);
    if (c.Format != AV_PIX_FMT_PAL8) {
      EXPECT_EQ(tags.Primaries, c.Pictures.Primaries) << "a matrix or range change keeps the colours";
      EXPECT_EQ(tags.Transfer, c.Pictures.Transfer);
    }
  }
}

// More than 8 bits keeps HDR; 8 bits and palettes are SDR targets.
TEST(OutputColour, DeepFormatsKeepHdr) {
  REQUIRE_LIBRARIES(ConverterLibraries);
  EXPECT_EQ(ColourTargetFor(AV_PIX_FMT_YUV420P10LE), TColourTarget::Keep);
  EXPECT_EQ(ColourTargetFor(AV_PIX_FMT_YUV422P10LE), TColourTarget::Keep);
  EXPECT_EQ(ColourTargetFor(AV_PIX_FMT_YUV420P), TColourTarget::Sdr);
  EXPECT_EQ(ColourTargetFor(AV_PIX_FMT_YUVJ420P), TColourTarget::Sdr);
  EXPECT_EQ(ColourTargetFor(AV_PIX_FMT_PAL8), TColourTarget::Sdr);
}

}  // namespace

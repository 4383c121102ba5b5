/*
 * Works out an encoded video output's colour from its encoder's pixel format: ColourTargetFor
 * picks SDR or keeps the source, OutputTags fits the pictures' tags to that format and size, and
 * TagEncoder writes them into the encoder.
 */
#include "engine/output_colour.h"

#include "media/ffapi.h"

namespace tavo {
namespace {

const AVPixFmtDescriptor* Descriptor(AVPixelFormat f) {
  // AV_PIX_FMT_NONE gets no descriptor, so it counts as neither palette nor RGB.
  return f == AV_PIX_FMT_NONE ? nullptr : ff::av_pix_fmt_desc_get(f);
}

bool Palette(AVPixelFormat f) {
  const AVPixFmtDescriptor* d = Descriptor(f);
  return d && (d->flags & AV_PIX_FMT_FLAG_PAL);
}

bool Rgb(AVPixelFormat f) {
  const AVPixFmtDescriptor* d = Descriptor(f);
  return d && (d->flags & AV_PIX_FMT_FLAG_RGB);
}

}  // namespace

TColourTarget ColourTargetFor(AVPixelFormat encoderFormat) {
  const AVPixFmtDescriptor* d = Descriptor(encoderFormat);
  // A format with no descriptor gets Sdr.
  return d && d->comp[0].depth > 8 ? TColourTarget::Keep : TColourTarget::Sdr;
}

TColourTags OutputTags(const TColourTags& pictures, AVPixelFormat encoderFormat, TPictureSize from, TPictureSize to) {
  if (Palette(encoderFormat)) return {};
  TColourTags tags = pictures;
  if (Rgb(encoderFormat)) {
    tags.Matrix = AVCOL_SPC_RGB;
    tags.Range = AVCOL_RANGE_JPEG;
    return tags;
  }
  tags.Range = FullRangeFormat(encoderFormat) ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  const bool sizeMatrix = tags.Matrix == AVCOL_SPC_BT709 || tags.Matrix == AVCOL_SPC_SMPTE170M ||
                          tags.Matrix == AVCOL_SPC_BT470BG;
  // Unknown sizes, or a matrix outside these three, leave the tags as they are.
  if (!sizeMatrix || from.Width <= 0 || from.Height <= 0 || to.Width <= 0 || to.Height <= 0) return tags;
  const AVColorSpace before = MatrixForSize(from.Width, from.Height), after = MatrixForSize(to.Width, to.Height);
  // The matrix changes only when the two sizes call for different matrices and the tag does not
  // already match the new one.
  if (!SameMatrix(before, after) && !SameMatrix(tags.Matrix, after)) tags.Matrix = after;
  return tags;
}

void TagEncoder(AVCodecContext* enc, const TColourTags& tags) {
  if (!enc) return;
  enc->color_primaries = tags.Primaries;
  enc->color_trc = tags.Transfer;
  enc->colorspace = tags.Matrix;
  enc->color_range = tags.Range;
}

}  // namespace tavo

#include "engine/output_colour.h"

#include "media/ffapi.h"

namespace tavo {
namespace {

const AVPixFmtDescriptor* Descriptor(AVPixelFormat f) {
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
  return d && d->comp[0].depth > 8 ? TColourTarget::Keep : TColourTarget::Sdr;
}

TColourTags OutputTags(const TColourTags& pictures, AVPixelFormat encoderFormat) {
  if (Palette(encoderFormat)) return {};
  TColourTags tags = pictures;
  if (Rgb(encoderFormat)) {
    tags.Matrix = AVCOL_SPC_RGB;
    tags.Range = AVCOL_RANGE_JPEG;
    return tags;
  }
  tags.Range = ResolvedColour({tags.Matrix, AVCOL_RANGE_MPEG}, encoderFormat, 0, 0).Range;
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

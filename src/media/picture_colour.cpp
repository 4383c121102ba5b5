/*
 * Works out the matrix and range of pictures, filling untagged values from frame size and pixel
 * format, and hands them to libswscale or to a scale filter string. ResolvedColour settles a tag
 * and FrameColour applies it to a frame. SetScalerColour and ColourConversionFilter pass a from/to
 * pair on, and TColourScaler keeps one scaler context for as long as the job stays the same.
 */
#include "media/picture_colour.h"

#include "media/ffapi.h"
#include "media/logger.h"

namespace tavo {
namespace {

// RGB and palette formats.
bool RgbFormat(AVPixelFormat format) {
  const AVPixFmtDescriptor* d = ff::av_pix_fmt_desc_get(format);
  // Palette formats count as RGB, so they also get full range and no input matrix.
  return d && ((d->flags & AV_PIX_FMT_FLAG_RGB) || (d->flags & AV_PIX_FMT_FLAG_PAL));
}

// The scaler's coefficient tables are numbered like the matrices it knows.
const int* Coefficients(AVColorSpace matrix) {
  switch (matrix) {
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_FCC:
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_SMPTE240M:
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return ff::sws_getCoefficients(int(matrix));
    // Other values, unspecified and RGB among them, take the scaler's default table.
    default:
      return ff::sws_getCoefficients(SWS_CS_DEFAULT);
  }
}

// The scale filter's names of the matrices it knows.
const char* ScaleMatrixName(AVColorSpace m) {
  switch (m) {
    case AVCOL_SPC_BT709:
      return "bt709";
    case AVCOL_SPC_FCC:
      return "fcc";
    case AVCOL_SPC_BT470BG:
      return "bt470";
    case AVCOL_SPC_SMPTE170M:
      return "smpte170m";
    case AVCOL_SPC_SMPTE240M:
      return "smpte240m";
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return "bt2020";
    default:
      return "bt601";
  }
}

}  // namespace

bool FullRangeFormat(AVPixelFormat format) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
      return true;
    default:
      return false;
  }
}

bool SameMatrix(AVColorSpace a, AVColorSpace b) {
  // BT470BG and SMPTE170M are folded into one family, so a source tagged with one and a target
  // with the other need no conversion.
  auto family = [](AVColorSpace m) { return m == AVCOL_SPC_BT470BG ? AVCOL_SPC_SMPTE170M : m; };
  return family(a) == family(b);
}

AVColorSpace MatrixForSize(int width, int height) {
  // Example: 1280x720 and 1024x768 give BT709; 720x576 gives SMPTE170M.
  return width >= 1280 || height > 576 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
}

TPictureColour ResolvedColour(TPictureColour tagged, AVPixelFormat format, int width, int height) {
  TPictureColour c = tagged;
  if (c.Matrix == AVCOL_SPC_UNSPECIFIED || c.Matrix == AVCOL_SPC_RESERVED || c.Matrix == AVCOL_SPC_RGB)
    c.Matrix = MatrixForSize(width, height);
  // J formats and RGB are full range whatever the tag says; any other range but full, unspecified
  // included, becomes limited.
  if (FullRangeFormat(format) || RgbFormat(format))
    c.Range = AVCOL_RANGE_JPEG;
  else if (c.Range != AVCOL_RANGE_JPEG)
    c.Range = AVCOL_RANGE_MPEG;
  return c;
}

TPictureColour FrameColour(const AVFrame* frame) {
  if (!frame) return {};
  return ResolvedColour({frame->colorspace, frame->color_range}, AVPixelFormat(frame->format), frame->width,
                        frame->height);
}

void SetScalerColour(SwsContext* ctx, const TPictureColour& from, const TPictureColour& to) {
  if (!ctx) return;
  // Its answer only says whether the scaler could use all of it (an RGB side
  // has no matrix): nothing to act on.
  ff::sws_setColorspaceDetails(ctx, Coefficients(from.Matrix), from.Range == AVCOL_RANGE_JPEG,
                               Coefficients(to.Matrix), to.Range == AVCOL_RANGE_JPEG, 0, 1 << 16, 1 << 16);
}

void TColourTags::Stamp(AVFrame* frame) const {
  if (!frame) return;
  frame->color_primaries = Primaries;
  frame->color_trc = Transfer;
  frame->colorspace = Matrix;
  frame->color_range = Range;
}

std::string ColourConversionFilter(const TColourTags& from, AVPixelFormat fromFormat, const TColourTags& to,
                                   AVPixelFormat toFormat) {
  if (RgbFormat(toFormat)) return {};  // the filters read the pictures' own tags
  const bool rgbSource = RgbFormat(fromFormat);
  // A YUV source whose range and matrix family already match needs no filter and gets "".
  if (!rgbSource && from.Range == to.Range && SameMatrix(from.Matrix, to.Matrix)) return {};
  std::string filter = Format("scale=out_color_matrix=%s:out_range=%s", ScaleMatrixName(to.Matrix),
                              to.Range == AVCOL_RANGE_JPEG ? "full" : "limited");
  // An RGB source has no matrix or range of its own to name.
  if (!rgbSource)
    filter += Format(":in_color_matrix=%s:in_range=%s", ScaleMatrixName(from.Matrix),
                     from.Range == AVCOL_RANGE_JPEG ? "full" : "limited");
  return filter;
}

void TSwsContextDeleter::operator()(SwsContext* ctx) const {
  // The library entry point is tested before the call, so a null entry skips freeing.
  if (ctx && ff::sws_freeContext) ff::sws_freeContext(ctx);
}

SwsContext* TColourScaler::Get(const TJob& job) {
  // A new context starts with the scaler's own colour settings, so they are set again each time
  // one is built; a null context from sws_getContext is rebuilt on the next call.
  if (ctx_ && job == job_) return ctx_.get();
  ctx_.reset(ff::sws_getContext(job.SrcWidth, job.SrcHeight, job.SrcFormat, job.DstWidth, job.DstHeight,
                                job.DstFormat, job.Flags, nullptr, nullptr, nullptr));
  job_ = job;
  SetScalerColour(ctx_.get(), job.From, job.To);
  return ctx_.get();
}

}  // namespace tavo

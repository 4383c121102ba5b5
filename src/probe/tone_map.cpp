/*
 * Builds the FFmpeg filter chain that turns PQ or HLG pictures into 8-bit BT.709 SDR, and
 * describes the colour that chain gives. ToneMaps decides whether the chain applies.
 * ToneMapFilters takes the curve's peak from ToneMapPeak and the final format from EightBitFormat.
 * ToneMappedColour uses the same EightBitFormat, so the colour it describes matches the last
 * format of the chain.
 */
#include "probe/tone_map.h"

#include <algorithm>

#include "media/ffapi.h"
#include "media/logger.h"

namespace tavo {
namespace {

// zscale's names of the tags it is given (numbers where the libraries' names
// are not its own).
std::string PrimariesArg(AVColorPrimaries p) {
  const char* name = ff::av_color_primaries_name(p);
  // Primaries the library cannot name go to zscale as their number.
  return name ? name : std::to_string(int(p));
}

std::string MatrixArg(AVColorSpace m) {
  switch (m) {
    case AVCOL_SPC_BT2020_NCL:
      return "bt2020nc";
    case AVCOL_SPC_BT2020_CL:
      return "bt2020c";
    case AVCOL_SPC_BT709:
      return "bt709";
    default:
      return std::to_string(int(m));
  }
}

// The 8-bit format of the source's chroma layout.
AVPixelFormat EightBitFormat(const TColourDescription& c) {
  if (c.ChromaShiftX == 0 && c.ChromaShiftY == 0 && !c.Rgb) return AV_PIX_FMT_YUV444P;
  if (c.ChromaShiftX == 1 && c.ChromaShiftY == 0) return AV_PIX_FMT_YUV422P;
  // RGB, and any layout other than 4:4:4 YUV or 4:2:2, ends as 4:2:0; RGB with no subsampling
  // falls through the 4:2:2 test to here.
  return AV_PIX_FMT_YUV420P;
}

}  // namespace

bool ToneMaps(const TColourDescription& colour, TColourTarget target) {
  return target == TColourTarget::Sdr && colour.Hdr();
}

double ToneMapPeak(const TColourDescription& colour) {
  const double stated = colour.StatedPeak();
  // Example: an unstated peak gives 1000, a stated 100 is raised to 203, and 20000 is capped at
  // 10000. The chain divides the result by reference white, so 1000 becomes a tonemap peak of
  // 4.9261.
  return std::clamp(stated > 0 ? stated : kUnstatedHdrPeak, kHdrReferenceWhite, 10000.0);
}

std::string ToneMapFilters(const TColourDescription& colour) {
  if (!colour.Hdr()) return {};
  const AVColorTransferCharacteristic transfer = colour.EffectiveTransfer();
  AVColorSpace matrix = colour.EffectiveMatrix();
  // An untagged matrix is taken as BT.2020 non-constant luminance. Any transfer other than PQ is
  // named to zscale as HLG (arib-std-b67).
  if (matrix == AVCOL_SPC_UNSPECIFIED || matrix == AVCOL_SPC_RESERVED) matrix = AVCOL_SPC_BT2020_NCL;
  // RGB input passes no matrix or range, since its samples are not YUV.
  const std::string input =
      colour.Rgb ? Format("tin=%s:pin=%s", transfer == AVCOL_TRC_SMPTE2084 ? "smpte2084" : "arib-std-b67",
                          PrimariesArg(colour.EffectivePrimaries()).c_str())
                 : Format("tin=%s:pin=%s:min=%s:rin=%s", transfer == AVCOL_TRC_SMPTE2084 ? "smpte2084" : "arib-std-b67",
                          PrimariesArg(colour.EffectivePrimaries()).c_str(), MatrixArg(matrix).c_str(),
                          colour.Range == AVCOL_RANGE_JPEG ? "pc" : "tv");
  // Light relative to reference white, BT.709 primaries, the curve, then
  // BT.709 SDR samples.
  return Format("zscale=%s:t=linear:npl=%.0f,format=gbrpf32le,zscale=p=bt709,"
                "tonemap=tonemap=mobius:desat=0:peak=%.4f,zscale=t=bt709:m=bt709:r=tv,format=%s",
                input.c_str(), kHdrReferenceWhite, ToneMapPeak(colour) / kHdrReferenceWhite,
                ff::av_get_pix_fmt_name(EightBitFormat(colour)));
}

TColourDescription ToneMappedColour(const TColourDescription& colour) {
  TColourDescription c;
  c.Primaries = AVCOL_PRI_BT709;
  c.Transfer = AVCOL_TRC_BT709;
  c.Matrix = AVCOL_SPC_BT709;
  c.Range = AVCOL_RANGE_MPEG;
  c.PixelFormat = EightBitFormat(colour);
  c.BitDepth = 8;
  const AVPixFmtDescriptor* d = ff::av_pix_fmt_desc_get(c.PixelFormat);
  // When the descriptor lookup fails, shifts of 1 and 1 match the 4:2:0 fallback.
  c.ChromaShiftX = d ? d->log2_chroma_w : 1;
  c.ChromaShiftY = d ? d->log2_chroma_h : 1;
  return c;
}

}  // namespace tavo

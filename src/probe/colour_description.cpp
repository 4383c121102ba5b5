/*
 * Gathers a video stream's colour facts from codec parameters and side data into a
 * TColourDescription and turns them into text. DescribeColour fills it from the stream, and
 * TakePictureHdr can later add HDR data found on a decoded frame. The Effective methods fill gaps
 * in the tags: a Dolby Vision base layer can supply the transfer, and a PQ or HLG transfer implies
 * BT.2020 primaries and matrix. DynamicRange, Tags and the text functions read through these
 * methods rather than the raw tags.
 */
#include "probe/colour_description.h"

#include <cmath>
#include <cstring>

#include "media/ffapi.h"
#include "media/logger.h"

namespace tavo {
namespace {

bool IsPq(AVColorTransferCharacteristic t) { return t == AVCOL_TRC_SMPTE2084; }
bool IsHlg(AVColorTransferCharacteristic t) { return t == AVCOL_TRC_ARIB_STD_B67; }

// The base layer of a Dolby Vision stream, by its compatibility id.
AVColorTransferCharacteristic BaseLayerTransfer(const TDolbyVision& dv) {
  // Maps the compatibility id to a transfer; any id not listed gives unspecified.
  switch (dv.Compatibility) {
    case 1:
    case 6:
      return AVCOL_TRC_SMPTE2084;
    case 4:
      return AVCOL_TRC_ARIB_STD_B67;
    case 2:
      return AVCOL_TRC_BT709;
    default:
      return AVCOL_TRC_UNSPECIFIED;
  }
}

void ReadMastering(TMasteringDisplay& m, const AVMasteringDisplayMetadata& md) {
  // Each half is copied only when its flag is set; otherwise those fields keep what they held.
  m.HasPrimaries = md.has_primaries;
  if (m.HasPrimaries) {
    for (int i = 0; i < 2; ++i) {
      m.Red[i] = md.display_primaries[0][i];
      m.Green[i] = md.display_primaries[1][i];
      m.Blue[i] = md.display_primaries[2][i];
      m.White[i] = md.white_point[i];
    }
  }
  m.HasLuminance = md.has_luminance;
  if (m.HasLuminance) {
    m.MinLuminance = md.min_luminance;
    m.MaxLuminance = md.max_luminance;
  }
}

void ReadDolbyVision(TDolbyVision& dv, const AVDOVIDecoderConfigurationRecord& r) {
  dv.Present = true;
  dv.Profile = r.dv_profile;
  dv.Level = r.dv_level;
  dv.Rpu = r.rpu_present_flag;
  dv.EnhancementLayer = r.el_present_flag;
  dv.BaseLayer = r.bl_present_flag;
  dv.Compatibility = r.dv_bl_signal_compatibility_id;
}

// A zero denominator gives 0 instead of dividing by zero.
double Value(AVRational r) { return r.den ? double(r.num) / r.den : 0; }

// Which well-known set the mastering display's primaries are (within the
// precision the side data is written with).
std::string PrimariesName(const TMasteringDisplay& m) {
  const struct {
    const char* Name;
    double R[2], G[2], B[2];
  } kSets[] = {{"BT.2020", {0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}},
               {"Display P3", {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}},
               {"BT.709", {0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}}};
  // The first set whose red, green and blue points all lie within 0.002 of the side data wins; the
  // white point is not compared.
  for (const auto& set : kSets) {
    bool same = true;
    for (int i = 0; i < 2; ++i)
      same = same && std::fabs(Value(m.Red[i]) - set.R[i]) < 0.002 && std::fabs(Value(m.Green[i]) - set.G[i]) < 0.002 &&
             std::fabs(Value(m.Blue[i]) - set.B[i]) < 0.002;
    if (same) return set.Name;
  }
  return "custom";
}

std::string TagPrimariesName(AVColorPrimaries p) {
  // Unspecified and reserved values give an empty name, which ColourText's add skips.
  switch (p) {
    case AVCOL_PRI_BT709:
      return "BT.709";
    case AVCOL_PRI_BT2020:
      return "BT.2020";
    case AVCOL_PRI_BT470BG:
    case AVCOL_PRI_SMPTE170M:
      return "BT.601";
    case AVCOL_PRI_SMPTE432:
      return "Display P3";
    case AVCOL_PRI_UNSPECIFIED:
    case AVCOL_PRI_RESERVED:
    case AVCOL_PRI_RESERVED0:
      return "";
    default: {
      // Other values take the library's name when that function was loaded, else nothing.
      const char* name = ff::av_color_primaries_name ? ff::av_color_primaries_name(p) : nullptr;
      return name ? name : "";
    }
  }
}

}  // namespace

// Dolby Vision without a usable base layer comes first; otherwise the effective transfer decides,
// PQ before HLG, and anything else is standard.
TDynamicRange TColourDescription::DynamicRange() const {
  // A stream whose base layer no other player can show: its tags, if any,
  // describe what a Dolby Vision display makes of it.
  if (DolbyVision.Present && BaseLayerTransfer(DolbyVision) == AVCOL_TRC_UNSPECIFIED)
    return TDynamicRange::drDolbyVisionOnly;
  const AVColorTransferCharacteristic t = EffectiveTransfer();
  if (IsPq(t)) return TDynamicRange::drPq;
  if (IsHlg(t)) return TDynamicRange::drHlg;
  return TDynamicRange::drStandard;
}

AVColorTransferCharacteristic TColourDescription::EffectiveTransfer() const {
  if (DolbyVision.Present) {
    // For example compatibility 1 with a BT.709 tag gives PQ, while compatibility 2 with a SMPTE
    // 170M tag keeps the tag, since a BT.709 base replaces only an unspecified one; a PQ or HLG
    // tag is never replaced.
    const AVColorTransferCharacteristic base = BaseLayerTransfer(DolbyVision);
    // The base layer decides when the tags say nothing of HDR.
    if (base != AVCOL_TRC_UNSPECIFIED && !IsPq(Transfer) && !IsHlg(Transfer) &&
        (base != AVCOL_TRC_BT709 || Transfer == AVCOL_TRC_UNSPECIFIED))
      return base;
  }
  return Transfer;
}

AVColorPrimaries TColourDescription::EffectivePrimaries() const {
  // Stated primaries win; missing ones become BT.2020 for an HDR transfer and otherwise come back
  // unchanged.
  if (Primaries != AVCOL_PRI_UNSPECIFIED && Primaries != AVCOL_PRI_RESERVED && Primaries != AVCOL_PRI_RESERVED0)
    return Primaries;
  const AVColorTransferCharacteristic t = EffectiveTransfer();
  if (IsPq(t) || IsHlg(t)) return AVCOL_PRI_BT2020;
  return Primaries;
}

AVColorSpace TColourDescription::EffectiveMatrix() const {
  if (Matrix != AVCOL_SPC_UNSPECIFIED && Matrix != AVCOL_SPC_RESERVED) return Matrix;
  const AVColorTransferCharacteristic t = EffectiveTransfer();
  // RGB pictures get no inferred matrix.
  if (!Rgb && (IsPq(t) || IsHlg(t))) return AVCOL_SPC_BT2020_NCL;
  return Matrix;
}

TPictureColour TColourDescription::Picture(int width, int height) const {
  return ResolvedColour({EffectiveMatrix(), Range}, PixelFormat, width, height);
}

TColourTags TColourDescription::Tags(int width, int height) const {
  TColourTags tags;
  const TPictureColour picture = Picture(width, height);
  // hd follows the matrix MatrixForSize picks for this size.
  const bool hd = MatrixForSize(width, height) == AVCOL_SPC_BT709;
  tags.Primaries = EffectivePrimaries();
  if (tags.Primaries == AVCOL_PRI_UNSPECIFIED || tags.Primaries == AVCOL_PRI_RESERVED ||
      tags.Primaries == AVCOL_PRI_RESERVED0)
    tags.Primaries = hd ? AVCOL_PRI_BT709 : height == 576 ? AVCOL_PRI_BT470BG : AVCOL_PRI_SMPTE170M;
  tags.Transfer = EffectiveTransfer();
  // A missing transfer defaults to BT.709 when hd and SMPTE 170M otherwise.
  if (tags.Transfer == AVCOL_TRC_UNSPECIFIED || tags.Transfer == AVCOL_TRC_RESERVED ||
      tags.Transfer == AVCOL_TRC_RESERVED0)
    tags.Transfer = hd ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
  // Matrix and range are the ones Picture resolved, not the raw tags.
  tags.Matrix = picture.Matrix;
  tags.Range = picture.Range;
  return tags;
}

std::string TColourDescription::ChromaLayout() const {
  if (Rgb) return "RGB";
  if (BitDepth <= 0) return "";
  // Both shifts are packed into one key: 4:2:0 halves both ways, shifts 1 and 1, key 5; 4:2:2 has
  // shifts 1 and 0, key 4.
  switch (ChromaShiftX * 4 + ChromaShiftY) {
    case 0:
      return "4:4:4";
    case 4:
      return "4:2:2";
    case 5:
      return "4:2:0";
    case 8:
      return "4:1:1";
    case 1:
      return "4:4:0";
    default:
      return "";
  }
}

double TColourDescription::StatedPeak() const {
  // MaxCLL is preferred, the mastering display's peak is the fallback, and 0 means no peak is
  // stated.
  if (ContentLight.MaxCLL > 0) return ContentLight.MaxCLL;
  if (Mastering.HasLuminance && Value(Mastering.MaxLuminance) > 0) return Value(Mastering.MaxLuminance);
  return 0;
}

TColourDescription DescribeColour(const AVCodecParameters* par) {
  TColourDescription c;
  // Null or non-video parameters give a default description.
  if (!par || par->codec_type != AVMEDIA_TYPE_VIDEO) return c;
  c.Primaries = par->color_primaries;
  c.Transfer = par->color_trc;
  c.Matrix = par->color_space;
  c.Range = par->color_range;
  c.PixelFormat = AVPixelFormat(par->format);
  // Bit depth, RGB flag and chroma shifts come from the pixel format's descriptor; without one
  // only bits_per_raw_sample can supply the depth.
  if (const AVPixFmtDescriptor* d = c.PixelFormat != AV_PIX_FMT_NONE ? ff::av_pix_fmt_desc_get(c.PixelFormat) : nullptr) {
    c.BitDepth = d->comp[0].depth;
    c.Rgb = (d->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    c.ChromaShiftX = d->log2_chroma_w;
    c.ChromaShiftY = d->log2_chroma_h;
  } else if (par->bits_per_raw_sample > 0) {
    c.BitDepth = par->bits_per_raw_sample;
  }
  return c;
}

TColourDescription DescribeColour(const AVStream* st) {
  if (!st) return {};
  TColourDescription c = DescribeColour(st->codecpar);
  for (int i = 0; i < st->nb_side_data; ++i) {
    const AVPacketSideData& sd = st->side_data[i];
    if (!sd.data) continue;
    // Each entry is copied into a local only when its payload is at least as large as the
    // structure; shorter entries are ignored.
    if (sd.type == AV_PKT_DATA_MASTERING_DISPLAY_METADATA && sd.size >= sizeof(AVMasteringDisplayMetadata)) {
      AVMasteringDisplayMetadata md;
      std::memcpy(&md, sd.data, sizeof md);
      ReadMastering(c.Mastering, md);
    } else if (sd.type == AV_PKT_DATA_CONTENT_LIGHT_LEVEL && sd.size >= sizeof(AVContentLightMetadata)) {
      AVContentLightMetadata cl;
      std::memcpy(&cl, sd.data, sizeof cl);
      c.ContentLight = {cl.MaxCLL, cl.MaxFALL};
    } else if (sd.type == AV_PKT_DATA_DOVI_CONF && sd.size >= sizeof(AVDOVIDecoderConfigurationRecord)) {
      AVDOVIDecoderConfigurationRecord r;
      std::memcpy(&r, sd.data, sizeof r);
      ReadDolbyVision(c.DolbyVision, r);
    }
  }
  return c;
}

void TakePictureHdr(TColourDescription& colour, const AVFrame* frame) {
  // Does nothing when the library function was not loaded.
  if (!frame || !ff::av_frame_get_side_data) return;
  // Frame side data fills only what the stream left empty; stream values are never overwritten.
  if (!colour.Mastering.Present())
    if (const AVFrameSideData* sd = ff::av_frame_get_side_data(frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
        sd && sd->data && sd->size >= sizeof(AVMasteringDisplayMetadata))
      ReadMastering(colour.Mastering, *reinterpret_cast<const AVMasteringDisplayMetadata*>(sd->data));
  if (!colour.ContentLight.Present())
    if (const AVFrameSideData* sd = ff::av_frame_get_side_data(frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
        sd && sd->data && sd->size >= sizeof(AVContentLightMetadata)) {
      const auto* cl = reinterpret_cast<const AVContentLightMetadata*>(sd->data);
      colour.ContentLight = {cl->MaxCLL, cl->MaxFALL};
    }
}

std::string DynamicRangeText(const TColourDescription& colour) {
  switch (colour.DynamicRange()) {
    case TDynamicRange::drPq:
      return "HDR (PQ)";
    case TDynamicRange::drHlg:
      return "HDR (HLG)";
    case TDynamicRange::drDolbyVisionOnly:
      return "Dolby Vision";
    default:
      return "SDR";
  }
}

std::string ColourText(const TColourDescription& colour) {
  // When nothing is known about the picture there is no line at all.
  if (colour.BitDepth <= 0 && colour.Transfer == AVCOL_TRC_UNSPECIFIED && !colour.DolbyVision.Present) return "";
  std::string text;
  auto add = [&text](const std::string& part) {
    if (part.empty()) return;
    if (!text.empty()) text += ", ";
    text += part;
  };
  const TDolbyVision& dv = colour.DolbyVision;
  if (dv.Present) {
    // Profile 8 shows its compatibility id as a sub-number, for example 8.1.
    add(dv.Profile == 8 ? Format("Dolby Vision profile 8.%d", dv.Compatibility)
                        : Format("Dolby Vision profile %d", dv.Profile));
    if (colour.DynamicRange() == TDynamicRange::drDolbyVisionOnly) add("no base layer for other players");
  }
  // Streams only Dolby Vision can show get no SDR or HDR word; for example PQ, 10-bit with shifts
  // 1 and 1, and BT.2020 primaries give "HDR (PQ), 10-bit 4:2:0, BT.2020".
  if (colour.DynamicRange() != TDynamicRange::drDolbyVisionOnly) add(DynamicRangeText(colour));
  if (colour.BitDepth > 0) add(Format("%d-bit", colour.BitDepth) + (colour.ChromaLayout().empty() ? "" : " " + colour.ChromaLayout()));
  add(TagPrimariesName(colour.EffectivePrimaries()));
  // Full range is noted only for YUV pictures.
  if (colour.Range == AVCOL_RANGE_JPEG && !colour.Rgb) add("full range");
  return text;
}

std::string ColourSummary(const TColourDescription& colour) {
  if (colour.BitDepth <= 0 && colour.Transfer == AVCOL_TRC_UNSPECIFIED && !colour.DolbyVision.Present) return "";
  // Shorter than ColourText, with no profile or primaries; the text is never empty before the
  // bit-depth step, since a Dolby-Vision-only stream starts with Dolby Vision and every other
  // stream gets a range word.
  std::string text = colour.DolbyVision.Present ? "Dolby Vision" : "";
  if (colour.DynamicRange() != TDynamicRange::drDolbyVisionOnly)
    text += (text.empty() ? "" : ", ") + DynamicRangeText(colour);
  if (colour.BitDepth > 0) {
    text += Format(", %d-bit", colour.BitDepth);
    if (!colour.ChromaLayout().empty()) text += " " + colour.ChromaLayout();
  }
  return text;
}

std::string HdrMetadataText(const TColourDescription& colour) {
  std::string text;
  const TMasteringDisplay& m = colour.Mastering;
  if (m.Present()) {
    text = "mastering display:";
    if (m.HasPrimaries) text += " " + PrimariesName(m) + " primaries";
    if (m.HasLuminance)
      text += Format("%s %.4f-%.0f cd/m²", m.HasPrimaries ? "," : "", Value(m.MinLuminance), Value(m.MaxLuminance));
  }
  const TContentLight& cl = colour.ContentLight;
  if (cl.Present()) {
    if (!text.empty()) text += ", ";
    text += Format("max CLL %u, max FALL %u", cl.MaxCLL, cl.MaxFALL);
  }
  return text;
}

}  // namespace tavo

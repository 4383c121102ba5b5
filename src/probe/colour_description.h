#pragma once
// How a video stream's samples stand for colours, read once per stream: the
// colour tags (primaries, transfer, matrix, range), the sample depth and
// chroma layout, and the HDR side data (mastering display, content light
// level, Dolby Vision configuration). Tone mapping, output tags and every
// conversion to RGB go by it.
#include <string>

#include "media/picture_colour.h"

extern "C" {
#include <libavutil/rational.h>
}

struct AVStream;
struct AVCodecParameters;
struct AVFrame;

namespace tavo {

// The display the picture was graded on (SMPTE ST 2086).
struct TMasteringDisplay {
  bool HasPrimaries = false;
  AVRational Red[2]{}, Green[2]{}, Blue[2]{}, White[2]{};  // CIE 1931 x, y
  bool HasLuminance = false;
  AVRational MinLuminance{0, 1}, MaxLuminance{0, 1};  // cd/m²
  bool Present() const { return HasPrimaries || HasLuminance; }
  bool operator==(const TMasteringDisplay&) const = default;
};

// Brightest pixel and brightest frame average of the content (CTA-861.3).
struct TContentLight {
  unsigned MaxCLL = 0, MaxFALL = 0;  // cd/m²
  bool Present() const { return MaxCLL > 0 || MaxFALL > 0; }
  bool operator==(const TContentLight&) const = default;
};

// The Dolby Vision configuration record of the stream.
struct TDolbyVision {
  bool Present = false;
  int Profile = 0, Level = 0;
  bool Rpu = false, EnhancementLayer = false, BaseLayer = false;
  // What a player without Dolby Vision gets from the base layer: 0 none (the
  // picture is in Dolby's own colour space), 1 HDR10, 2 SDR, 4 HLG, 6 HDR10
  // of a disc.
  int Compatibility = 0;
  bool operator==(const TDolbyVision&) const = default;
};

// The light the samples encode.
enum class TDynamicRange {
  drStandard,      // SDR (BT.709 / BT.601 / BT.2020 gamma)
  drPq,            // HDR, SMPTE ST 2084 (HDR10)
  drHlg,           // HDR, ARIB STD-B67 / BT.2100 HLG
  drDolbyVisionOnly,  // Dolby Vision without a base layer others can show
};

struct TColourDescription {
  AVColorPrimaries Primaries = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic Transfer = AVCOL_TRC_UNSPECIFIED;
  AVColorSpace Matrix = AVCOL_SPC_UNSPECIFIED;
  AVColorRange Range = AVCOL_RANGE_UNSPECIFIED;
  AVPixelFormat PixelFormat = AV_PIX_FMT_NONE;
  int BitDepth = 0;           // bits per sample; 0 unknown
  int ChromaShiftX = 0, ChromaShiftY = 0;  // log2 of the chroma subsampling
  bool Rgb = false;           // samples are RGB, not YUV
  TMasteringDisplay Mastering;
  TContentLight ContentLight;
  TDolbyVision DolbyVision;

  // What the samples encode, from the transfer, else from the base layer a
  // Dolby Vision configuration promises.
  TDynamicRange DynamicRange() const;
  bool Hdr() const { return DynamicRange() == TDynamicRange::drPq || DynamicRange() == TDynamicRange::drHlg; }
  // "4:2:0", "4:2:2", "4:4:4", "4:1:1", "4:4:0", "RGB"; "" unknown.
  std::string ChromaLayout() const;
  // The peak light of the content in cd/m² as its side data states it
  // (brightest pixel, else the mastering display's peak); 0 when unstated.
  double StatedPeak() const;
  // The primaries, transfer and matrix the samples are in, with what the
  // Dolby Vision base layer promises filled in where the tags are silent.
  AVColorPrimaries EffectivePrimaries() const;
  AVColorTransferCharacteristic EffectiveTransfer() const;
  AVColorSpace EffectiveMatrix() const;
  // Matrix and range as pictures of that size are converted with.
  TPictureColour Picture(int width, int height) const;
  // All four tags as pictures of that size are taken to be: what the file
  // leaves unsaid is what players assume (BT.709 for HD, BT.601 for SD,
  // limited range for YUV).
  TColourTags Tags(int width, int height) const;

  bool operator==(const TColourDescription&) const = default;
};

// The description of a video stream from its parameters and side data.
TColourDescription DescribeColour(const AVStream* st);
// Only the parameters (tags, depth, layout).
TColourDescription DescribeColour(const AVCodecParameters* par);
// Fills in mastering display and content light level a picture carries where
// the description has none (files whose container does not state them).
void TakePictureHdr(TColourDescription& colour, const AVFrame* frame);

// How the colour reads in the information texts: "HDR (PQ), 10-bit 4:2:0,
// BT.2020", "Dolby Vision profile 8.4, HDR (HLG), 10-bit 4:2:0, BT.2020",
// "SDR, 8-bit 4:2:0, BT.709"; "" when nothing is known.
std::string ColourText(const TColourDescription& colour);
// The short form: "HDR (PQ), 10-bit 4:2:0", "Dolby Vision, HDR (HLG), 10-bit
// 4:2:0", "Dolby Vision, 10-bit 4:2:0", "SDR, 8-bit 4:2:0".
std::string ColourSummary(const TColourDescription& colour);
// "Dolby Vision", "HDR (PQ)", "HDR (HLG)" or "SDR".
std::string DynamicRangeText(const TColourDescription& colour);
// "mastering display: BT.2020 primaries, 0.0050-1000 cd/m², max CLL 1000, max
// FALL 400"; "" without HDR side data.
std::string HdrMetadataText(const TColourDescription& colour);

}  // namespace tavo

#pragma once
// How a picture's YUV samples stand for colours: the matrix that mixes them
// and whether they use the full range of their bits. Every conversion of a
// picture to or from RGB (player, captures, hook bitmaps, previews) goes by
// the picture's own description instead of the scaler's BT.601 default.
#include <memory>
#include <string>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

struct SwsContext;

namespace tavo {

struct TPictureColour {
  AVColorSpace Matrix = AVCOL_SPC_UNSPECIFIED;
  AVColorRange Range = AVCOL_RANGE_UNSPECIFIED;
  bool operator==(const TPictureColour&) const = default;
};

// The four colour tags of pictures.
struct TColourTags {
  AVColorPrimaries Primaries = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic Transfer = AVCOL_TRC_UNSPECIFIED;
  AVColorSpace Matrix = AVCOL_SPC_UNSPECIFIED;
  AVColorRange Range = AVCOL_RANGE_UNSPECIFIED;
  TPictureColour Picture() const { return {Matrix, Range}; }
  // Writes them on a picture (or an encoder's settings).
  void Stamp(AVFrame* frame) const;
  bool operator==(const TColourTags&) const = default;
};

// The YUV formats that are full range whatever the tag ("J" formats).
bool FullRangeFormat(AVPixelFormat format);

// Whether two matrices mix YUV the same way (BT.470BG and SMPTE 170M do).
bool SameMatrix(AVColorSpace a, AVColorSpace b);

// The matrix a picture of that size is made with when its file does not say:
// BT.709 for HD, BT.601 for standard definition (what players assume).
AVColorSpace MatrixForSize(int width, int height);

// The colour of a picture of that format and size tagged so: an unknown
// matrix is guessed by size, an unknown range is limited for YUV and full for
// RGB and the full-range ("J") YUV formats, which are full whatever the tag.
TPictureColour ResolvedColour(TPictureColour tagged, AVPixelFormat format, int width, int height);
// The same for a decoded picture's own tags.
TPictureColour FrameColour(const AVFrame* frame);

// A scale filter that converts pictures tagged `from` (in format fromFormat)
// to the matrix and range of `to`, for the end of a filter chain; "" when the
// filters' own conversions already get them right (YUV to YUV of one matrix
// and range).
std::string ColourConversionFilter(const TColourTags& from, AVPixelFormat fromFormat, const TColourTags& to,
                                   AVPixelFormat toFormat);

// Tells a freshly made scaler how its source and destination encode colour
// (resolved colours). An RGB side ignores its description; converting between
// two YUV matrices makes the scaler go through RGB.
void SetScalerColour(SwsContext* ctx, const TPictureColour& from, const TPictureColour& to);

struct TSwsContextDeleter {
  void operator()(SwsContext* ctx) const;
};
using TSwsContextPtr = std::unique_ptr<SwsContext, TSwsContextDeleter>;

// A scaler kept for a run of pictures of the same kind: made anew (with its
// colour set) only when the sizes, formats, colours or flags change.
class TColourScaler {
 public:
  struct TJob {
    int SrcWidth = 0, SrcHeight = 0;
    AVPixelFormat SrcFormat = AV_PIX_FMT_NONE;
    TPictureColour From;
    int DstWidth = 0, DstHeight = 0;
    AVPixelFormat DstFormat = AV_PIX_FMT_NONE;
    TPictureColour To;
    int Flags = 0;
    bool operator==(const TJob&) const = default;
  };
  // Null when the libraries cannot make a scaler for the job.
  SwsContext* Get(const TJob& job);
  void Reset() { ctx_.reset(); }
  explicit operator bool() const { return bool(ctx_); }

 private:
  TSwsContextPtr ctx_;
  TJob job_;
};

}  // namespace tavo

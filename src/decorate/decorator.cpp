// A row's decorations drawn in their layer order.
#include <stdexcept>

#include "decorate/colour_tables.h"
#include "decorate/decoration_renderer.h"
#include "decorate/frame_image.h"
#include "decorate/mark_image.h"

namespace tavo {
namespace {

// Colours, then exposure, in one pass over the pixels when both apply.
void Adjust(FrameBitmap& frame, const TlvFilesRecord& v) {
  // Colours count as neutral only at brightness 255, contrast 0 and saturation 255.
  const bool colours = !NeutralColours(v.Brightness, v.Contrast, v.Saturation);
  const bool exposure = v.Exposure != 0;
  if (colours) {
    const TByteTable curve = exposure ? MakeExposureTable(v.Exposure) : TByteTable{};
    // When both apply, the exposure table is passed as the byte map applied after the colour
    // tables, so each pixel is read and written once.
    ApplyColourTables(frame, MakeColourTables(v.Brightness, v.Contrast, v.Saturation), exposure ? &curve : nullptr);
  } else if (exposure) {
    ApplyByteTable(frame, MakeExposureTable(v.Exposure));
  }
}

}  // namespace

TDecorator::TDecorator(const TlvFilesRecord& values) : values_(values) {
  // The picture is read once here, and any failure is kept in pictureError_ for Decorate to
  // report.
  if (!values_.MarkImageFile.empty()) picture_ = ReadMarkImage(values_.MarkImageFile, pictureError_);
}

void TDecorator::Decorate(FrameBitmap& frame, TCropFrameKind kind) const {
  std::lock_guard lock(frame.Lock());
  // Throwing before any drawing leaves the frame exactly as it came.
  if (!pictureError_.empty()) throw std::runtime_error(pictureError_);
  if (!HasPixels(frame)) return;
  const TlvFilesRecord& v = values_;
  const auto adjust = [&] { Adjust(frame, v); };
  const auto text = [&] {
    if (!v.MarkText.empty()) DrawMarkText(frame, v.MarkText, v.MarkFont, v.MarkTextX, v.MarkTextY);
  };
  const auto picture = [&] {
    if (!v.MarkImageFile.empty()) BlendMarkImage(frame, picture_, v.MarkImageX, v.MarkImageY, v.MarkImageStyle,
                                                 v.MarkImageAlpha);
  };
  // Whatever is drawn before adjust is also recoloured. With only ProcessText set, the text is
  // adjusted but the picture is not; with both set, text and picture are adjusted.
  if (v.ProcessText && !v.ProcessImage) {
    text();
    adjust();
    picture();
  } else if (!v.ProcessText && v.ProcessImage) {
    picture();
    adjust();
    text();
  } else if (v.ProcessText && v.ProcessImage) {
    text();
    picture();
    adjust();
  } else {
    adjust();
    text();
    picture();
  }
  // The crop outline is drawn last, so no adjustment changes its colour.
  DrawCropFrame(frame, v, kind);
}

void DecorateFrame(FrameBitmap& frame, const TlvFilesRecord& values, TCropFrameKind kind) {
  // A temporary decorator reads the picture again on each call.
  TDecorator(values).Decorate(frame, kind);
}

}  // namespace tavo

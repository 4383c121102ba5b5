/*
 * Geometry for the crop dialog: FitRect places a picture inside the preview with its aspect kept,
 * StoreCrop writes the preview crop and its source-pixel equivalent into the row, and the zoom
 * helpers translate between stored mode texts and list entries.
 */
#include "tools/crop_geometry.h"

#include <cmath>

namespace tavo {

namespace {

// Round half to even, as the stored crop values are documented to round.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// The scaled value is rounded, then integer division drops an odd pixel: 5 at scale 1.4 gives 7,
// stored as 6.
int EvenSourcePixels(int viewPixels, double scale) { return 2 * (RoundEven(viewPixels * scale) / 2); }

}  // namespace

QRect FitRect(int sourceWidth, int sourceHeight, const QRect& dest) {
  const int dw = dest.width();
  const int dh = dest.height();
  // Empty or negative sizes return dest unchanged.
  if (sourceWidth <= 0 || sourceHeight <= 0 || dw <= 0 || dh <= 0) return dest;
  const double a = double(sourceWidth) / dw;
  const double b = double(sourceHeight) / dh;
  int left = dest.left(), top = dest.top(), right = dest.left() + dw, bottom = dest.top() + dh;
  // The axis with the larger source-to-dest ratio fills dest, and the margins go on the other.
  // 1920x1080 into 370x253 gives ratios 5.19 and 4.27, a height of 208.1, margins of 22, and the
  // rect (0,22)-(369,230). QRect's corner points are inclusive, hence the -1.
  if (a >= b) {
    const int margin = RoundEven((dh - sourceHeight / a) / 2);
    top += margin;
    bottom -= margin;
  } else {
    const int margin = RoundEven((dw - sourceWidth / b) / 2);
    left += margin;
    right -= margin;
  }
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void StoreCrop(const TViewCrop& view, int sourceWidth, int sourceHeight, int fullWidth, int fullHeight,
               TlvFilesRecord& row) {
  row.ViewCropTop = view.Up;
  row.ViewCropLeft = view.Left;
  row.ViewCropBottom = view.Down;
  row.ViewCropRight = view.Right;
  // Scale is 1 when source and preview sizes match or the preview size is 0.
  const double vertical = (sourceHeight != fullHeight && fullHeight > 0) ? double(sourceHeight) / fullHeight : 1.0;
  const double horizontal = (sourceWidth != fullWidth && fullWidth > 0) ? double(sourceWidth) / fullWidth : 1.0;
  row.FrameCropTop = EvenSourcePixels(view.Up, vertical);
  row.FrameCropBottom = EvenSourcePixels(view.Down, vertical);
  row.FrameCropLeft = EvenSourcePixels(view.Left, horizontal);
  row.FrameCropRight = EvenSourcePixels(view.Right, horizontal);
}

int ZoomEntryOfMode(const std::string& mode) {
  // -1 clears the combo's selection; any other unknown mode maps to entry 0.
  if (mode == "lbox") return 1;
  if (mode == "orig" || mode == "cent") return -1;
  return 0;
}

// Any other entry, including -1, gives "", so the stored mode is left alone.
std::string ZoomModeOfEntry(int entry) {
  if (entry == 0) return "full";
  if (entry == 1) return "lbox";
  return {};
}

}  // namespace tavo

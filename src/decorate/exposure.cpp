// The exposure curve: one 256-entry table applied to every byte.
#include <algorithm>
#include <cmath>

#include "decorate/colour_tables.h"
#include "decorate/decoration_renderer.h"
#include "decorate/frame_image.h"

namespace tavo {

TByteTable MakeExposureTable(double exposure) {
  TByteTable e{};
  const double x = std::isfinite(exposure) ? exposure : 0.0;
  for (int i = 0; i < 256; ++i) {
    // Held far inside 64 bits, so that a wild value cannot overflow.
    const double curve = std::clamp((1.0 - std::exp((i / -128.0) * (x / 128.0))) * 256.0, -1e12, 1e12);
    const int64_t v = std::llrint(curve);  // nearest, halves to even
    const int64_t value = x >= 0 ? i + ((v * (255 - i)) >> 8) : i - (((-v) * (255 - i)) >> 8);
    e[i] = uint8_t(std::clamp<int64_t>(value, 0, 255));
  }
  return e;
}

void ApplyByteTable(FrameBitmap& frame, const TByteTable& table) {
  if (!HasPixels(frame)) return;
  const uint8_t* T = table.data();
  const int rowBytes = frame.Width() * 3;
  for (int y = 0; y < frame.Height(); ++y) {
    uint8_t* p = frame.Row(y);
    for (int i = 0; i < rowBytes; ++i) p[i] = T[p[i]];
  }
}

void AdjustExposure(FrameBitmap& frame, double exposure) { ApplyByteTable(frame, MakeExposureTable(exposure)); }

}  // namespace tavo

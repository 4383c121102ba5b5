// Brightness, contrast and saturation through 256-entry tables, with integer
// arithmetic per pixel.
#include <algorithm>
#include <cmath>

#include "decorate/colour_tables.h"
#include "decorate/decoration_renderer.h"
#include "decorate/frame_image.h"

namespace tavo {
namespace {

// Channel values after the saturation step lie in -512..767 (saturation is
// held to 0..512); the output table is indexed from -512.
constexpr int kLowest = -512;
constexpr int kSpan = 1280;

}  // namespace

TColourTables MakeColourTables(int brightness, int contrast, int saturation) {
  TColourTables t;
  const int ct = std::min(std::clamp(contrast, -100, 100), 99);
  // Two spellings of pi/200, kept as they are: the tables must come out
  // exactly as users have always seen them.
  const double k = ct > 0 ? 1.0 / std::cos(ct * 0.015707963267948967) : std::cos(ct * 0.015708);
  for (int i = 0; i < 256; ++i)
    t.CT[i] = uint8_t(std::clamp(std::nearbyint((i - 170) * k + 170), 0.0, 255.0));

  const int64_t br = brightness;
  for (int j = 0; j < 256; ++j) {
    const int64_t step = (br * j + 256 - br) / 256;  // truncates toward zero
    t.BC[j] = t.CT[std::clamp<int64_t>(step, 0, 255)];
  }

  const int sa = std::clamp(saturation, 0, 512);
  for (int m = 0; m < 256; ++m) t.S[m] = ((m + 1) * sa) >> 8;
  for (int n = 0; n < 768; ++n) t.G[n] = n / 3 - t.S[n / 3];
  return t;
}

void ApplyColourTables(FrameBitmap& frame, const TColourTables& tables, const TByteTable* after) {
  if (!HasPixels(frame)) return;
  // Limiting to 0..255, the brightness-contrast table and the byte table that
  // follows it folded into one lookup.
  std::array<uint8_t, kSpan> out;
  for (int v = 0; v < kSpan; ++v) {
    const uint8_t c = tables.BC[std::clamp(v + kLowest, 0, 255)];
    out[v] = after ? (*after)[c] : c;
  }
  // 16-bit tables: the three of them stay in the first-level cache together.
  std::array<uint16_t, 256> sat;
  std::array<uint16_t, 768> grey;
  for (int m = 0; m < 256; ++m) sat[m] = uint16_t(tables.S[m]);
  for (int n = 0; n < 768; ++n) grey[n] = uint16_t(tables.G[n] - kLowest);
  const uint16_t* __restrict S = sat.data();
  const uint16_t* __restrict G = grey.data();
  const uint8_t* __restrict O = out.data();
  const int width = frame.Width();
  for (int y = 0; y < frame.Height(); ++y) {
    uint8_t* __restrict p = frame.Row(y);
    for (int x = 0; x < width; ++x, p += 3) {
      const unsigned b = p[0], g = p[1], r = p[2];
      const unsigned base = G[b + g + r];
      p[0] = O[base + S[b]];
      p[1] = O[base + S[g]];
      p[2] = O[base + S[r]];
    }
  }
}

void AdjustColors(FrameBitmap& frame, int brightness, int contrast, int saturation) {
  ApplyColourTables(frame, MakeColourTables(brightness, contrast, saturation), nullptr);
}

}  // namespace tavo

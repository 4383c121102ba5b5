#pragma once
// Small frame bitmaps for the renderer tests: filled, painted, compared.
#include <QImage>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media/frame_bitmap.h"

namespace tavo::test {

struct TBgr {
  uint8_t B = 0, G = 0, R = 0;
  bool operator==(const TBgr&) const = default;
};

inline std::string Text(const TBgr& c) {
  return "(b" + std::to_string(c.B) + " g" + std::to_string(c.G) + " r" + std::to_string(c.R) + ")";
}

inline TBgr Pixel(const FrameBitmap& f, int x, int y) {
  const uint8_t* p = f.Row(y) + x * 3;
  return {p[0], p[1], p[2]};
}

inline void SetPixel(FrameBitmap& f, int x, int y, TBgr c) {
  uint8_t* p = f.Row(y) + x * 3;
  p[0] = c.B, p[1] = c.G, p[2] = c.R;
}

inline void Fill(FrameBitmap& f, const std::function<TBgr(int x, int y)>& colour) {
  for (int y = 0; y < f.Height(); ++y)
    for (int x = 0; x < f.Width(); ++x) SetPixel(f, x, y, colour(x, y));
}

// A frame of every kind of colour: each pixel differs from its neighbours.
inline void FillPattern(FrameBitmap& f) {
  Fill(f, [](int x, int y) { return TBgr{uint8_t(x * 7 + y), uint8_t(x * 3 + y * 11), uint8_t(255 - x * 5 - y * 2)}; });
}

// The pixels of a frame, row after row, without the row padding.
using TPixels = std::vector<TBgr>;
inline TPixels Pixels(const FrameBitmap& f) {
  TPixels p;
  for (int y = 0; y < f.Height(); ++y)
    for (int x = 0; x < f.Width(); ++x) p.push_back(Pixel(f, x, y));
  return p;
}

// Pixels of the frame that differ from the earlier ones, and whether a pixel did.
inline int Changed(const FrameBitmap& f, const TPixels& before) {
  int n = 0;
  for (int y = 0; y < f.Height(); ++y)
    for (int x = 0; x < f.Width(); ++x) n += !(Pixel(f, x, y) == before[size_t(y) * f.Width() + x]);
  return n;
}
inline bool ChangedAt(const FrameBitmap& f, const TPixels& before, int x, int y) {
  return !(Pixel(f, x, y) == before[size_t(y) * f.Width() + x]);
}

// A picture of one colour, 24-bit.
inline QImage Solid(int w, int h, TBgr c) {
  QImage image(w, h, QImage::Format_BGR888);
  image.fill(QColor(c.R, c.G, c.B));
  return image;
}

}  // namespace tavo::test

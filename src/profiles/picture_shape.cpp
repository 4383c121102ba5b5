#include "profiles/picture_shape.h"

#include <cmath>
#include <cstdint>
#include <numeric>

namespace tavo {
namespace {

// 2 x (x div 2) for x >= 0: the even number at or below x.
int64_t Even(int64_t x) { return 2 * (x / 2); }

bool Usable(const TSourcePicture& s) { return s.Width > 0 && s.Height > 0 && s.DisplayWidth > 0; }

}  // namespace

TPixelShape OutputPixelShape(bool dv, int w, int h) {
  if (dv && w == 720 && h == 480) return {8, 9};
  if (dv && w == 720 && h == 576) return {16, 15};
  return {};
}

TSourcePicture SourcePicture(int w, int h, double displayAspect) {
  TSourcePicture s{w, h, w};
  if (w <= 0 || h <= 0 || !(displayAspect > 0)) return s;
  const double shown = displayAspect * h;
  // A stored aspect is a rounded ratio: within a pixel the pixels are square.
  if (std::fabs(shown - w) > 1.0 && shown < 1e6) s.DisplayWidth = int(std::lround(shown));
  return s;
}

TSourcePicture CroppedPicture(const TSourcePicture& source, int left, int top, int right, int bottom) {
  TSourcePicture s{source.Width - left - right, source.Height - top - bottom, 0};
  if (s.Width <= 0 || s.Height <= 0 || source.Width <= 0) return {};
  s.DisplayWidth = source.DisplayWidth == source.Width
                       ? s.Width
                       : int(std::lround(double(source.DisplayWidth) * s.Width / source.Width));
  return s;
}

TPads LetterboxPads(const TSourcePicture& source, int w, int h, TPixelShape pixels) {
  TPads p;
  if (w <= 0 || h <= 0 || !Usable(source) || pixels.Num <= 0 || pixels.Den <= 0) return p;
  // The source's shape in output pixels is (Ws x q) / (Hs x p); compared with
  // w / h without rounding.
  const int64_t ws = source.DisplayWidth, hs = source.Height, pn = pixels.Num, pd = pixels.Den;
  const int64_t wider = ws * pd * h, narrower = int64_t(w) * pn * hs;
  if (wider > narrower)
    p.Vertical = int(2 * ((h - Even(int64_t(w) * hs * pn / (ws * pd))) / 4));
  else if (wider < narrower)
    p.Horizontal = int(2 * ((w - Even(int64_t(h) * ws * pd / (hs * pn))) / 4));
  return p;
}

TPads LetterboxPads(int w0, int h0, int w, int h) { return LetterboxPads(TSourcePicture{w0, h0, w0}, w, h, {}); }

TPanCut PanAndScanCut(const TSourcePicture& source, int w, int h, TPixelShape pixels) {
  TPanCut cut;
  if (w <= 0 || h <= 0 || !Usable(source) || pixels.Num <= 0 || pixels.Den <= 0) return cut;
  const int64_t sw = source.Width, sh = source.Height, ws = source.DisplayWidth, pn = pixels.Num, pd = pixels.Den;
  const int64_t wider = ws * h * pd, narrower = int64_t(w) * pn * sh;
  if (wider > narrower) {
    // Stored columns whose shown width fits the output's shape at full height.
    const int64_t kept = sh * w * pn * sw / (int64_t(h) * pd * ws);
    cut.Horizontal = int(Even(std::max<int64_t>(0, (sw - kept) / 2)));
  } else if (wider < narrower) {
    const int64_t kept = ws * h * pd / (int64_t(w) * pn);
    cut.Vertical = int(Even(std::max<int64_t>(0, (sh - kept) / 2)));
  }
  return cut;
}

std::string DisplayAspectText(int w, int h, TPixelShape pixels) {
  if (pixels.Square()) return std::to_string(w) + ":" + std::to_string(h);
  int64_t a = int64_t(w) * pixels.Num, b = int64_t(h) * pixels.Den;
  const int64_t g = std::gcd(a, b);
  if (g > 0) a /= g, b /= g;
  return std::to_string(a) + ":" + std::to_string(b);
}

}  // namespace tavo

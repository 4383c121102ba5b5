#include "profiles/size_ceiling.h"

#include <algorithm>
#include <cmath>

namespace tavo {

TFrameSize AtMostSize(const TSourcePicture& shown, int w, int h) {
  const double sw = shown.DisplayWidth > 0 ? shown.DisplayWidth : shown.Width;
  const double sh = shown.Height;
  if (sw <= 0 || sh <= 0 || w <= 0 || h <= 0) return {w, h};
  const double scale = std::min({1.0, w / sw, h / sh});
  // Down to even numbers: 4:2:0 pictures need them, and the box is not exceeded.
  const auto even = [](double v) { return std::max(2, int(std::floor(v + 1e-6)) / 2 * 2); };
  return {even(sw * scale), even(sh * scale)};
}

}  // namespace tavo

#pragma once
// The newer profiles' frame sizes are ceilings: a source smaller than the
// size chosen keeps its own size, a larger one is scaled down to fit, its
// shape kept; never upscaled, never letterboxed.
#include "profiles/picture_shape.h"

namespace tavo {

// Profiles from this number on treat their frame size as a ceiling; the
// first catalogue's device sizes stay fixed sizes.
inline constexpr int kFirstCeilingProfile = 2500;

struct TFrameSize {
  int Width = 0;
  int Height = 0;
};

// The largest even size with the shown picture's shape that fits in w x h and
// is no larger than the picture as shown (at least 2x2).
TFrameSize AtMostSize(const TSourcePicture& shown, int w, int h);

}  // namespace tavo

#pragma once
// The lookup tables of the colour adjustment and of the exposure curve, and
// the pixel loops that apply them.
#include <array>
#include <cstdint>

#include "media/frame_bitmap.h"

namespace tavo {

using TByteTable = std::array<uint8_t, 256>;

struct TColourTables {
  TByteTable CT{};              // contrast
  TByteTable BC{};              // brightness, then contrast
  std::array<int, 256> S{};     // saturation weight of a channel
  std::array<int, 768> G{};     // grey offset by channel sum
};

// Brightness 255, contrast 0 and saturation 255 leave the colours alone.
inline bool NeutralColours(int brightness, int contrast, int saturation) {
  return brightness == 255 && contrast == 0 && saturation == 255;
}

TColourTables MakeColourTables(int brightness, int contrast, int saturation);
TByteTable MakeExposureTable(double exposure);

// Every pixel through the colour tables; `after` (when given) then maps each
// resulting byte again, in the same pass.
void ApplyColourTables(FrameBitmap& frame, const TColourTables& tables, const TByteTable* after);
// Every byte of every pixel b becomes table[b].
void ApplyByteTable(FrameBitmap& frame, const TByteTable& table);

}  // namespace tavo

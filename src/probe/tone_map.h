#pragma once
// Tone mapping of HDR pictures (PQ and HLG) for SDR screens and files, with
// the loaded FFmpeg's zscale and tonemap filters.
//
// HDR's reference white (203 cd/m², BT.2408) becomes SDR white, so skin,
// greys and graphics keep the brightness they have in an SDR grade; the
// light above it rolls off with the Mobius curve, which leaves everything
// below a third of white untouched and bends only the highlights towards the
// content's peak. Colours keep their saturation (no desaturation of bright
// colours: the default one greys them out). The peak is the content's own
// (brightest pixel, else its mastering display's peak), 1000 cd/m² when
// unstated, the usual grading peak and HLG's nominal display peak.
#include <string>

#include "probe/colour_description.h"

namespace tavo {

inline constexpr double kHdrReferenceWhite = 203.0;  // cd/m²
inline constexpr double kUnstatedHdrPeak = 1000.0;   // cd/m²

// What pictures are made into for an output.
enum class TColourTarget {
  Keep,  // the source's colour, HDR included
  Sdr,   // standard dynamic range: HDR is tone-mapped to BT.709
};

// Whether the pictures of that colour are tone-mapped for the target.
bool ToneMaps(const TColourDescription& colour, TColourTarget target);
// The peak the tone mapping works to, in cd/m².
double ToneMapPeak(const TColourDescription& colour);
// The filter chain that tone-maps PQ or HLG pictures to BT.709 SDR: 8 bits,
// limited range, the source's chroma layout. "" for other pictures.
std::string ToneMapFilters(const TColourDescription& colour);
// The colour of the pictures it gives.
TColourDescription ToneMappedColour(const TColourDescription& colour);

}  // namespace tavo

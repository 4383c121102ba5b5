#pragma once
// HDR side data that a file keeps in its pictures only (an HEVC stream's SEI
// messages, with nothing in the container): read from the first picture of
// the stream, opened on its own so that nobody else's reading moves.
#include <string>

#include "probe/colour_description.h"

namespace tavo {

// Fills in the mastering display and content light level of the stream's
// first picture where colour has none. False when the file cannot be opened
// or decoded (colour is left as it was).
bool ReadFirstPictureHdr(const std::string& url, int streamIndex, TColourDescription& colour);

}  // namespace tavo

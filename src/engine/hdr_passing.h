#pragma once
// HDR side data of a source carried into an output that keeps HDR: to the
// encoder (x265 and SVT-AV1 write it into the stream's own messages) and to
// the output stream, whose container stores what it can of it.
#include <string>

#include "probe/colour_description.h"

struct AVCodec;
struct AVCodecContext;

namespace tavo {

// x265's "master-display=G(x,y)B(x,y)R(x,y)WP(x,y)L(max,min):max-cll=cll,fall"
// (chromaticities in 1/50000, light in 1/10000 cd/m²); "" without side data.
std::string X265HdrParams(const TColourDescription& colour);
// SVT-AV1's "mastering-display=...:content-light=cll,fall" (plain numbers).
std::string SvtAv1HdrParams(const TColourDescription& colour);

// Adds the side data to the encoder's own parameters (those set already win);
// encoders that take none are left alone. Before the encoder is opened.
void PassHdrToEncoder(AVCodecContext* enc, const AVCodec* codec, const TColourDescription& colour);
// Puts the side data on the output stream. Before the header is written;
// false when memory runs out.
bool PassHdrToStream(AVStream* st, const TColourDescription& colour);

}  // namespace tavo

#pragma once
// The colour of what an encoded video output writes: whether the source's
// HDR is kept or tone-mapped, the tags the output carries, and the
// conversions that make its samples match them.
#include <string>

#include "media/picture_colour.h"
#include "probe/tone_map.h"

struct AVCodecContext;

namespace tavo {

// An output of 8 bits per sample (every device format, GIF) gets SDR; a
// deeper one keeps the source's colour, HDR included.
TColourTarget ColourTargetFor(AVPixelFormat encoderFormat);

// The tags of an output of that pixel format made from pictures tagged so,
// of size from (the pictures) and to (the output): the same colour, in the
// range the format holds (full for RGB and the "J" formats, limited for the
// other YUV formats, which video players expect). A picture scaled across
// the SD/HD line takes the BT.601 or BT.709 matrix of its new size: many
// files cannot say which they use, and players then go by the size. RGB
// outputs carry no matrix; a palette (GIF) no tags at all.
struct TPictureSize {
  int Width = 0, Height = 0;
};
TColourTags OutputTags(const TColourTags& pictures, AVPixelFormat encoderFormat, TPictureSize from, TPictureSize to);

// Writes the tags into the encoder's settings (and so into its stream).
void TagEncoder(AVCodecContext* enc, const TColourTags& tags);

}  // namespace tavo

#pragma once
// The head of a video stream's filter chain: the filters every decoded
// picture goes through before anything else looks at it (hooks, crops,
// scaling, the encoder, the player's display), so that all of them see the
// picture as it is meant to be seen: upright, and tone-mapped when HDR
// pictures go to an SDR target.
#include <string>

#include "probe/tone_map.h"
#include "probe/video_description.h"

namespace tavo {

// The transpose / flip filters that carry out a turn; "" for none.
std::string TurnFilters(const TDisplayTurn& turn);

// The head chain of a stream's pictures ("" when they need nothing). With
// turnUpright false the pictures keep their stored orientation.
std::string HeadFilters(const TVideoDescription& picture, bool turnUpright, TColourTarget target);
// The colour of the pictures the head gives.
TColourDescription HeadColour(const TVideoDescription& picture, TColourTarget target);
// Their four tags, what the file leaves unsaid filled in as players assume.
TColourTags HeadTags(const TVideoDescription& picture, TColourTarget target);

}  // namespace tavo

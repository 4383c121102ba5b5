#pragma once
// The head of a video stream's filter chain: the filters every decoded
// picture goes through before anything else looks at it (hooks, crops,
// scaling, the encoder, the player's display), so that all of them see the
// picture as it is meant to be seen.
#include <string>

#include "probe/video_description.h"

namespace tavo {

// The transpose / flip filters that carry out a turn; "" for none.
std::string TurnFilters(const TDisplayTurn& turn);

// The head chain of a stream's pictures ("" when they need nothing). With
// turnUpright false the pictures keep their stored orientation.
std::string HeadFilters(const TVideoDescription& picture, bool turnUpright);

}  // namespace tavo

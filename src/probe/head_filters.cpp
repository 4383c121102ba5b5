#include "probe/head_filters.h"

namespace tavo {

std::string TurnFilters(const TDisplayTurn& turn) {
  // transpose=cclock_flip swaps rows and columns (the main diagonal stays),
  // clock_flip mirrors across the other diagonal.
  switch (turn.Degrees) {
    case 90:
      return turn.Mirror ? "transpose=cclock_flip" : "transpose=clock";
    case 180:
      return turn.Mirror ? "vflip" : "hflip,vflip";
    case 270:
      return turn.Mirror ? "transpose=clock_flip" : "transpose=cclock";
    default:
      return turn.Mirror ? "hflip" : "";
  }
}

std::string HeadFilters(const TVideoDescription& picture, bool turnUpright, TColourTarget target) {
  std::string chain = turnUpright ? TurnFilters(picture.Turn) : std::string();
  if (ToneMaps(picture.Colour, target)) chain += (chain.empty() ? "" : ",") + ToneMapFilters(picture.Colour);
  return chain;
}

TColourDescription HeadColour(const TVideoDescription& picture, TColourTarget target) {
  return ToneMaps(picture.Colour, target) ? ToneMappedColour(picture.Colour) : picture.Colour;
}

TColourTags HeadTags(const TVideoDescription& picture, TColourTarget target) {
  // Sizes of the stored picture: a turn changes nothing of its colour.
  return HeadColour(picture, target).Tags(picture.StoredWidth, picture.StoredHeight);
}

}  // namespace tavo

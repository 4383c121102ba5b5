#pragma once
// How a video stream's pictures are meant to be seen, read once per stream:
// the stored picture, the turn and mirror of its display matrix, and the
// picture they give. Conversions, the player, the tool windows and the file
// information take every size and layout decision from here, never from the
// stream's coded width and height.
#include <cstdint>
#include <string>

#include "probe/colour_description.h"

struct AVStream;

namespace tavo {

// What a display matrix asks of the stored picture: turn it clockwise by
// Degrees (0, 90, 180 or 270), then mirror it left to right when Mirror is
// set. Any of the eight right-angle transforms has exactly one such form.
struct TDisplayTurn {
  int Degrees = 0;
  bool Mirror = false;
  bool None() const { return Degrees == 0 && !Mirror; }
  // A quarter turn: width and height trade places.
  bool SwapsAxes() const { return Degrees == 90 || Degrees == 270; }
  bool operator==(const TDisplayTurn&) const = default;
};

// The turn of a 3x3 display matrix (16.16 fixed point, the libraries' layout:
// a displayed point is (a*p + c*q, b*p + d*q) for a stored point (p, q)).
// Turns between right angles are taken to the nearest one; a matrix that
// flattens the picture gives no turn.
TDisplayTurn DisplayTurnOfMatrix(const int32_t matrix[9]);

struct TVideoDescription {
  // The picture as the decoder gives it.
  int StoredWidth = 0;
  int StoredHeight = 0;
  // Shape of a stored pixel (width / height); 0/1 when the file does not say.
  int SampleAspectNum = 0;
  int SampleAspectDen = 1;
  // What the display matrix asks for.
  TDisplayTurn Turn;

  // The picture once turned: what players show and conversions start from.
  // Width and Height are pixels (the stored ones traded for a quarter turn).
  int Width = 0;
  int Height = 0;
  // Shape of a displayed pixel; 0/1 unknown (taken as square).
  int DisplaySampleAspectNum = 0;
  int DisplaySampleAspectDen = 1;

  // The displayed width over height with the pixel shape applied; 0 unknown.
  double DisplayAspect() const;
  // The displayed picture with square pixels: the width it is shown with at
  // its displayed height (the pixel width when pixels are square).
  int ShownWidth() const;

  // How its samples stand for colours: tags, depth, chroma layout, HDR.
  TColourDescription Colour;
};

// The description of a video stream (any other stream gives an empty one).
TVideoDescription DescribeVideoStream(const AVStream* st);
// The description of a picture of that stored size and pixel shape turned so.
TVideoDescription DescribePicture(int storedWidth, int storedHeight, int sarNum, int sarDen, TDisplayTurn turn);

// How the turn reads in the information texts: "" for none, else for example
// "rotated 90° clockwise", "rotated 180°, mirrored", "mirrored".
std::string DisplayTurnText(const TDisplayTurn& turn);

}  // namespace tavo

#pragma once
// Picture geometry of a job in the shape pictures are shown in: the
// letterbox bars and the pan-and-scan cut, for sources and outputs whose
// pixels need not be square.
#include <string>

namespace tavo {

// The width of one pixel relative to its height, as a ratio.
struct TPixelShape {
  int Num = 1;
  int Den = 1;
  bool Square() const { return Num == Den; }
};

// The pixels an encoder stores a W x H picture with: DV keeps 720x480 with
// 8:9 and 720x576 with 16:15 pixels (a 4:3 picture); everything else we
// write has square pixels.
TPixelShape OutputPixelShape(bool dv, int w, int h);

// A source picture: stored size and the width it is shown with (equal to
// Width for square pixels).
struct TSourcePicture {
  int Width = 0;
  int Height = 0;
  int DisplayWidth = 0;
};

// The source as shown: stored w x h with the given display aspect (width /
// height; 0 or less for unknown, taken as square pixels).
TSourcePicture SourcePicture(int w, int h, double displayAspect);

// The part of the source kept by a crop of the row (pixels off each side);
// the display width shrinks in proportion.
TSourcePicture CroppedPicture(const TSourcePicture& source, int left, int top, int right, int bottom);

// Letterbox pads (each side, stored pixels, even) of a source shown in a
// W x H output whose pixels have the given shape.
struct TPads {
  int Vertical = 0;
  int Horizontal = 0;
};
TPads LetterboxPads(const TSourcePicture& source, int w, int h, TPixelShape pixels);
// The same for square pixels on both sides.
TPads LetterboxPads(int w0, int h0, int w, int h);

// Pan and scan: the even amount cut off each of two opposite sides of the
// source so that what is left fills a W x H output of the given pixel shape.
struct TPanCut {
  int Horizontal = 0;  // off left and off right
  int Vertical = 0;    // off top and off bottom
};
TPanCut PanAndScanCut(const TSourcePicture& source, int w, int h, TPixelShape pixels);

// "a:b", the display aspect of a w x h picture of the given pixel shape, in
// the engine's aspect option form.
std::string DisplayAspectText(int w, int h, TPixelShape pixels);

}  // namespace tavo

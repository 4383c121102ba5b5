#pragma once
#include <cstdint>

namespace tavo {

class FrameBitmap;

// Room for a picture of 32-bit pixels, each a native-endian 0xffRRGGBB word
// (blue, green, red, 255 in memory on this machine), rows top to bottom.
// The scaler writes whole vectors: past a row's last pixel into the row's
// padding, and past the last row by up to kSpare bytes, which the buffer
// must hold.
struct TPictureBuffer32 {
  static constexpr int kSpare = 256;
  uint8_t* Bits = nullptr;  // null: no room (the picture is not shown)
  int Stride = 0;           // bytes per row, at least 4 x width
};

// Where a player shows its pictures (a host widget). The play thread scales each
// picture to the surface and hands it over; the host paints it.
class IPlayerSurface {
 public:
  virtual ~IPlayerSurface() = default;
  // The drawable size in pixels; any thread may ask.
  virtual void SurfaceSize(int& width, int& height) const = 0;
  // A picture already scaled to the display rectangle, to be painted with its
  // top-left corner at (x, y) on a black surface. Called on the play thread;
  // the host copies what it keeps.
  virtual void ShowPicture(const FrameBitmap& picture, int x, int y) = 0;
  // Nothing to show any more (file closed): paint black.
  virtual void ClearPicture() = 0;

  // A host that paints 32-bit pixels says so and lends the player the room
  // for each of the video's pictures, which the player scales straight into
  // and hands back with ShowPicture32: no conversion or copy of a picture
  // before it is painted (the waveform still comes through ShowPicture).
  // Both on the play thread; the room is the player's from one call to the
  // other.
  virtual bool TakesPicture32() const { return false; }
  virtual TPictureBuffer32 PictureBuffer32(int /*width*/, int /*height*/) { return {}; }
  virtual void ShowPicture32(int /*x*/, int /*y*/) {}
};

}  // namespace tavo

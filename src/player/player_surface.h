#pragma once

namespace tavo {

class FrameBitmap;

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
};

}  // namespace tavo

#pragma once
// Picture subtitles (PGS, DVD, DVB) burned into a video output: each decoded
// subtitle becomes an RGBA canvas with the times it is shown, and every
// picture gets the canvas shown at its time (a transparent one between
// subtitles), so that an overlay fed one canvas per picture never waits.
#include <cstdint>
#include <deque>

#include "media/ff_ptr.h"

namespace tavo {

class TPictureSubtitles {
 public:
  // The canvas the subtitles' positions refer to.
  TPictureSubtitles(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }

  // A decoded subtitle shown from startUs until endUs (INT64_MAX: until the
  // next one). A later subtitle replaces the one shown; one without rects
  // only ends it. False when out of memory.
  bool Add(const AVSubtitle& sub, int64_t startUs, int64_t endUs);
  // A new reference to the canvas shown at timeUs with that pts, for the
  // overlay's second source to take; null when out of memory. Times asked
  // for only grow: subtitles that ended before are forgotten.
  AVFrame* CanvasAt(int64_t timeUs);

 private:
  struct TShown {
    int64_t Start = 0;
    int64_t End = 0;
    TFramePtr Canvas;
  };
  TFramePtr NewCanvas() const;

  int width_, height_;
  std::deque<TShown> shown_;  // by start time
  TFramePtr clear_;           // fully transparent
  TFramePtr handed_;
};

}  // namespace tavo

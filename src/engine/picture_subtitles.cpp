/*
 * Turns bitmap subtitles into full-size RGBA canvases and hands out one per requested time. Add
 * paints each drawable rect through its palette onto a new canvas clipped to the size, cuts
 * earlier entries short at the new start, and queues it. CanvasAt drops entries ended by the asked
 * time, takes the one covering it or a transparent canvas made on first need, and references it
 * into one reused frame. Times given to CanvasAt must not go back, since dropped entries are gone.
 */
#include "engine/picture_subtitles.h"

#include <algorithm>
#include <cstring>

namespace tavo {

TPictureSubtitles::TPictureSubtitles(int width, int height)
    : width_(width), height_(height), handed_(ff::av_frame_alloc()) {}

TFramePtr TPictureSubtitles::NewCanvas() const {
  TFramePtr canvas(ff::av_frame_alloc());
  if (!canvas) return nullptr;
  canvas->format = AV_PIX_FMT_RGBA;
  canvas->width = width_;
  canvas->height = height_;
  if (ff::av_frame_get_buffer(canvas.get(), 0) < 0) return nullptr;
  // The new buffer is not cleared; zeroing width*4 bytes per row, not the padded linesize, makes
  // it transparent.
  for (int y = 0; y < height_; ++y) std::memset(canvas->data[0] + ptrdiff_t(y) * canvas->linesize[0], 0, size_t(width_) * 4);
  return canvas;
}

bool TPictureSubtitles::Add(const AVSubtitle& sub, int64_t startUs, int64_t endUs) {
  // One subtitle is shown at a time: the new one ends those before it.
  for (TShown& s : shown_) s.End = std::min(s.End, startUs);
  while (!shown_.empty() && shown_.back().Start >= startUs) shown_.pop_back();
  TFramePtr canvas;
  for (unsigned i = 0; i < sub.num_rects; ++i) {
    const AVSubtitleRect* r = sub.rects[i];
    // The canvas is made only at the first drawable rect, so a subtitle with none queues nothing.
    if (r->type != SUBTITLE_BITMAP || !r->data[0] || !r->data[1] || r->w <= 0 || r->h <= 0) continue;
    if (!canvas && !(canvas = NewCanvas())) return false;
    // Palette entries are 0xAARRGGBB words; the canvas is R, G, B, A bytes.
    const auto* palette = reinterpret_cast<const uint32_t*>(r->data[1]);
    // Clipping example: x=-10, w=50 on a 1920 canvas gives x0=0, x1=40, and output column 0 reads
    // index column 10.
    const int x0 = std::max(0, r->x), x1 = std::min(width_, r->x + r->w);
    const int y0 = std::max(0, r->y), y1 = std::min(height_, r->y + r->h);
    for (int y = y0; y < y1; ++y) {
      const uint8_t* index = r->data[0] + ptrdiff_t(y - r->y) * r->linesize[0];
      uint8_t* out = canvas->data[0] + ptrdiff_t(y) * canvas->linesize[0];
      for (int x = x0; x < x1; ++x) {
        const uint8_t k = index[x - r->x];
        if (int(k) >= r->nb_colors) continue;
        const uint32_t c = palette[k];
        uint8_t* p = out + ptrdiff_t(x) * 4;
        p[0] = uint8_t(c >> 16);
        p[1] = uint8_t(c >> 8);
        p[2] = uint8_t(c);
        p[3] = uint8_t(c >> 24);
      }
    }
  }
  if (canvas && endUs > startUs) shown_.push_back({startUs, endUs, std::move(canvas)});
  return true;
}

AVFrame* TPictureSubtitles::CanvasAt(int64_t timeUs) {
  while (!shown_.empty() && shown_.front().End <= timeUs) shown_.pop_front();
  const AVFrame* canvas = nullptr;
  for (const TShown& s : shown_)
    if (s.Start <= timeUs && timeUs < s.End) canvas = s.Canvas.get();
  if (!canvas) {
    if (!clear_ && !(clear_ = NewCanvas())) return nullptr;
    canvas = clear_.get();
  }
  if (!handed_) return nullptr;
  // Dropping the old reference first means a pointer returned earlier now shows the new canvas.
  ff::av_frame_unref(handed_.get());
  if (ff::av_frame_ref(handed_.get(), canvas) < 0) return nullptr;
  handed_->pts = timeUs;
  return handed_.get();
}

}  // namespace tavo

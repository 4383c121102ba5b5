// The subtitle thread and the blending of bitmap subtitles into pictures.
#include <algorithm>
#include <chrono>

#include "media/ffapi.h"
#include "player/player_engine.h"

namespace tavo {
namespace {

// Palette entries come as 0xAARRGGBB and become 0xAAYYUUVV (BT.601, studio range).
uint32_t RGBAToYUVA(uint32_t c) {
  // Splits the entry into alpha and colour bytes; for example, 0x80FF0000 gives a = 128, r = 255,
  // g = 0 and b = 0.
  const int a = int(c >> 24), r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
  // The weights are fixed point with 16 fractional bits, and 32768 rounds before the shift. Pure
  // red (r = 255) gives 16 + (4324163 >> 16) = 16 + 65 = 81.
  const int y = 16 + ((16829 * r + 33039 * g + 6416 * b + 32768) >> 16);
  const int u = 128 + ((-9714 * r - 19070 * g + 28784 * b + 32768) >> 16);
  const int v = 128 + ((28784 * r - 24103 * g - 4681 * b + 32768) >> 16);
  // Rounding can land just outside 0..255, so each channel is clamped. Alpha passes through
  // unchanged.
  auto clip = [](int x) { return uint32_t(std::clamp(x, 0, 255)); };
  return uint32_t(a) << 24 | clip(y) << 16 | clip(u) << 8 | clip(v);
}

}  // namespace

void TPlayerEngine::SubtitleThread() {
  for (;;) {
    // A paused player idles here unless a seek still needs its first picture (pausedAtSeek_).
    while (paused_.load() && !abortRequest_.load() && !pausedAtSeek_.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    TQueuedPacket packet;
    // A negative result means the queue was aborted, and the thread ends.
    if (subtitleQ_.Get(packet, true) < 0) break;
    if (packet.Flush) {
      ff::avcodec_flush_buffers(subtitleCodec_.get());
      continue;
    }
    {
      std::unique_lock lock(subpq_.Mutex);
      // Waits for a free slot, so queued subtitles are never overwritten. An abort also wakes the
      // wait.
      subpq_.Cond.wait(lock, [this] {
        return subpq_.Size < TSubpictureQueue::kSize || abortRequest_.load() || subtitleQ_.Aborted();
      });
      if (abortRequest_.load() || subtitleQ_.Aborted()) break;
    }
    // The slot at WriteIndex is outside Size, so the play thread does not read it while it is
    // filled outside the lock.
    TSubpictureSlot& slot = subpq_.Slots[subpq_.WriteIndex];
    FreeSubpicture(slot);
    int got = 0;
    // A packet that fails to decode, or yields no subtitle, leaves the slot uncounted.
    if (ff::avcodec_decode_subtitle2(subtitleCodec_.get(), &slot.Sub, &got, packet.Packet.get()) < 0 || !got)
      continue;
    slot.Used = true;
    // The time is in seconds of the stream's time base; a packet without a pts counts as 0.
    slot.Pts = packet.Packet->pts != AV_NOPTS_VALUE ? double(packet.Packet->pts) * av_q2d(subtitleSt_->time_base) : 0;
    if (slot.Sub.format != 0) {
      FreeSubpicture(slot);  // text subtitles are not drawn
      continue;
    }
    // Palettes are converted to YUVA once here, so BlendSubtitle can read Y, U and V straight from
    // each entry.
    for (unsigned i = 0; i < slot.Sub.num_rects; ++i) {
      AVSubtitleRect* rect = slot.Sub.rects[i];
      if (rect->type != SUBTITLE_BITMAP || !rect->data[1]) continue;
      auto* palette = reinterpret_cast<uint32_t*>(rect->data[1]);
      for (int j = 0; j < rect->nb_colors; ++j) palette[j] = RGBAToYUVA(palette[j]);
    }
    std::lock_guard lock(subpq_.Mutex);
    // The slot is counted under the lock only after its palettes are converted.
    subpq_.WriteIndex = (subpq_.WriteIndex + 1) % TSubpictureQueue::kSize;
    ++subpq_.Size;
  }
}

// Frees subtitles that have been shown long enough (play thread).
void TPlayerEngine::ExpireSubtitles(double pts) {
  // After a stream change, every queued subtitle is from the old stream. The notify wakes a
  // decoder waiting for room.
  if (subtitleStreamChanged_.exchange(false)) {
    std::lock_guard lock(subpq_.Mutex);
    while (subpq_.Size > 0) {
      FreeSubpicture(subpq_.Slots[subpq_.ReadIndex]);
      subpq_.ReadIndex = (subpq_.ReadIndex + 1) % TSubpictureQueue::kSize;
      --subpq_.Size;
    }
    subpq_.Cond.notify_all();
    return;
  }
  int size;
  {
    std::lock_guard lock(subpq_.Mutex);
    size = subpq_.Size;
  }
  if (size == 0) return;
  // The front slot is read without the lock, since only slots within Size are at the read end.
  TSubpictureSlot& sp = subpq_.Slots[subpq_.ReadIndex];
  const TSubpictureSlot* next = size > 1 ? &subpq_.Slots[(subpq_.ReadIndex + 1) % TSubpictureQueue::kSize] : nullptr;
  // Display times are milliseconds after Pts. With Pts 10 and end 2000, the subtitle expires once
  // pts passes 12, or earlier if the next one has started.
  const bool over = pts > sp.Pts + double(sp.Sub.end_display_time) / 1000 ||
                    (next && pts > next->Pts + double(next->Sub.start_display_time) / 1000);
  if (!over) return;
  // The slot is freed before it is handed back to the decoder.
  FreeSubpicture(sp);
  std::lock_guard lock(subpq_.Mutex);
  subpq_.ReadIndex = (subpq_.ReadIndex + 1) % TSubpictureQueue::kSize;
  --subpq_.Size;
  subpq_.Cond.notify_all();
}

// Blends the due subtitle into the picture's overlay (play thread).
void TPlayerEngine::BlendSubtitle(TPictureSlot& picture) {
  // Each picture is blended at most once, even when it is shown again.
  if (picture.SubtitleBlended) return;
  {
    std::lock_guard lock(subpq_.Mutex);
    if (subpq_.Size == 0) return;
  }
  const TSubpictureSlot& sp = subpq_.Slots[subpq_.ReadIndex];
  if (picture.Pts < sp.Pts + double(sp.Sub.start_display_time) / 1000) return;
  AVFrame* overlay = picture.Overlay.get();
  // The overlay may share buffers with other references; making it writable copies it first.
  if (ff::av_frame_make_writable(overlay) < 0) return;
  picture.SubtitleBlended = true;
  for (unsigned i = 0; i < sp.Sub.num_rects; ++i) {
    const AVSubtitleRect* rect = sp.Sub.rects[i];
    if (rect->type != SUBTITLE_BITMAP || !rect->data[0] || !rect->data[1]) continue;
    // Fitted into the picture: size first, then place.
    const int w = std::min(rect->w, picture.Width), h = std::min(rect->h, picture.Height);
    // A rect at x = 700 with w = 100 on a 720-wide picture lands at x0 = 620.
    const int x0 = std::clamp(rect->x, 0, picture.Width - w), y0 = std::clamp(rect->y, 0, picture.Height - h);
    const auto* palette = reinterpret_cast<const uint32_t*>(rect->data[1]);
    auto colour = [&](int x, int y) { return palette[rect->data[0][y * rect->linesize[0] + x]]; };
    for (int y = 0; y < h; ++y) {
      uint8_t* luma = overlay->data[0] + ptrdiff_t(y0 + y) * overlay->linesize[0] + x0;
      for (int x = 0; x < w; ++x) {
        const uint32_t c = colour(x, y);
        const int a = int(c >> 24);
        // Plain alpha blend with the palette's Y: a = 255 replaces the luma, and a = 0 keeps it.
        luma[x] = uint8_t((luma[x] * (255 - a) + int((c >> 16) & 0xFF) * a) / 255);
      }
    }
    // Chroma: each sample covers 2 x 2 pixels; their alpha and colour are averaged.
    for (int cy = y0 / 2; cy <= (y0 + h - 1) / 2; ++cy) {
      uint8_t* u = overlay->data[1] + ptrdiff_t(cy) * overlay->linesize[1];
      uint8_t* v = overlay->data[2] + ptrdiff_t(cy) * overlay->linesize[2];
      // Covers every chroma sample the rect touches; x0 = 3 and w = 4 gives cx from 1 to 3.
      for (int cx = x0 / 2; cx <= (x0 + w - 1) / 2; ++cx) {
        int sumA = 0, sumU = 0, sumV = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            const int px = cx * 2 + dx - x0, py = cy * 2 + dy - y0;
            // Pixels outside the rect count as alpha 0, so edge samples are only partly covered.
            if (px < 0 || py < 0 || px >= w || py >= h) continue;
            const uint32_t c = colour(px, py);
            const int a = int(c >> 24);
            sumA += a;
            sumU += a * int((c >> 8) & 0xFF);
            sumV += a * int(c & 0xFF);
          }
        // sumU is already weighted by alpha. When all four pixels have a = 255, the result is
        // their average U.
        u[cx] = uint8_t((u[cx] * (4 * 255 - sumA) + sumU) / (4 * 255));
        v[cx] = uint8_t((v[cx] * (4 * 255 - sumA) + sumV) / (4 * 255));
      }
    }
  }
}

}  // namespace tavo

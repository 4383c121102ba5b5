/*
 * Keeps recent audio samples in a fixed ring and draws a window of them as a white trace per
 * channel on a black three-byte-per-pixel bitmap. The audio thread fills the ring with Append, and
 * the drawing side reads it with At. SteadyWaveformStart picks where the window begins so that
 * repeated draws line up. DrawWaveform then reads interleaved samples from that start.
 */
#include "player/waveform.h"

#include <climits>
#include <cstring>

#include "media/frame_bitmap.h"

namespace tavo {

TWaveformRing::TWaveformRing() : samples_(std::make_unique<std::atomic<int16_t>[]>(kSamples)) {
  // Zeroed so that a draw before any audio arrives shows flat bands.
  for (int i = 0; i < kSamples; ++i) samples_[i].store(0, std::memory_order_relaxed);
}

void TWaveformRing::Append(const int16_t* samples, int count) {
  int pos = writePos_.load(std::memory_order_relaxed);
  for (int i = 0; i < count; ++i) {
    samples_[pos].store(samples[i], std::memory_order_relaxed);
    if (++pos == kSamples) pos = 0;
  }
  // The position is published after the samples; a reader can still see old and new samples mixed.
  writePos_.store(pos, std::memory_order_relaxed);
}

int SteadyWaveformStart(const TWaveformRing& ring, int start, int channels) {
  if (channels <= 0) return start;
  int best = INT_MIN;
  int chosen = start;
  for (int i = 0; i < 1000; i += channels) {
    const int idx = TWaveformRing::Wrap(start - i);
    const int a = ring.At(idx);
    const int b = ring.At(idx + 4 * channels);
    const int c = ring.At(idx + 5 * channels);
    const int d = ring.At(idx + 9 * channels);
    const int score = a - d;
    // Keeps the candidate with the largest first-minus-tenth frame difference among those whose
    // fifth and sixth frames differ in sign.
    if (best < score && (b ^ c) < 0) {
      best = score;
      chosen = idx;
    }
  }
  return chosen;
}

namespace {

void WhitePixel(FrameBitmap& bmp, int x, int y) {
  if (x < 0 || y < 0 || x >= bmp.Width() || y >= bmp.Height()) return;
  std::memset(bmp.Row(y) + size_t(x) * 3, 0xFF, 3);
}

}  // namespace

void DrawWaveform(FrameBitmap& bitmap, const TWaveformRing& ring, int start, int channels) {
  const int width = bitmap.Width();
  const int height = bitmap.Height();
  if (width <= 0 || height <= 0) return;
  std::memset(bitmap.Bits(), 0, size_t(bitmap.Stride()) * size_t(height));
  if (channels <= 0) return;
  const int band = height / channels;
  // Full scale is about 45% of the band: a band of 100 gives scale 45, and 32767*45>>15 is 44
  // rows.
  const int scale = band * 9 / 20;
  for (int ch = 0; ch < channels; ++ch) {
    const int middle = ch * band + band / 2;
    int index = start + ch;
    for (int x = 0; x < width; ++x, index += channels) {
      int y = (ring.At(index) * scale) >> 15;
      int top = middle;
      if (y < 0) {
        y = -y;
        top = middle - y;
      }
      for (int k = 0; k < y; ++k) WhitePixel(bitmap, x, top + k);
    }
  }
  for (int ch = 1; ch < channels; ++ch)
    for (int x = 0; x < width; ++x) WhitePixel(bitmap, x, ch * band);
}

}  // namespace tavo

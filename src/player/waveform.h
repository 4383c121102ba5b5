#pragma once
// The last samples played, for the picture that files without video show: one
// band per channel, a white trace on black.
#include <atomic>
#include <cstdint>
#include <memory>

namespace tavo {

class FrameBitmap;

// Written by the audio thread, read by the play thread without a common lock:
// a drawing may mix samples of two callbacks, never torn ones.
class TWaveformRing {
 public:
  static constexpr int kSamples = 0x20000;

  TWaveformRing();
  void Append(const int16_t* samples, int count);
  int16_t At(int index) const { return samples_[Wrap(index)].load(std::memory_order_relaxed); }
  int WritePos() const { return writePos_.load(std::memory_order_relaxed); }
  static int Wrap(int index) { return ((index % kSamples) + kSamples) % kSamples; }

 private:
  std::unique_ptr<std::atomic<int16_t>[]> samples_;
  std::atomic<int> writePos_{0};
};

// From a window start near start (sample index), looks back up to 1000 samples
// for a rising zero crossing so that a steady tone stands still on screen.
int SteadyWaveformStart(const TWaveformRing& ring, int start, int channels);

// Fills the bitmap black and draws channels bands from the ring's samples at
// start, interleaved channels, one column per sample frame.
void DrawWaveform(FrameBitmap& bitmap, const TWaveformRing& ring, int start, int channels);

}  // namespace tavo

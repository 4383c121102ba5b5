#pragma once
// Decoded pictures waiting for their time on screen, and decoded bitmap
// subtitles waiting for theirs. Indexes and sizes change only under the
// queue's mutex; a slot belongs to the writer until the size counts it and to
// the reader from then until it advances past it.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "media/ff_ptr.h"

namespace tavo {

struct TPictureSlot {
  TFramePtr Overlay;  // YUV 4:2:0; Width x Height of it is shown
  int Width = 0;      // rounded down to even
  int Height = 0;
  AVRational SampleAspect{0, 1};
  double Pts = 0;     // seconds
  int64_t Pos = -1;   // byte position of its packet
  double Target = 0;  // system time (s) at which it is due
  bool SubtitleBlended = false;
  int Serial = 0;  // the seek it was decoded after
};

struct TPictureQueue {
  static constexpr int kSize = 4;
  std::mutex Mutex;
  std::condition_variable Cond;
  TPictureSlot Slots[kSize];
  int ReadIndex = 0;
  int WriteIndex = 0;
  int Size = 0;
};

struct TSubpictureSlot {
  AVSubtitle Sub{};
  bool Used = false;  // Sub holds a decoded subtitle to free
  double Pts = 0;     // seconds
};

struct TSubpictureQueue {
  static constexpr int kSize = 4;
  std::mutex Mutex;
  std::condition_variable Cond;
  TSubpictureSlot Slots[kSize];
  int ReadIndex = 0;
  int WriteIndex = 0;
  int Size = 0;
};

// Frees the subtitle in the slot (if any).
void FreeSubpicture(TSubpictureSlot& slot);

}  // namespace tavo

/*
 * Fill takes a slot under the mutex and returns its image for the play thread to write. Hand
 * stamps that slot with an offset and the next number. MakeCurrent moves the handed slot with that
 * number onto the screen and frees the one shown before, and PaintCurrent reads the current slot.
 * Numbers grow from 1, so the smallest handed number is the oldest picture.
 */
#include "widgets/picture_ring.h"

namespace tavo {

QImage& TPictureRing::Fill(int width, int height, QImage::Format format) {
  std::lock_guard lock(mutex_);
  // A free slot, else the oldest handed one (it is lost); never the one on
  // screen, which the widget may be painting.
  int chosen = filling_;  // filled and never handed: filled again
  for (size_t i = 0; i < kSlots && chosen < 0; ++i)
    if (slots_[i].State == TSlotState::Free) chosen = int(i);
  if (chosen < 0) {
    for (size_t i = 0; i < kSlots; ++i) {
      const TSlot& s = slots_[i];
      if (s.State == TSlotState::Handed && (chosen < 0 || s.Number < slots_[size_t(chosen)].Number)) chosen = int(i);
    }
  }
  TSlot& slot = slots_[size_t(chosen)];
  // The picture in a taken handed slot is gone: a later MakeCurrent for its number finds no match
  // and returns false.
  if (slot.State == TSlotState::Handed) ++lost_;
  slot.State = TSlotState::Filling;
  filling_ = chosen;
  if (slot.Image.width() != width || slot.Image.height() != height || slot.Image.format() != format) {
    const int depth = QImage::toPixelFormat(format).bitsPerPixel() / 8;
    // Rounded up to a multiple of 64: 100 pixels of 4 bytes give 400, stored as 448.
    const size_t stride = (size_t(width) * size_t(depth) + 63) & ~size_t(63);
    slot.Storage.assign(stride * size_t(height) + kSpare + 64, 0);
    // The extra 64 bytes leave room to move the first row up to the next 64-byte boundary inside
    // the vector.
    uint8_t* bits = slot.Storage.data() + (64 - reinterpret_cast<uintptr_t>(slot.Storage.data()) % 64) % 64;
    slot.Image = QImage(bits, width, height, qsizetype(stride), format);
  }
  return slot.Image;
}

uint64_t TPictureRing::Hand(QPoint offset) {
  std::lock_guard lock(mutex_);
  // Hand without a Fill returns 0, a number no slot gets because next_ starts at 1.
  if (filling_ < 0) return 0;
  TSlot& slot = slots_[size_t(filling_)];
  filling_ = -1;
  slot.State = TSlotState::Handed;
  slot.Offset = offset;
  slot.Number = next_++;
  ++handed_;
  return slot.Number;
}

bool TPictureRing::MakeCurrent(uint64_t number) {
  std::lock_guard lock(mutex_);
  for (size_t i = 0; i < kSlots; ++i) {
    TSlot& slot = slots_[i];
    if (slot.State != TSlotState::Handed || slot.Number != number) continue;
    if (current_ >= 0) slots_[size_t(current_)].State = TSlotState::Free;
    slot.State = TSlotState::Current;
    current_ = int(i);
    return true;
  }
  return false;
}

void TPictureRing::Clear() {
  std::lock_guard lock(mutex_);
  for (TSlot& slot : slots_)
    if (slot.State == TSlotState::Current || slot.State == TSlotState::Handed) slot.State = TSlotState::Free;
  current_ = -1;
}

int64_t TPictureRing::Handed() const {
  std::lock_guard lock(mutex_);
  return handed_;
}

int64_t TPictureRing::Painted() const {
  std::lock_guard lock(mutex_);
  return painted_;
}

int64_t TPictureRing::Lost() const {
  std::lock_guard lock(mutex_);
  return lost_;
}

}  // namespace tavo

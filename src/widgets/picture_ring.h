#pragma once
// Pictures on their way from a player's play thread to the widget that paints
// them: a few slots, each painted on its own, so that two pictures handed in
// quick succession are never merged into one paint. The play thread fills a
// slot and hands it over; the widget's thread makes it current and paints it.
// When the widget falls behind by more than the slots hold, the oldest
// picture not yet painted gives way (counted as lost).
#include <QImage>
#include <QPoint>
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tavo {

class TPictureRing {
 public:
  // Play thread: room for a picture; rows start on 64-byte boundaries and
  // the storage has spare bytes past the last row for the scaler's stores.
  // The room is the caller's until Hand.
  QImage& Fill(int width, int height, QImage::Format format);
  // Play thread: the filled picture is to be painted with its corner at
  // offset; the number to paint it by.
  uint64_t Hand(QPoint offset);

  // Widget's thread: the handed picture becomes the one on screen; false when
  // it gave way to newer ones before its turn.
  bool MakeCurrent(uint64_t number);
  // Nothing on screen (black).
  void Clear();
  // Calls paint(picture, offset) for the picture on screen, under the ring's
  // lock; false when there is none. A paint of the widget counts the picture
  // as painted, a copy does not.
  template <typename F>
  bool PaintCurrent(F&& paint, bool widgetPaint = true) {
    std::lock_guard lock(mutex_);
    if (current_ < 0) return false;
    const TSlot& slot = slots_[size_t(current_)];
    paint(slot.Image, slot.Offset);
    if (widgetPaint && slot.Number != lastPainted_) {
      lastPainted_ = slot.Number;
      ++painted_;
    }
    return true;
  }

  int64_t Handed() const;
  int64_t Painted() const;  // pictures painted, each counted once
  int64_t Lost() const;     // gave way before their turn

 private:
  enum class TSlotState { Free, Filling, Handed, Current };
  struct TSlot {
    std::vector<uint8_t> Storage;
    QImage Image;
    QPoint Offset;
    TSlotState State = TSlotState::Free;
    uint64_t Number = 0;
  };
  static constexpr size_t kSlots = 4;
  static constexpr size_t kSpare = 256;

  mutable std::mutex mutex_;  // guards everything below
  std::array<TSlot, kSlots> slots_;
  int filling_ = -1;
  int current_ = -1;
  uint64_t next_ = 1;
  uint64_t lastPainted_ = 0;
  int64_t handed_ = 0, painted_ = 0, lost_ = 0;
};

}  // namespace tavo

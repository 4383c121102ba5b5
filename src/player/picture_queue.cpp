/*
 * Frees a slot's subtitle only when Used; clearing it makes repeat calls do nothing.
 */
#include "player/picture_queue.h"

namespace tavo {

void FreeSubpicture(TSubpictureSlot& slot) {
  if (slot.Used) ff::avsubtitle_free(&slot.Sub);
  slot.Used = false;
}

}  // namespace tavo

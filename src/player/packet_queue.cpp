/*
 * Packets pass from the reader to one decoder through a mutex-guarded deque with a byte count; Get
 * waits on the condition variable for a packet or Abort.
 */
#include "player/packet_queue.h"

namespace tavo {

void TPacketQueue::Start() {
  {
    std::lock_guard lock(mutex_);
    abort_ = false;
  }
  // Abort is cleared first because Push refuses while aborted, and the queue starts out aborted.
  PutFlush();
}

int TPacketQueue::Push(TQueuedPacket item) {
  {
    std::lock_guard lock(mutex_);
    if (abort_) return -1;
    // A 1000-byte packet adds 1072; a flush packet, with no data, adds only the overhead.
    bytes_ += (item.Packet ? item.Packet->size : 0) + kPacketOverhead;
    items_.push_back(std::move(item));
  }
  cond_.notify_one();
  return 0;
}

int TPacketQueue::Put(TPacketPtr packet) {
  if (!packet) return -1;
  return Push({std::move(packet), false, 0, -1});
}

int TPacketQueue::PutFlush(int serial, double seekTarget) { return Push({nullptr, true, serial, seekTarget}); }

int TPacketQueue::PutEmpty(int streamIndex) {
  TPacketPtr packet(ff::av_packet_alloc());
  if (!packet) return -1;
  packet->stream_index = streamIndex;
  return Push({std::move(packet), false, 0, -1});
}

int TPacketQueue::Get(TQueuedPacket& out, bool block) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Abort is checked before the items, so queued packets are not handed out after it.
    if (abort_) return -1;
    if (!items_.empty()) {
      out = std::move(items_.front());
      items_.pop_front();
      bytes_ -= (out.Packet ? out.Packet->size : 0) + kPacketOverhead;
      return 1;
    }
    if (!block) return 0;
    cond_.wait(lock);
  }
}

void TPacketQueue::Flush() {
  // Swapped out under the lock; the packets are freed once dropped goes out of scope, after the
  // lock is released.
  std::deque<TQueuedPacket> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(items_);
    bytes_ = 0;
  }
}

void TPacketQueue::Abort() {
  {
    std::lock_guard lock(mutex_);
    abort_ = true;
  }
  cond_.notify_all();
}

bool TPacketQueue::Aborted() const {
  std::lock_guard lock(mutex_);
  return abort_;
}

int TPacketQueue::Packets() const {
  std::lock_guard lock(mutex_);
  return int(items_.size());
}

int64_t TPacketQueue::Bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace tavo

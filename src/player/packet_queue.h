#pragma once
// Packets read from the file on their way to one stream's decoder.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "media/ff_ptr.h"

namespace tavo {

// A queued packet. Flush marks the flush packet (queued at the start of a
// stream and after every seek: the decoder drops what it holds); a packet
// without data asks the decoder to hand out its delayed output.
struct TQueuedPacket {
  TPacketPtr Packet;
  bool Flush = false;
  int Serial = 0;           // flush: the seek it starts (0 for the stream's start)
  double SeekTarget = -1;   // flush: seconds before which output is dropped; -1 none
};

class TPacketQueue {
 public:
  static constexpr int kPacketOverhead = 72;  // counted per packet besides its data

  // Clears the abort flag and queues a flush packet.
  void Start();
  // Takes the packet. -1 when the queue is aborted.
  int Put(TPacketPtr packet);
  int PutFlush(int serial = 0, double seekTarget = -1);
  int PutEmpty(int streamIndex);
  // 1 with a packet, 0 when none is waiting and block is false, -1 when aborted.
  int Get(TQueuedPacket& out, bool block);
  void Flush();
  void Abort();
  bool Aborted() const;
  int Packets() const;
  int64_t Bytes() const;

 private:
  int Push(TQueuedPacket item);

  mutable std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<TQueuedPacket> items_;
  int64_t bytes_ = 0;
  bool abort_ = true;
};

}  // namespace tavo

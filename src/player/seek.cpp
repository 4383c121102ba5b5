// Seeking: a request from the caller's thread, carried out by the read
// thread between two reads. Decoding after a seek starts at a key picture at
// or before the target, and the pictures and sound before the target are
// decoded only (video_decoder.cpp, audio_output.cpp).
#include <chrono>

#include "media/ffapi.h"
#include "media/text_utils.h"
#include "player/player_engine.h"

namespace tavo {
namespace {

// How far back a seek looks for a key picture before the target, and how
// much it reads ahead at each try.
constexpr int64_t kMaxLookBack = 16 * int64_t(AV_TIME_BASE);
constexpr int64_t kMaxLookAheadBytes = 32 * 1024 * 1024;

double Now() { return double(ff::av_gettime_relative()) / 1e6; }

int64_t PacketTime(const AVPacket& packet, bool decodeOrder) {
  if (decodeOrder) return packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
  return packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
}

}  // namespace

void TPlayerEngine::RequestSeek(int64_t target, int64_t relation, int flags) {
  std::lock_guard lock(seekMutex_);
  if (seekRequest_) return;
  player_.Seeking = true;
  const bool paused = paused_.load();
  pausedAtSeek_ = paused;
  seekTarget_ = target;
  seekRelation_ = relation;
  seekFlags_ = flags;
  player_.SeekDoneEvent.Reset();
  seekRequest_ = true;
}

void TPlayerEngine::ExecuteSeek() {
  int64_t target, relation;
  int flags;
  {
    std::lock_guard lock(seekMutex_);
    target = seekTarget_;
    relation = seekRelation_;
    flags = seekFlags_;
  }
  const int64_t minTs = relation > 0 ? target - relation + 2 : INT64_MIN;
  const int64_t maxTs = relation < 0 ? target - relation - 2 : INT64_MAX;
  int ret = ff::avformat_seek_file(ic_, -1, minTs, target, maxTs, flags);
  if (ret < 0) ret = ff::av_seek_frame(ic_, -1, target, flags);
  if (ret < 0) ret = ff::av_seek_frame(ic_, -1, target, flags ^ AVSEEK_FLAG_BACKWARD);
  if (ret < 0) {
    player_.Log(llError, Format("%s: error while seeking", fileName_.c_str()));
    // Nothing new will be decoded: a paused player stays where it was.
    pausedAtSeek_ = false;
    if (videoStream_ >= 0) player_.FrameEvent.Set();
  } else {
    std::vector<TPacketPtr> ahead = LandBeforeKeyPicture(target, flags);
    // Exact: what lies between the key frame and the target is decoded only.
    const double exact = flags & AVSEEK_FLAG_BYTE ? -1.0 : double(target) / AV_TIME_BASE;
    const int serial = seekSerial_.load() + 1;
    {
      // Atomic with the display's check, so a picture of the last seek shown
      // meanwhile cannot answer this one.
      std::lock_guard lock(pictq_.Mutex);
      if (videoStream_ >= 0) player_.FrameEvent.Reset();
      // The first picture at the new place is shown at once, paused or not,
      // so that a seek answers with the picture it asked for.
      showSerial_ = serial;
      seekSerial_ = serial;
      // Until that picture comes, the position is the target.
      if (exact >= 0) {
        currentPts_ = exact;
        currentPtsDrift_ = exact - Now();
      }
    }
    if (audioStream_ >= 0) {
      audioQ_.Flush();
      audioQ_.PutFlush(serial, exact);
    }
    if (subtitleStream_ >= 0) {
      subtitleQ_.Flush();
      subtitleQ_.PutFlush(serial, exact);
    }
    if (videoStream_ >= 0) {
      videoQ_.Flush();
      videoQ_.PutFlush(serial, exact);
    }
    for (TPacketPtr& packet : ahead) QueuePacket(std::move(packet));
  }
  endOfInput_ = false;
  endLogged_ = false;
  emptyPacketQueued_ = false;
  drained_ = false;
  endReported_ = false;
  {
    std::lock_guard lock(seekMutex_);
    seekRequest_ = false;
  }
  player_.SeekDoneEvent.Set();
}

// Formats without an index of key pictures (transport and program streams)
// land on any packet near the target, and the decoder can only begin at a key
// picture, which may then lie past the target. Reads ahead to the first key
// picture of the video; when it lies past the target (or none comes before
// the target), lands again farther back: 1, 2, 4 ... seconds before the
// target. Returns the packets read ahead, for the queues after the flush.
std::vector<TPacketPtr> TPlayerEngine::LandBeforeKeyPicture(int64_t target, int flags) {
  std::vector<TPacketPtr> ahead;
  if (videoStream_ < 0 || (flags & AVSEEK_FLAG_BYTE) || imageSequence_) return ahead;
  const AVRational tb = videoSt_->time_base;
  auto toMicro = [&](int64_t ts) { return ff::av_rescale_q(ts, tb, AVRational{1, AV_TIME_BASE}); };
  int64_t landing = target;
  for (int64_t back = AV_TIME_BASE;; back *= 2) {
    bool late = false;
    int64_t bytes = 0;
    while (!abortRequest_.load() && bytes < kMaxLookAheadBytes) {
      TPacketPtr packet(ff::av_packet_alloc());
      if (!packet) break;
      const int ret = ReadPacket(packet.get());
      if (ret < 0) {
        // The end without a key picture: landed after the last one.
        late = ret == AVERROR_EOF;
        break;
      }
      bytes += packet->size;
      const bool video = packet->stream_index == videoStream_;
      const bool key = video && (packet->flags & AV_PKT_FLAG_KEY);
      const int64_t shown = PacketTime(*packet, false);
      const int64_t decoded = PacketTime(*packet, true);
      ahead.push_back(std::move(packet));
      if (key) {
        late = shown != AV_NOPTS_VALUE && toMicro(shown) > target;
        break;
      }
      // Decoding order has passed the target without a key picture.
      if (video && decoded != AV_NOPTS_VALUE && toMicro(decoded) > target) {
        late = true;
        break;
      }
    }
    // Nothing earlier to try (a first landing may have gone forward past
    // the start): decoding starts here.
    if (!late || abortRequest_.load() || (landing < target && landing <= startTime_)) return ahead;
    if (back > kMaxLookBack) {
      // No key picture in reach: land as the format did at first.
      ahead.clear();
      ff::avformat_seek_file(ic_, -1, INT64_MIN, target, INT64_MAX, flags);
      return ahead;
    }
    landing = target - back;
    const int retryFlags = flags & ~AVSEEK_FLAG_ANY;
    if (ff::avformat_seek_file(ic_, -1, INT64_MIN, landing, landing, retryFlags) < 0 &&
        ff::av_seek_frame(ic_, -1, landing, retryFlags | AVSEEK_FLAG_BACKWARD) < 0)
      return ahead;  // reading goes on after what was read ahead
    ahead.clear();
  }
}

// Under the read thread: the decoder has handed out the last picture of the
// latest seek. Once none of them waits to be shown, nothing will answer a
// waiting seek or pause any more.
void TPlayerEngine::NoPictureToCome() {
  {
    std::lock_guard lock(seekMutex_);
    // A new request has just asked the paused decoder to run: leave it.
    if (seekRequest_) return;
    pausedAtSeek_ = false;
  }
  std::lock_guard lock(pictq_.Mutex);
  const int serial = seekSerial_.load();
  for (int i = 0; i < pictq_.Size; ++i)
    if (pictq_.Slots[(pictq_.ReadIndex + i) % TPictureQueue::kSize].Serial == serial) return;
  player_.FrameEvent.Set();
}

}  // namespace tavo

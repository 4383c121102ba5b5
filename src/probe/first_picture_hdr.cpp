/*
 * Decodes only the first picture of one stream, through an input and decoder of its own, to take
 * the HDR side data that picture carries. Other streams are discarded so that the demuxer does not
 * hand out their packets. Packets are fed in until the decoder returns a picture or the read limit
 * is reached, and then the picture's side data goes to TakePictureHdr.
 */
#include "probe/first_picture_hdr.h"

#include <mutex>

#include "media/ff_ptr.h"
#include "media/loader.h"
#include "media/unicode_io.h"

namespace tavo {
namespace {

struct TInputClose {
  void operator()(AVFormatContext* s) const { CloseInput(&s); }
};

// A picture comes within this many packets of a playable stream.
constexpr int kPacketLimit = 500;

}  // namespace

bool ReadFirstPictureHdr(const std::string& url, int streamIndex, TColourDescription& colour) {
  AVFormatContext* opened = nullptr;
  if (OpenInput(&opened, url, nullptr, nullptr) < 0) return false;
  // From here on, every return closes the input through CloseInput.
  std::unique_ptr<AVFormatContext, TInputClose> input(opened);
  if (ff::avformat_find_stream_info(opened, nullptr) < 0) return false;
  if (streamIndex < 0 || unsigned(streamIndex) >= opened->nb_streams) return false;
  for (unsigned i = 0; i < opened->nb_streams; ++i)
    if (int(i) != streamIndex) opened->streams[i]->discard = AVDISCARD_ALL;
  const AVCodecParameters* par = opened->streams[streamIndex]->codecpar;
  const AVCodec* decoder = ff::avcodec_find_decoder(par->codec_id);
  if (!decoder) return false;
  TCodecContextPtr dec(ff::avcodec_alloc_context3(decoder));
  if (!dec || ff::avcodec_parameters_to_context(dec.get(), par) < 0) return false;
  dec->thread_count = 1;  // one picture: threads would only wait for more
  {
    std::lock_guard lock(CodecLock());
    if (ff::avcodec_open2(dec.get(), decoder, nullptr) < 0) return false;
  }
  TPacketPtr packet(ff::av_packet_alloc());
  TFramePtr frame(ff::av_frame_alloc());
  if (!packet || !frame) return false;
  bool got = false;
  // Every read counts toward the limit, including the packets of other streams that are skipped.
  for (int n = 0; n < kPacketLimit && !got; ++n) {
    const int read = ff::av_read_frame(opened, packet.get());
    const bool end = read < 0;
    if (!end && packet->stream_index != streamIndex) {
      ff::av_packet_unref(packet.get());
      continue;
    }
    // At the end of the input, a null packet drains the decoder for one last try at a picture.
    ff::avcodec_send_packet(dec.get(), end ? nullptr : packet.get());
    ff::av_packet_unref(packet.get());
    got = ff::avcodec_receive_frame(dec.get(), frame.get()) >= 0;
    if (end) break;
  }
  if (got) TakePictureHdr(colour, frame.get());
  {
    std::lock_guard lock(CodecLock());
    dec.reset();
  }
  return got;
}

}  // namespace tavo

#pragma once
// Copies a clip's streams into another file with side data set on its video
// stream: what phones and cameras write (a display matrix, HDR mastering
// data, a Dolby Vision configuration) and the ffmpeg CLI here cannot.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media/ff_ptr.h"
#include "media/ffapi.h"

namespace tavo::test {

// Side data for a video stream: its type and bytes.
struct TSideData {
  AVPacketSideDataType Type;
  std::vector<uint8_t> Bytes;
};

inline void RemuxWithSideData(const std::string& source, const std::string& dest, const std::vector<TSideData>& data) {
  AVFormatContext* in = nullptr;
  ASSERT_GE(ff::avformat_open_input(&in, source.c_str(), nullptr, nullptr), 0) << source;
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> inGuard(
      in, [](AVFormatContext* c) { ff::avformat_close_input(&c); });
  ASSERT_GE(ff::avformat_find_stream_info(in, nullptr), 0);
  AVFormatContext* out = nullptr;
  ASSERT_GE(ff::avformat_alloc_output_context2(&out, nullptr, nullptr, dest.c_str()), 0) << dest;
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> outGuard(out, [](AVFormatContext* c) {
    if (c->pb) ff::avio_closep(&c->pb);
    ff::avformat_free_context(c);
  });
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    AVStream* st = ff::avformat_new_stream(out, nullptr);
    ASSERT_NE(st, nullptr);
    ASSERT_GE(ff::avcodec_parameters_copy(st->codecpar, in->streams[i]->codecpar), 0);
    st->codecpar->codec_tag = 0;
    st->time_base = in->streams[i]->time_base;
    if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    for (const TSideData& sd : data) {
      uint8_t* bytes = ff::av_stream_new_side_data(st, sd.Type, sd.Bytes.size());
      ASSERT_NE(bytes, nullptr);
      std::memcpy(bytes, sd.Bytes.data(), sd.Bytes.size());
    }
  }
  ASSERT_GE(ff::avio_open2(&out->pb, dest.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr), 0);
  ASSERT_GE(ff::avformat_write_header(out, nullptr), 0);
  TPacketPtr pkt(ff::av_packet_alloc());
  while (ff::av_read_frame(in, pkt.get()) >= 0) {
    const AVRational from = in->streams[pkt->stream_index]->time_base;
    ff::av_packet_rescale_ts(pkt.get(), from, out->streams[pkt->stream_index]->time_base);
    pkt->pos = -1;
    ASSERT_GE(ff::av_interleaved_write_frame(out, pkt.get()), 0);
  }
  ASSERT_GE(ff::av_write_trailer(out), 0);
}

}  // namespace tavo::test

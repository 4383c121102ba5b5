#pragma once
// Sources with more than a picture and a sound: several sound tracks in two
// languages, text and picture subtitles, tags and chapters, a cover, and a
// broadcast recording whose data stream starts early. The ffmpeg CLI makes
// what it can; picture subtitles and the data stream are written through the
// API (the CLI cannot make either from nothing).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "media/ffapi.h"
#include "media/ff_ptr.h"
#include "support/ffprobe.h"

namespace tavo::test {

inline void Ff(const std::string& args) {
  int status = -1;
  const std::string out = RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " 2>&1", &status);
  ASSERT_EQ(status, 0) << args << "\n" << out;
}

// An output file of the given format, closed and freed with this object.
struct TFixtureOutput {
  AVFormatContext* Oc = nullptr;
  TFixtureOutput(const std::string& path, const char* format) {
    ff::avformat_alloc_output_context2(&Oc, nullptr, format, path.c_str());
  }
  ~TFixtureOutput() {
    if (!Oc) return;
    if (Oc->pb) ff::avio_closep(&Oc->pb);
    ff::avformat_free_context(Oc);
  }
};

// One DVD subtitle stream ("ger"): a white bar shown from 0.2 to 1.0 s.
inline void MakeDvdSubtitles(const std::string& path) {
  const AVCodec* codec = ff::avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
  ASSERT_NE(codec, nullptr);
  TCodecContextPtr enc(ff::avcodec_alloc_context3(codec));
  enc->width = 320;
  enc->height = 180;
  enc->time_base = {1, 1000};
  ASSERT_EQ(ff::avcodec_open2(enc.get(), codec, nullptr), 0);
  TFixtureOutput output(path, "matroska");
  AVFormatContext* oc = output.Oc;
  ASSERT_NE(oc, nullptr);
  AVStream* st = ff::avformat_new_stream(oc, nullptr);
  ASSERT_GE(ff::avcodec_parameters_from_context(st->codecpar, enc.get()), 0);
  st->time_base = {1, 1000};
  ff::av_dict_set(&st->metadata, "language", "ger", 0);
  ASSERT_GE(ff::avio_open2(&oc->pb, path.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr), 0);
  ASSERT_GE(ff::avformat_write_header(oc, nullptr), 0);
  std::vector<uint8_t> pixels(100 * 20, 1);
  uint32_t palette[4] = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
  AVSubtitleRect rect{};
  rect.x = 110;
  rect.y = 140;
  rect.w = 100;
  rect.h = 20;
  rect.nb_colors = 4;
  rect.data[0] = pixels.data();
  rect.linesize[0] = 100;
  rect.data[1] = reinterpret_cast<uint8_t*>(palette);
  rect.type = SUBTITLE_BITMAP;
  AVSubtitleRect* rects[] = {&rect};
  AVSubtitle sub{};
  sub.end_display_time = 800;
  sub.num_rects = 1;
  sub.rects = rects;
  sub.pts = 200000;
  std::vector<uint8_t> buffer(1 << 16);
  const int size = ff::avcodec_encode_subtitle(enc.get(), buffer.data(), int(buffer.size()), &sub);
  ASSERT_GT(size, 0);
  TPacketPtr pkt(ff::av_packet_alloc());
  ASSERT_GE(ff::av_new_packet(pkt.get(), size), 0);
  std::memcpy(pkt->data, buffer.data(), size_t(size));
  pkt->pts = pkt->dts = 200;
  pkt->duration = 800;
  pkt->flags |= AV_PKT_FLAG_KEY;
  ASSERT_GE(ff::av_interleaved_write_frame(oc, pkt.get()), 0);
  ASSERT_GE(ff::av_write_trailer(oc), 0);
}

// The streams of `in` remuxed into an MPEG-TS with a KLV data stream whose
// first packet comes `leadSeconds` before the earliest picture or sound.
inline void AddEarlyDataStream(const std::string& in, const std::string& out, double leadSeconds) {
  AVFormatContext* ic = nullptr;
  ASSERT_EQ(ff::avformat_open_input(&ic, in.c_str(), nullptr, nullptr), 0);
  struct TClose {
    AVFormatContext* Ic;
    ~TClose() { ff::avformat_close_input(&Ic); }
  } close{ic};
  ASSERT_GE(ff::avformat_find_stream_info(ic, nullptr), 0);
  TFixtureOutput output(out, "mpegts");
  AVFormatContext* oc = output.Oc;
  ASSERT_NE(oc, nullptr);
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    AVStream* st = ff::avformat_new_stream(oc, nullptr);
    ASSERT_GE(ff::avcodec_parameters_copy(st->codecpar, ic->streams[i]->codecpar), 0);
    st->codecpar->codec_tag = 0;
    st->time_base = ic->streams[i]->time_base;
  }
  AVStream* data = ff::avformat_new_stream(oc, nullptr);
  data->codecpar->codec_type = AVMEDIA_TYPE_DATA;
  data->codecpar->codec_id = AV_CODEC_ID_SMPTE_KLV;
  data->time_base = {1, 90000};
  ASSERT_GE(ff::avio_open2(&oc->pb, out.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr), 0);
  ASSERT_GE(ff::avformat_write_header(oc, nullptr), 0);
  const int64_t start = ic->start_time;  // microseconds
  for (int k = 0; k < 4; ++k) {
    // A KLV triplet: 16-byte key, BER length, value.
    static const uint8_t kKlv[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x0B, 0x01, 0x01, 0x0E, 0x01,
                                   0x03, 0x01, 0x01, 0x00, 0x00, 0x00, 0x02, 0x01, 0x02};
    TPacketPtr pkt(ff::av_packet_alloc());
    ASSERT_GE(ff::av_new_packet(pkt.get(), int(sizeof kKlv)), 0);
    std::memcpy(pkt->data, kKlv, sizeof kKlv);
    const int64_t us = start - int64_t(leadSeconds * 1e6) + k * 400000;
    pkt->pts = pkt->dts = ff::av_rescale_q(us, AV_TIME_BASE_Q, data->time_base);
    pkt->stream_index = data->index;
    ASSERT_GE(ff::av_interleaved_write_frame(oc, pkt.get()), 0);
  }
  TPacketPtr pkt(ff::av_packet_alloc());
  while (ff::av_read_frame(ic, pkt.get()) >= 0) {
    ff::av_packet_rescale_ts(pkt.get(), ic->streams[pkt->stream_index]->time_base,
                             oc->streams[pkt->stream_index]->time_base);
    pkt->pos = -1;
    ASSERT_GE(ff::av_interleaved_write_frame(oc, pkt.get()), 0);
  }
  ASSERT_GE(ff::av_write_trailer(oc), 0);
}

// A film: 2 s 320x180, sound in English (440 Hz) and French (880 Hz, the
// old encoder's tag on it), English SRT, French ASS and German DVD
// subtitles, a title, a date, a place and two chapters.
inline void MakeFilm(const std::string& dir, const std::string& path) {
  {
    std::ofstream srt(dir + "/en.srt");
    srt << "1\n00:00:00,100 --> 00:00:01,900\nHELLO WORLD HELLO\n\n";
    std::ofstream ass(dir + "/fr.ass");
    ass << "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 180\n\n[V4+ Styles]\n"
           "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
           "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
           "MarginL, MarginR, MarginV, Encoding\n"
           "Style: Default,DejaVu Sans,28,&H0000FFFF,&H000000FF,&H00000000,&H00000000,-1,0,0,0,100,100,0,0,1,2,0,"
           "2,10,10,10,1\n\n[Events]\n"
           "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
           "Dialogue: 0,0:00:00.10,0:00:01.90,Default,,0,0,0,,BONJOUR LE MONDE\n";
    std::ofstream meta(dir + "/chapters.txt");
    meta << ";FFMETADATA1\ntitle=A Film\ndate=2021-06-05\nlocation=+48.8577+002.2950/\ncomment=kept\n"
            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=One\n"
            "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Two\n";
  }
  MakeDvdSubtitles(dir + "/dvd.mkv");
  Ff("-f lavfi -i testsrc=size=320x180:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
     "-f lavfi -i sine=frequency=880:sample_rate=48000 -i " + ShellQuote(dir + "/en.srt") + " -i " +
     ShellQuote(dir + "/fr.ass") + " -i " + ShellQuote(dir + "/dvd.mkv") + " -i " +
     ShellQuote(dir + "/chapters.txt") +
     " -t 2 -map 0:v -map 1:a -map 2:a -map 3 -map 4 -map 5 -map_metadata 6 -map_chapters 6"
     " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -c:s copy"
     " -metadata:s:a:0 language=eng -metadata:s:a:1 language=fre -metadata:s:a:1 encoder=OldEncoder"
     " -metadata:s:s:0 language=eng -metadata:s:s:1 language=fre " + ShellQuote(path));
}

// PGS display sets (type, 16-bit size, data per segment) for a canvas of
// width x height: a white bar of 100x20 at (110, 140), or none (a set that
// clears what was shown).
inline std::vector<uint8_t> PgsDisplaySet(int width, int height, bool bar) {
  std::vector<uint8_t> out;
  const auto segment = [&](uint8_t type, const std::vector<uint8_t>& data) {
    out.push_back(type);
    out.push_back(uint8_t(data.size() >> 8));
    out.push_back(uint8_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
  };
  const auto u16 = [](std::vector<uint8_t>& v, int x) {
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
  };
  // Presentation: canvas size, 25 fps, one object at the bar's place (or none).
  std::vector<uint8_t> pcs;
  u16(pcs, width);
  u16(pcs, height);
  pcs.insert(pcs.end(), {0x10, 0x00, uint8_t(bar ? 0 : 1), uint8_t(bar ? 0x80 : 0x00), 0x00, 0x00, uint8_t(bar ? 1 : 0)});
  if (bar) {
    pcs.insert(pcs.end(), {0x00, 0x00, 0x00, 0x00});
    u16(pcs, 110);
    u16(pcs, 140);
  }
  segment(0x16, pcs);
  std::vector<uint8_t> wds = {0x01, 0x00};
  u16(wds, 110);
  u16(wds, 140);
  u16(wds, 100);
  u16(wds, 20);
  segment(0x17, wds);
  if (bar) {
    // Palette 0: entry 1 white (Y, Cr, Cb, alpha).
    segment(0x14, {0x00, 0x00, 0x01, 235, 128, 128, 255});
    // Object 0: 100x20 of colour 1, run-length coded a line at a time.
    std::vector<uint8_t> rle;
    for (int y = 0; y < 20; ++y) rle.insert(rle.end(), {0x00, 0xC0, 100, 0x01, 0x00, 0x00});
    std::vector<uint8_t> ods = {0x00, 0x00, 0x00, 0xC0};
    const size_t length = rle.size() + 4;
    ods.insert(ods.end(), {uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)});
    u16(ods, 100);
    u16(ods, 20);
    ods.insert(ods.end(), rle.begin(), rle.end());
    segment(0x15, ods);
  }
  segment(0x80, {});
  return out;
}

// One PGS subtitle stream ("ger", as a Blu-ray's): the bar shown from 0.2 s
// until an empty display set at 1.0 s clears it (PGS states no end time).
inline void MakePgsSubtitles(const std::string& path, int width, int height) {
  TFixtureOutput output(path, "matroska");
  AVFormatContext* oc = output.Oc;
  ASSERT_NE(oc, nullptr);
  AVStream* st = ff::avformat_new_stream(oc, nullptr);
  st->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
  st->codecpar->codec_id = AV_CODEC_ID_HDMV_PGS_SUBTITLE;
  st->time_base = {1, 1000};
  ff::av_dict_set(&st->metadata, "language", "ger", 0);
  ASSERT_GE(ff::avio_open2(&oc->pb, path.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr), 0);
  ASSERT_GE(ff::avformat_write_header(oc, nullptr), 0);
  for (const bool bar : {true, false}) {
    const std::vector<uint8_t> set = PgsDisplaySet(width, height, bar);
    TPacketPtr pkt(ff::av_packet_alloc());
    ASSERT_GE(ff::av_new_packet(pkt.get(), int(set.size())), 0);
    std::memcpy(pkt->data, set.data(), set.size());
    pkt->pts = pkt->dts = ff::av_rescale_q(bar ? 200 : 1000, {1, 1000}, st->time_base);
    pkt->flags |= AV_PKT_FLAG_KEY;
    pkt->stream_index = st->index;
    ASSERT_GE(ff::av_interleaved_write_frame(oc, pkt.get()), 0);
  }
  ASSERT_GE(ff::av_write_trailer(oc), 0);
}

inline void MakeSongWithCover(const std::string& path) {
  Ff("-f lavfi -i sine=frequency=440:sample_rate=44100 -f lavfi -i color=c=red:s=64x64 -t 1 -frames:v 1 "
     "-map 0:a -map 1:v -c:a libmp3lame -c:v mjpeg -disposition:v attached_pic -metadata title=Song "
     "-metadata artist=Band -metadata album=Record -metadata date=2020 " + ShellQuote(path));
}

}  // namespace tavo::test

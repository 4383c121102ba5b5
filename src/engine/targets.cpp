// Targets: the codec, container, picture and mux settings of a disc or tape
// standard in one TV norm, set in one go.
#include <cmath>
#include <string>

#include "engine/ffmpeg.h"

namespace tavo {
namespace {

enum TNorm : int { kPal, kNtsc, kFilm };
constexpr int kNoNorm = -1;

// 25 fps is PAL; 29.97 and 23.976 fps are NTSC.
int NormFromRate(double num, double den) {
  if (den == 0) return kNoNorm;
  const long long fr = std::llround(num * 1000.0 / den);
  if (fr == 25000) return kPal;
  if (fr == 29970 || fr == 23976) return kNtsc;
  return kNoNorm;
}

// A stream's frame rate; the time base of this library generation is a
// container clock (1/90000 in MPEG, 1/1000 in Matroska) and says nothing of it.
AVRational StreamRate(const AVStream* st) {
  if (st->r_frame_rate.num > 0 && st->r_frame_rate.den > 0) return st->r_frame_rate;
  if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0) return st->avg_frame_rate;
  return AVRational{st->time_base.den, st->time_base.num};
}

}  // namespace

void TCustomFFmpeg::ApplyTarget(const std::string& type, const std::string& norm, const std::string& fallbackNorm) {
  int n;
  if (norm == "pal") {
    n = kPal;
  } else if (norm == "ntsc") {
    n = kNtsc;
  } else if (norm == "film") {
    n = kFilm;
  } else {
    if (opt_.FrameRate.Den == 0) throw FFmpegException("frame_rate is invalid.");
    n = NormFromRate(opt_.FrameRate.Num, opt_.FrameRate.Den);
    for (size_t i = 0; n == kNoNorm && i < inputs_.size(); ++i) {
      const AVFormatContext* ic = inputs_[i]->Ctx.get();
      if (!ic) continue;
      for (unsigned j = 0; n == kNoNorm && j < ic->nb_streams; ++j) {
        const AVStream* st = ic->streams[j];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        const AVRational rate = StreamRate(st);
        n = NormFromRate(rate.num, rate.den);
      }
    }
    if (n == kNoNorm) n = fallbackNorm == "film" ? kFilm : fallbackNorm == "ntsc" ? kNtsc : kPal;
    if (opt_.Verbose > 0) Log(llVerbose, Format("Assuming %s for target.", n == kPal ? "PAL" : "NTSC"));
  }
  ApplyTargetSettings(type, n);
}

void TCustomFFmpeg::ApplyTargetSettings(const std::string& type, int norm) {
  const bool pal = norm == kPal;
  const char* frameRate = pal ? "25" : norm == kNtsc ? "30000/1001" : "24000/1001";
  const char* gop = pal ? "15" : "18";

  // A setting the libraries refuse would leave a file the standard's players
  // reject, so it stops the target.
  auto set = [&](const char* name, const char* value) {
    if (!SetGenericOption(name, value))
      throw FFmpegException(
          Format("Target \"%s\": option \"%s\" = \"%s\" was not accepted", type.c_str(), name, value));
  };
  auto assumeAspect = [&](const char* aspect) {
    if (opt_.FrameAspectRatio != 0) return;
    Log(llInfo, Format("Assuming %s for aspect ratio", aspect));
    SetAspectRatio(aspect);
  };
  auto twoChannelsForMono = [&] {
    if (opt_.AudioChannels == 1) opt_.AudioChannels = 2;
  };

  if (type == "vcd") {
    SetVideoCodec("mpeg1video");
    SetAudioCodec("mp2");
    SetFormat("vcd");
    SetFrameSize(pal ? "352x288" : "352x240");
    SetFrameRate(frameRate);
    set("g", gop);
    set("b", "1150000");
    set("maxrate", "1150000");
    set("minrate", "1150000");
    set("bufsize", "327680");
    set("ab", "224000");
    opt_.AudioSampleRate = 44100;
    opt_.AudioChannels = 2;
    set("packetsize", "2324");
    set("muxrate", "1411200");
    // The VCD system clock starts at 36000 ticks and the data three packs of
    // 1200 later: (36000 + 3 x 1200) / 90000 s.
    opt_.MuxPreload = 0.44f;
    assumeAspect("4:3");
  } else if (type == "svcd") {
    SetVideoCodec("mpeg2video");
    SetAudioCodec("mp2");
    SetFormat("svcd");
    SetFrameSize(pal ? "480x576" : "480x480");
    SetFrameRate(frameRate);
    set("g", gop);
    set("b", "2040000");
    set("maxrate", "2516000");
    set("minrate", "0");
    set("bufsize", "1835008");
    // The scan offset flag is an option of the MPEG-2 encoder in this
    // library generation.
    set("scan_offset", "1");
    set("ab", "224000");
    opt_.AudioSampleRate = 44100;
    set("packetsize", "2324");
    twoChannelsForMono();
    assumeAspect("4:3");
  } else if (type == "dvd") {
    SetVideoCodec("mpeg2video");
    SetAudioCodec("ac3");
    SetFormat("dvd");
    SetFrameSize(pal ? "720x576" : "720x480");
    SetFrameRate(frameRate);
    set("g", gop);
    set("b", "6000000");
    set("maxrate", "9000000");
    set("minrate", "0");
    set("bufsize", "1835008");
    set("packetsize", "2048");
    set("muxrate", "10080000");
    set("ab", "448000");
    opt_.AudioSampleRate = 48000;
    twoChannelsForMono();
    assumeAspect("16:9");
  } else if (type == "dv" || type == "dv50") {
    SetFormat("dv");
    SetFrameSize(pal ? "720x576" : "720x480");
    const char* pixFmt = type == "dv50" ? "yuv422p" : pal ? "yuv420p" : "yuv411p";
    const int id = ff::av_get_pix_fmt(pixFmt);
    if (id < 0) throw FFmpegException(Format("Unknown pixel format requested: %s", pixFmt));
    opt_.FramePixFmt = id;
    SetFrameRate(frameRate);
    opt_.AudioSampleRate = 48000;
    opt_.AudioChannels = 2;
  } else {
    throw FFmpegException("Unknown target type");
  }
}

}  // namespace tavo

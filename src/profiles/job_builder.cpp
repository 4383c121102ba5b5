#include "profiles/job_builder.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <strings.h>

#include "profiles/profile_choices.h"
#include "profiles/profile_format.h"
#include "profiles/profile_values.h"

namespace tavo {
namespace {

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool IsInteger(const std::string& s, int& value) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (*end || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  value = int(v);
  return true;
}

bool IsNumber(const std::string& s, double& value) {
  if (s.empty()) return false;
  char* end = nullptr;
  value = std::strtod(s.c_str(), &end);
  return !*end && std::isfinite(value);
}

bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

int Even(double x) { return 2 * (int(std::trunc(x)) / 2); }

// Channel count, sample rate, bit rate and volume of the audio.
void ApplyAudio(const TProfileValues& v, TOutputOptions& out, bool audioOnly) {
  int n;
  if (v.Channel != kAsSource && IsInteger(v.Channel, n) && (n > 0 || !audioOnly)) out.AudioChannels = n;
  if (v.SampleRate != kAsSource && IsInteger(v.SampleRate, n) && n > 0) out.AudioSampleRate = n;
  double rate;
  if (v.AudioBitRate != kAsSource && IsNumber(v.AudioBitRate, rate) && rate * 1000 > 0)
    out.AudioBitrate = int(rate * 1000);
  if (v.Volume != "256") {
    if (!IsInteger(Trim(v.Volume), n)) throw std::invalid_argument("'" + v.Volume + "' is not a valid integer value");
    out.AudioVolume = n;
  }
}

}  // namespace

TPads LetterboxPads(int w0, int h0, int w, int h) {
  TPads p;
  if (w <= 0 || h <= 0 || w0 <= 0 || h0 <= 0 || (w == w0 && h == h0)) return p;
  const double rw = double(w0) / w, rh = double(h0) / h;
  if (rw > rh)
    p.Vertical = 2 * ((h - Even(h0 / rw)) / 4);
  else if (rw < rh)
    p.Horizontal = 2 * ((w - Even(w0 / rh)) / 4);
  return p;
}

void BuildJobOptions(const TlvFilesRecord& row, int profile, TOutputOptions& out, TCustomAVProbe& probe,
                     TInputOptions& in, const TIniFile& settings, const TIniFile& formatFile, IPrompt& prompt) {
  const TProfileFormat format = ReadProfileFormat(formatFile, profile);
  const TProfileValues v = ReadProfileValues(settings, format);
  const std::string& T = format.Format;

  // Disc targets.
  static const struct {
    const char* Format;
    int Target, Norm;
    const char* WideSize;  // frame size that makes the disc 16:9
  } kDiscs[] = {{"ntsc-dvd", 3, 2, "720x480"}, {"pal-dvd", 3, 1, "720x576"}, {"ntsc-vcd", 1, 2, nullptr},
                {"pal-vcd", 1, 1, nullptr},     {"ntsc-svcd", 2, 2, nullptr}, {"pal-svcd", 2, 1, nullptr}};
  for (const auto& d : kDiscs) {
    if (!Same(T, d.Format)) continue;
    out.Target = d.Target;
    out.TargetNorm = d.Norm;
    out.AspectRatio = d.WideSize && v.VideoSize == d.WideSize ? "16:9" : "4:3";
  }

  if (!v.HasVideo()) {
    out.AudioCodec = EncoderInThisBuild(v.AudioEncoder);
    ApplyAudio(v, out, true);
    in.ExtOptions = "vn=1";
    out.DisableVideo = true;
    out.DisableSubtitle = true;
    return;
  }

  const std::string& E = v.VideoEncoder;
  out.VideoCodec = JobVideoCodec(E);
  if (E == "mpeg2video") out.Target = 3;
  if (E == "libx264") {
    // The profile's own peak rate and buffer (kbit) replace the preset's,
    // which are sized for small screens.
    auto extra = [&](const char* key) -> int {
      std::optional<std::string> text = StoredProfileValue(settings, profile, key);
      if (!text)
        for (const auto& [k, value] : format.H264Extras)
          if (k == key) text = value;
      int n = 0;
      return text && IsInteger(Trim(*text), n) && n > 0 ? n : 0;
    };
    if (const int rate = extra("paraMaxBitrate")) out.MaxRate = rate * 1000;
    if (const int size = extra("paraBufferSize")) out.BufSize = size * 1000;
  }
  if (E == "libx264")
    out.VideoPreset = Same(T, "psp") ? "libx264-psp" : Same(T, "ipod") ? "libx264-ipod" : Same(T, "ps3") ? "libx264-ps3"
                                                                                                          : "libx264-mp4";

  std::string filters;
  if (probe.VideoStreamCount() < 1) {
    out.DisableVideo = true;
  } else {
    TVideoStreamInfo src;
    probe.GetVideoStreamInfo(probe.FirstVideoStreamIndex(), src);
    int n;
    if (v.VideoBitRate != kAsSource && IsInteger(v.VideoBitRate, n)) {
      if (n > 0) out.VideoBitrate = n * 1000;
    } else {
      out.VideoBitrate = src.BitRate;
    }
    double rate;
    if (v.FrameRate != kAsSource && IsNumber(v.FrameRate, rate) && rate > 0) out.FrameRate = v.FrameRate;
    for (const char* container : {"ipod", "3gp", "3g2", "avi", "psp", "mov", "vcd", "flv", "mpegts", "vob"})
      if (Same(T, container)) out.FileFormat = T;

    // Target size.
    const int W0 = src.Width, H0 = src.Height;
    int W = W0, H = H0;
    std::string Z = v.VideoSize;
    const size_t x = Z.rfind('x');
    if (Z != kAsSource && x != std::string::npos && Z.find('x') > 0 && x + 1 < Z.size()) {
      if (!IsInteger(Z.substr(0, x), W)) W = W0;
      if (!IsInteger(Z.substr(x + 1), H)) H = H0;
      if (Same(out.VideoCodec, "h263")) {
        if (W > 352) W = 704, H = 576;
        else if (W > 176) W = 352, H = 288;
      }
    } else if (Z != kAsSource) {
      if (prompt.Question("Warning", "Error output Video Size.Use the default size 320x240?")) W = 320, H = 240;
    }

    for (int* c : {&out.CropTop, &out.CropBottom, &out.CropLeft, &out.CropRight})
      if (*c == -1) *c = 0;
    const bool rowCrop = row.FrameCropTop > 0 || row.FrameCropLeft > 0 || row.FrameCropBottom > 0 || row.FrameCropRight > 0;
    const std::string size = std::to_string(W) + "x" + std::to_string(H);
    const std::string aspect = std::to_string(W) + ":" + std::to_string(H);

    if (row.ZoomMode == "full") {
      if (rowCrop) {
        out.CropTop = row.FrameCropTop;
        out.CropBottom = row.FrameCropBottom;
        out.CropLeft = row.FrameCropLeft;
        out.CropRight = row.FrameCropRight;
      }
      out.FrameSize = size;
      out.AspectRatio = aspect;
    } else if (row.ZoomMode == "lbox" || row.ZoomMode == "center") {
      // "center" keeps the picture whole and centred on black: the letterbox.
      const TPads pads = LetterboxPads(W0, H0, W, H);
      const int iw = W - 2 * pads.Horizontal, ih = H - 2 * pads.Vertical;
      out.AspectRatio = std::to_string(iw) + ":" + std::to_string(ih);
      const std::string pad = "pad=" + std::to_string(W) + ":" + std::to_string(H) + ":" +
                              std::to_string(pads.Horizontal) + ":" + std::to_string(pads.Vertical);
      if (rowCrop) {
        filters = "crop=" + std::to_string(row.FrameCropLeft) + ":" + std::to_string(row.FrameCropTop) + ":" +
                  std::to_string(W0 - row.FrameCropLeft - row.FrameCropRight) + ":" +
                  std::to_string(H0 - row.FrameCropTop - row.FrameCropBottom) + ",scale=" + std::to_string(iw) + ":" +
                  std::to_string(ih) + "," + pad;
      } else {
        out.FrameSize = std::to_string(iw) + "x" + std::to_string(ih);
        filters = pad;
      }
    } else if (row.ZoomMode == "pan") {
      // Keep the middle 4:3 of the (cropped) picture, cutting the same even
      // amount on both sides.
      const int sw = W0 - row.FrameCropLeft - row.FrameCropRight, sh = H0 - row.FrameCropTop - row.FrameCropBottom;
      out.CropLeft = row.FrameCropLeft;
      out.CropRight = row.FrameCropRight;
      out.CropTop = row.FrameCropTop;
      out.CropBottom = row.FrameCropBottom;
      if (sw > 0 && sh > 0) {
        if (int64_t(sw) * 3 > int64_t(sh) * 4) {
          const int cut = std::max(0, (sw - sh * 4 / 3) / 2) & ~1;
          out.CropLeft += cut;
          out.CropRight += cut;
        } else if (int64_t(sw) * 3 < int64_t(sh) * 4) {
          const int cut = std::max(0, (sh - sw * 3 / 4) / 2) & ~1;
          out.CropTop += cut;
          out.CropBottom += cut;
        }
      }
      out.FrameSize = size;
      out.AspectRatio = aspect;
    }
  }

  out.VideoFilters = out.VideoFilters.empty() ? filters : filters.empty() ? out.VideoFilters : out.VideoFilters + "," + filters;

  out.AudioCodec = EncoderInThisBuild(v.AudioEncoder);
  if (Trim(out.AudioCodec).empty()) out.DisableAudio = true;
  ApplyAudio(v, out, false);
}

}  // namespace tavo

#include "profiles/job_builder.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <utility>

#include "media/logger.h"
#include "profiles/encoder_tuning.h"
#include "profiles/profile_choices.h"
#include "profiles/profile_format.h"
#include "profiles/profile_values.h"
#include "profiles/settings_file.h"
#include "profiles/size_ceiling.h"
#include "profiles/track_plan.h"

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

// Channel count, sample rate, bit rate and volume of the audio.
void ApplyAudio(const TProfileValues& v, TOutputOptions& out, bool audioOnly, TCustomAVProbe& probe) {
  int n;
  if (v.Channel != kAsSource && IsInteger(v.Channel, n) && (n > 0 || !audioOnly)) out.AudioChannels = n;
  if (v.SampleRate != kAsSource && IsInteger(v.SampleRate, n) && n > 0) out.AudioSampleRate = n;
  // Opus knows five rates only; another one chosen would fail the whole job.
  if (out.AudioCodec == "libopus" && out.AudioSampleRate > 0 && !OpusSampleRate(out.AudioSampleRate)) {
    FFLogger().Log(&probe, llInfo,
                   "Opus cannot be written at " + std::to_string(out.AudioSampleRate) + " Hz: 48000 Hz is used");
    out.AudioSampleRate = 48000;
  }
  double rate;
  if (v.AudioBitRate != kAsSource && IsNumber(v.AudioBitRate, rate) && rate * 1000 > 0)
    out.AudioBitrate = int(rate * 1000);
  if (v.Volume != "256") {
    if (!IsInteger(Trim(v.Volume), n)) throw std::invalid_argument("'" + v.Volume + "' is not a valid integer value");
    out.AudioVolume = n;
  }
}

// Adds one line to an extra options text.
void AddExtOption(std::string& text, const std::string& line) {
  if (!text.empty()) text += "\n";
  text += line;
}

// An H.264 extra of the profile: the settings' copy first, then the format
// file's; 0 unless a positive integer.
int H264Extra(const TIniFile& settings, const TProfileFormat& format, const char* key) {
  std::optional<std::string> text = StoredProfileValue(settings, format.Number, key);
  if (!text)
    for (const auto& [k, value] : format.H264Extras)
      if (k == key) text = value;
  int n = 0;
  return text && IsInteger(Trim(*text), n) && n > 0 ? n : 0;
}

// The MP4 index before the media data, for the profiles that stream.
void ApplyFastStart(const TProfileFormat& format, TOutputOptions& out) {
  if (format.FastStart && WritesMp4(format)) AddExtOption(out.ExtOptions, "movflags=+faststart");
}

// The video bit rate box: a bit rate, "as source", or a constant quality.
void ApplyVideoRate(const TProfileValues& v, const TProfileFormat& format, const TVideoStreamInfo& src,
                    TOutputOptions& out, TCustomAVProbe& probe) {
  int n;
  if (const std::optional<int> quality = QualityLevel(v.VideoBitRate)) {
    if (const auto lines = ConstantQualityOptions(out.VideoCodec, *quality)) {
      AddExtOption(out.ExtOptions, *lines);
      return;
    }
    // Left from another encoder's choices: the profile's own default rate.
    const std::optional<std::string> fallback = format.List(olVideoBitRate).DefaultItem();
    const bool useFallback = fallback && IsInteger(*fallback, n) && n > 0;
    if (useFallback) out.VideoBitrate = n * 1000;
    FFLogger().Log(&probe, llWarning,
                   "the video encoder " + (out.VideoCodec.empty() ? std::string("of the container") : out.VideoCodec) +
                       " has no constant quality: \"" + v.VideoBitRate + "\" is ignored, " +
                       (useFallback ? "the bit rate is " + *fallback + " kbit/s" : "the encoder's bit rate is used"));
    return;
  }
  if (v.VideoBitRate != kAsSource && IsInteger(v.VideoBitRate, n)) {
    if (n > 0) out.VideoBitrate = n * 1000;
  } else {
    out.VideoBitrate = src.BitRate;
  }
}

// GIF holds 256 colours: a palette made from the clip itself keeps them
// right. Every frame waits for that palette until the clip ends, so a clip
// whose frames would not fit kPaletteMemory gets a palette per frame.
constexpr double kPaletteMemory = 256.0 * 1024 * 1024;

void ApplyGifPalette(TOutputOptions& out, std::string& filters, int64_t durationUs, double sourceFps, int w, int h,
                     TCustomAVProbe& probe) {
  // The filters see every source frame; the rate is changed after them.
  const double fps = sourceFps > 0 ? sourceFps : 60;
  const double frameBytes = 4.0 * w * h;  // the palette filters work on RGBA
  const bool wholeClip = durationUs > 0 && double(durationUs) / 1e6 * fps * frameBytes <= kPaletteMemory;
  std::string chain;
  if (wholeClip) {
    chain = "split[tavo_frames][tavo_stats];[tavo_stats]palettegen[tavo_palette];"
            "[tavo_frames][tavo_palette]paletteuse";
  } else {
    chain = "split[tavo_frames][tavo_stats];[tavo_stats]palettegen=stats_mode=single[tavo_palette];"
            "[tavo_frames][tavo_palette]paletteuse=new=1";
    FFLogger().Log(&probe, llInfo, probe.FileName() + " is too long for one GIF palette: each frame gets its own");
  }
  filters = filters.empty() ? chain : filters + "," + chain;
  // The palette filters' own format: another would lose the palette.
  AddExtOption(out.ExtOptions, "pix_fmt=pal8");
}

// What devices play: 8 bits per sample, 4:2:0 (the engine tone-maps HDR for
// it), whatever the source's depth and chroma; the HDR profiles write 10 bits
// and keep HDR. A source only a Dolby Vision player shows right is refused.
void ApplyPictureFormat(const TProfileFormat& format, const TVideoStreamInfo& src, TOutputOptions& out) {
  const TColourDescription& colour = src.Picture.Colour;
  if (colour.DynamicRange() == TDynamicRange::drDolbyVisionOnly)
    throw TJobRefused("is Dolby Vision profile " + std::to_string(colour.DolbyVision.Profile) +
                      ", which has no picture other players can show: its colours would come out wrong");
  // GIF keeps its palette format (set with its palette).
  if (out.VideoCodec == "gif") return;
  AddExtOption(out.ExtOptions, format.KeepHdr ? "pix_fmt=yuv420p10le" : "pix_fmt=yuv420p");
}

// Zoom modes: frame size, display aspect, crop and filters of the picture.
void ApplyZoom(const TlvFilesRecord& row, const TSourcePicture& source, int W, int H, TPixelShape pixels,
               TOutputOptions& out, std::string& filters) {
  const bool rowCrop =
      row.FrameCropTop > 0 || row.FrameCropLeft > 0 || row.FrameCropBottom > 0 || row.FrameCropRight > 0;
  const std::string size = std::to_string(W) + "x" + std::to_string(H);
  const std::string aspect = DisplayAspectText(W, H, pixels);
  // What is shown of the source once the row's crop is off.
  const TSourcePicture kept =
      rowCrop ? CroppedPicture(source, row.FrameCropLeft, row.FrameCropTop, row.FrameCropRight, row.FrameCropBottom)
              : source;
  if (rowCrop && kept.Width <= 0) throw TJobRefused("is cropped away: the crop is larger than the picture");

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
    const TPads pads = LetterboxPads(kept, W, H, pixels);
    const int iw = W - 2 * pads.Horizontal, ih = H - 2 * pads.Vertical;
    const std::string pad = "pad=" + std::to_string(W) + ":" + std::to_string(H) + ":" +
                            std::to_string(pads.Horizontal) + ":" + std::to_string(pads.Vertical);
    if (rowCrop) {
      // Named arguments: the filter's positional order is w:h:x:y.
      filters = "crop=w=" + std::to_string(kept.Width) + ":h=" + std::to_string(kept.Height) +
                ":x=" + std::to_string(row.FrameCropLeft) + ":y=" + std::to_string(row.FrameCropTop) +
                ",scale=" + std::to_string(iw) + ":" + std::to_string(ih) + "," + pad;
      // Without a frame size the aspect is that of a source-sized frame:
      // this one gives the output pixels their own shape.
      out.AspectRatio = DisplayAspectText(source.Width, source.Height, pixels);
    } else {
      out.FrameSize = std::to_string(iw) + "x" + std::to_string(ih);
      out.AspectRatio = DisplayAspectText(iw, ih, pixels);
      filters = pad;
    }
  } else if (row.ZoomMode == "pan") {
    // The middle of the (cropped) picture that fills the output's shape,
    // cutting the same even amount off two opposite sides.
    const TPanCut cut = PanAndScanCut(kept, W, H, pixels);
    out.CropLeft = row.FrameCropLeft + cut.Horizontal;
    out.CropRight = row.FrameCropRight + cut.Horizontal;
    out.CropTop = row.FrameCropTop + cut.Vertical;
    out.CropBottom = row.FrameCropBottom + cut.Vertical;
    out.FrameSize = size;
    out.AspectRatio = aspect;
  }
}

// Subtitles, sound tracks and covers as the profile's choices say; what is
// left out goes into the log and the notes.
void ApplyTracks(const TlvFilesRecord& row, const TProfileFormat& format, const TIniFile& settings, bool pictureOut,
                 TCustomAVProbe& probe, TOutputOptions& out, std::string& filters, std::vector<std::string>* notes,
                 std::string* subtitleInput) {
  const TTrackPlan plan = PlanTracks(probe.FormatContext(), probe.FileName(), format,
                                     ReadTrackSettings(settings, format.Number), pictureOut, std::max<int64_t>(0, row.TrimStart));
  for (const auto& [name, value] : plan.Options) AddExtOption(out.ExtOptions, name + "=" + value);
  if (subtitleInput) *subtitleInput = plan.SubtitleFile;
  if (!plan.BurnFilter.empty()) {
    // Drawn on the picture, not on the letterbox bars.
    const size_t pad = filters.rfind("pad=");
    if (pad == std::string::npos)
      filters = filters.empty() ? plan.BurnFilter : plan.BurnFilter + "," + filters;
    else
      filters.insert(pad, plan.BurnFilter + ",");
  }
  for (const std::string& line : plan.Dropped) {
    FFLogger().Log(&probe, llInfo, probe.FileName() + ": left out " + line);
    if (notes) notes->push_back(line);
  }
}

}  // namespace

void BuildJobOptions(const TlvFilesRecord& row, int profile, TOutputOptions& out, TCustomAVProbe& probe,
                     TInputOptions& in, const TIniFile& settings, const TIniFile& formatFile, IPrompt& prompt,
                     std::vector<std::string>* notes, std::string* subtitleInput) {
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

  const bool sourceHasVideo = probe.VideoStreamCount() > 0;
  // A source that was not looked into is taken to have sound.
  const bool sourceHasSound = probe.StreamCount() < 0 || probe.AudioStreamCount() > 0;

  if (!v.HasVideo()) {
    if (!sourceHasSound) throw TJobRefused("has no sound, and the profile converts sound only");
    out.AudioCodec = EncoderInThisBuild(v.AudioEncoder);
    ApplyAudio(v, out, true, probe);
    ApplyFastStart(format, out);
    std::string none;
    ApplyTracks(row, format, settings, false, probe, out, none, notes, subtitleInput);
    // A cover stays where the container holds one (MP3, FLAC, M4A).
    if (probe.CoverStreamIndex() >= 0)
      AddExtOption(out.ExtOptions, "keep_cover=1");
    else
      in.ExtOptions = "vn=1";
    out.DisableVideo = true;
    out.DisableSubtitle = true;
    return;
  }

  const std::string& E = v.VideoEncoder;
  out.VideoCodec = JobVideoCodec(E);
  if (E == "mpeg2video") out.Target = 3;
  // The DV muxer takes DV video and nothing else.
  const bool dv = Same(out.VideoCodec, "dvvideo") || Same(T, "dv") || Same(format.FileExt, "dv");
  if (E == "libx264") {
    // The profile's own peak rate, buffer (kbit) and level replace the
    // preset's, which are sized for small screens.
    if (const int rate = H264Extra(settings, format, kKeyParaMaxBitrate)) out.MaxRate = rate * 1000;
    if (const int size = H264Extra(settings, format, kKeyParaBufferSize)) out.BufSize = size * 1000;
    // "v" keeps the level to the video encoder.
    if (const int level = H264Extra(settings, format, kKeyParaLevel))
      AddExtOption(out.ExtOptions, "vlevel=" + std::to_string(level));
    out.VideoPreset = !format.VideoPreset.empty() ? format.VideoPreset
                      : Same(T, "psp")                ? "libx264-psp"
                      : Same(T, "ipod")               ? "libx264-ipod"
                      : Same(T, "ps3")                ? "libx264-ps3"
                                                      : "libx264-mp4";
  }
  if (const std::string speed = EncoderSpeedOptions(out.VideoCodec); !speed.empty())
    AddExtOption(out.ExtOptions, speed);
  // Phones and set-top players take HEVC in MP4 only under this tag.
  if (out.VideoCodec == "libx265" && WritesMp4(format)) out.VideoTag = "hvc1";
  ApplyFastStart(format, out);
  // Players tell DivX and Xvid files by the FourCC; MPEG-4 video is otherwise "FMP4".
  if (!format.VideoTag.empty() && (out.VideoCodec == "mpeg4" || out.VideoCodec == "libxvid"))
    out.VideoTag = format.VideoTag;

  std::string filters;
  if (!sourceHasVideo) {
    if (dv) throw TJobRefused("has no picture, and DV video needs one");
    if (out.VideoCodec == "gif") throw TJobRefused("has no picture, and an animated GIF needs one");
    // Sound alone: no disc target (it needs a picture to choose a TV norm),
    // the container of the file extension and the profile's sound.
    out.DisableVideo = true;
    out.Target = out.TargetNorm = 0;
    out.AspectRatio.clear();
    ApplyTracks(row, format, settings, false, probe, out, filters, notes, subtitleInput);
  } else {
    TVideoStreamInfo src;
    probe.GetVideoStreamInfo(probe.FirstVideoStreamIndex(), src);
    ApplyVideoRate(v, format, src, out, probe);
    double rate;
    if (v.FrameRate != kAsSource && IsNumber(v.FrameRate, rate) && rate > 0) out.FrameRate = v.FrameRate;
    for (const char* container : {"ipod", "3gp", "3g2", "avi", "psp", "mov", "vcd", "flv", "mpegts", "vob"})
      if (Same(T, container)) out.FileFormat = T;

    // Target size, from the picture as displayed (a phone's portrait clip is
    // stored landscape and turned by its display matrix).
    const TSourcePicture source = SourcePicture(src.Picture.Width, src.Picture.Height, src.Picture.DisplayAspect());
    const int W0 = source.Width, H0 = source.Height;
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
      // A portrait source keeps its orientation: the landscape size turns.
      const TSourcePicture shown =
          CroppedPicture(source, std::max(0, row.FrameCropLeft),
                         std::max(0, row.FrameCropTop), std::max(0, row.FrameCropRight), std::max(0, row.FrameCropBottom));
      if (format.KeepOrientation && W > H && shown.DisplayWidth < shown.Height) std::swap(W, H);
      // The newer profiles' sizes are the most they make: never upscaled.
      if (profile >= kFirstCeilingProfile) {
        const TFrameSize fitted = AtMostSize(shown, W, H);
        W = fitted.Width;
        H = fitted.Height;
      }
    } else if (Z != kAsSource) {
      if (prompt.Question("Warning", "Error output Video Size.Use the default size 320x240?")) W = 320, H = 240;
    }

    for (int* c : {&out.CropTop, &out.CropBottom, &out.CropLeft, &out.CropRight})
      if (*c == -1) *c = 0;
    ApplyZoom(row, source, W, H, OutputPixelShape(dv, W, H), out, filters);
    ApplyPictureFormat(format, src, out);
    ApplyTracks(row, format, settings, true, probe, out, filters, notes, subtitleInput);
    if (out.VideoCodec == "gif") {
      TFileStreamInfo file;
      probe.GetFileStreamInfo(file);
      const double fps = src.FrameRateNum > 0 && src.FrameRateDen > 0 ? double(src.FrameRateNum) / src.FrameRateDen : 0;
      // The frames wait for the palette until the source ends, whatever the trim.
      const int64_t held = file.Duration > 0 ? file.Duration - std::max<int64_t>(0, row.TrimStart) : -1;
      ApplyGifPalette(out, filters, held, fps, W, H, probe);
    }

    if (!sourceHasSound && Same(T, "psp") && !Trim(EncoderInThisBuild(v.AudioEncoder)).empty()) {
      // The PSP plays only files with both a picture and sound.
      AddExtOption(out.ExtOptions, "silent_audio=1");
      FFLogger().Log(&probe, llInfo, probe.FileName() + " has no sound: the PSP needs it, a silent track is added");
    }
    // DV frames carry their sound: sound that ends first would end the file.
    if (dv && sourceHasSound) AddExtOption(out.ExtOptions, "apad=1");
  }

  out.VideoFilters = out.VideoFilters.empty() ? filters : filters.empty() ? out.VideoFilters : out.VideoFilters + "," + filters;

  out.AudioCodec = EncoderInThisBuild(v.AudioEncoder);
  if (Trim(out.AudioCodec).empty()) out.DisableAudio = true;
  ApplyAudio(v, out, false, probe);
}

}  // namespace tavo

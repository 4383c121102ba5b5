/*
 * Opens a media source through the FFmpeg libraries, or adopts a format context opened elsewhere,
 * and answers questions about it. Every open, attach or close ends in UpdateInfo, which recomputes
 * the cached size, stream counts and first-stream indices, with -1 meaning no context. The
 * per-stream queries go through CheckStream before they read codec parameters. Errors are logged
 * and kept as the last message instead of thrown, apart from the library check. GetInfoText walks
 * programs and then the remaining streams to build a multi-line summary.
 */
#include "probe/av_probe.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <vector>

#include "media/ffapi.h"
#include "probe/stream_kinds.h"
#include "media/loader.h"
#include "media/logger.h"
#include "media/text_utils.h"
#include "media/unicode_io.h"
#include "probe/video_description.h"

namespace tavo {
namespace {

// Lets unique_ptr free codec contexts; avcodec_free_context needs the address of a pointer, hence
// the local parameter is passed by address.
struct TCodecContextDeleter {
  void operator()(AVCodecContext* c) const { ff::avcodec_free_context(&c); }
};

// Exact, case-sensitive key lookup; null when the key is absent.
const char* Tag(const AVDictionary* dict, const char* key) {
  const AVDictionaryEntry* e = ff::av_dict_get(dict, key, nullptr, AV_DICT_MATCH_CASE);
  return e ? e->value : nullptr;
}

// An absent tag and an empty one both come back as an empty string.
std::string TagText(const AVDictionary* dict, const char* key) {
  const char* v = Tag(dict, key);
  return v ? v : "";
}

// Leading decimal number of a tag ("2019-05-01" -> 2019, "3/12" -> 3); 0 when none.
int32_t TagNumber(const AVDictionary* dict, const char* key) {
  const char* v = Tag(dict, key);
  // strtol stops at the first non-digit, which is how "2019-05-01" yields 2019; a tag with no
  // leading digits also gives 0.
  return v ? int32_t(std::strtol(v, nullptr, 10)) : 0;
}

// Whole seconds and microseconds, with the sign in front ("-0.021333").
std::string SecondsText(int64_t us) {
  const char* sign = us < 0 ? "-" : "";
  // Negating through us + 1 keeps INT64_MIN from overflowing; for example -21333 gives a = 21333,
  // printed as -0.021333.
  uint64_t a = us < 0 ? uint64_t(-(us + 1)) + 1 : uint64_t(us);
  return Format("%s%" PRIu64 ".%.6" PRIu64, sign, a / 1000000, a % 1000000);
}

void MetadataBlock(std::vector<std::string>& lines, const AVDictionary* metadata, const char* indent) {
  if (!metadata) return;
  const int count = ff::av_dict_count(metadata);
  if (count == 0) return;
  // Language entries are never listed below, so a dictionary holding only one would print a bare
  // heading.
  if (count == 1 && Tag(metadata, "language")) return;
  lines.push_back(Format("%sMetadata:", indent));
  const AVDictionaryEntry* e = nullptr;
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, walking the dictionary onward
  // from the previous one.
  while ((e = ff::av_dict_get(metadata, "", e, AV_DICT_IGNORE_SUFFIX))) {
    if (std::strcmp(e->key, "language") == 0) continue;
    lines.push_back(Format("%s  %-16s: %s", indent, MetadataKeyName(e->key).c_str(), e->value));
  }
}

// "  Displayed: 1080x1920, rotated 90° clockwise" for a stream whose display
// matrix turns or mirrors its pictures; nothing otherwise.
// and "  Colour: HDR (PQ), 10-bit 4:2:0, BT.2020" with "  HDR: mastering
// display: ..." when the stream states its HDR side data.
void DisplayBlock(std::vector<std::string>& lines, const AVStream* st) {
  // Turn and colour come from stream parameters and side data; each line is added only when it has
  // content.
  const TVideoDescription picture = DescribeVideoStream(st);
  if (!picture.Turn.None())
    lines.push_back(Format("  Displayed: %dx%d, %s", picture.Width, picture.Height,
                           DisplayTurnText(picture.Turn).c_str()));
  if (const std::string colour = ColourText(picture.Colour); !colour.empty()) lines.push_back("  Colour: " + colour);
  if (const std::string hdr = HdrMetadataText(picture.Colour); !hdr.empty()) lines.push_back("  HDR: " + hdr);
}

std::string FrameRateText(AVRational r, const char* suffix) {
  // Rounds to hundredths to choose a form: 24000/1001 gives 2398, printed 23.98; 25/1 gives 2500,
  // printed 25; 90000/1 gives 9000000, a multiple of 100000, printed 90k.
  const double value = double(r.num) / double(r.den);
  const long long v = std::llrint(value * 100);  // ties to even
  if (v % 100) return Format(", %3.2f %s", value, suffix);
  if (v % 100000) return Format(", %1.0f %s", value, suffix);
  return Format(", %1.0fk %s", value / 1000, suffix);
}

void RepairTimeBase(AVStream* st) {
  // A zero denominator would break rescaling and gcd reduction later, so it takes the numerator,
  // or 1 when both are zero: 1/0 becomes 1/1, 0/0 becomes 0/1.
  if (st->time_base.den == 0) {
    st->time_base.den = st->time_base.num;
    if (st->time_base.den == 0) st->time_base.den = 1;
  }
}

}  // namespace

// Starts with all counts and indices at -1, the no-file state.
TCustomAVProbe::TCustomAVProbe() { UpdateInfo(); }

// Closes an owned context; an attached one is left to its owner.
TCustomAVProbe::~TCustomAVProbe() { CloseFile(); }

// Throws for the first library, in this order, that the loader reports missing.
void TCustomAVProbe::CheckLibraries() const {
  static const struct {
    TLibrary Lib;
    const char* Text;
  } kChecks[] = {{libAVCodec, "LibAVCodec not loaded."},
                 {libAVFormat, "LibAVFormat not loaded."},
                 {libAVUtil, "LibAVUtil not loaded."},
                 {libSwScale, "LibSwScale not loaded."}};
  for (const auto& c : kChecks)
    if (!FFLoader().IsLoaded(c.Lib)) throw std::runtime_error(c.Text);
}

// Maps the library's log level to the logger's and keeps the text as LastErrMsg for callers that
// only get false back.
void TCustomAVProbe::ReportError(int libraryLevel, const std::string& text) {
  FFLogger().Log(this, LogLevelFromLibrary(libraryLevel), text);
  lastErrMsg_ = text;
}

// Throws before touching the current file if a library is missing; otherwise the previous file is
// closed first, so a failed load leaves the probe empty.
bool TCustomAVProbe::LoadFile(const std::string& fileName, const std::string& inputFormatName) {
  CheckLibraries();
  CloseFile();
  const AVInputFormat* fmt = nullptr;
  if (!inputFormatName.empty()) {
    fmt = ff::av_find_input_format(inputFormatName.c_str());
    // An unknown format name fails without logging and only sets the message.
    if (!fmt) {
      lastErrMsg_ = "Unknown input format: " + inputFormatName;
      return false;
    }
  }
  std::string url;
  try {
    url = FileNameToURL(fileName);
  } catch (const std::length_error&) {
    // A path too long to turn into a URL is reported as ENAMETOOLONG.
    ReportError(AV_LOG_ERROR, ErrorText(fileName, AVERROR(ENAMETOOLONG)));
    return false;
  }
  AVFormatContext* ctx = ff::avformat_alloc_context();
  if (!ctx) {
    ReportError(AV_LOG_ERROR, ErrorText(fileName, AVERROR(ENOMEM)));
    return false;
  }
  // A source that stalls gives up when whoever waits for it says so.
  if (interrupt_) ctx->interrupt_callback = {&TCustomAVProbe::Interrupted, this};
  int ret = OpenInput(&ctx, url, fmt, nullptr);
  if (ret < 0) {
    ReportError(AV_LOG_ERROR, ErrorText(fileName, ret));
    return false;
  }
  // Stored before stream discovery so that CloseFile frees the context if that step fails.
  formatContext_ = ctx;
  ownsContext_ = true;
  if (ff::avformat_find_stream_info(ctx, nullptr) < 0) {
    lastErrMsg_ = fileName + ": could not find codec parameters";
    CloseFile();
    return false;
  }
  UpdateInfo();
  // Recorded only on success; every CloseFile clears it.
  inputFormatName_ = inputFormatName;
  return true;
}

int TCustomAVProbe::Interrupted(void* probe) {
  // Called from inside the library with the probe as its opaque pointer; nonzero tells the
  // blocking read to stop, and with no callback set the read keeps waiting.
  const auto* self = static_cast<const TCustomAVProbe*>(probe);
  return self->interrupt_ && self->interrupt_() ? 1 : 0;
}

void TCustomAVProbe::CloseFile() {
  inputFormatName_.clear();
  if (formatContext_) {
    // Only a context this probe opened is closed; an attached one is just dropped.
    if (ownsContext_) CloseInput(&formatContext_);
    formatContext_ = nullptr;
  }
  UpdateInfo();
}

void TCustomAVProbe::AttachContext(AVFormatContext* context) {
  CheckLibraries();
  CloseFile();
  // CloseFile runs first, so a previously owned context is freed before ownership is switched off
  // for the new one.
  ownsContext_ = false;
  formatContext_ = context;
  UpdateInfo();
}

void TCustomAVProbe::UpdateInfo() {
  // Every cached value returns to -1, so without a context callers see unknown rather than zero.
  fileSize_ = -1;
  streamCount_ = programCount_ = -1;
  audioStreamCount_ = videoStreamCount_ = subtitleStreamCount_ = -1;
  firstAudioStreamIndex_ = firstVideoStreamIndex_ = firstSubtitleStreamIndex_ = -1;
  coverStreamIndex_ = -1;
  AVFormatContext* ctx = formatContext_;
  if (!ctx) return;
  // When avio_size gives no positive size, a local file's stat size is used instead, but never a
  // directory's.
  fileSize_ = ctx->pb ? ff::avio_size(ctx->pb) : -1;
  if (fileSize_ <= 0) {
    struct stat st {};
    const std::string name = URLToFileName(ctx->url ? ctx->url : "");
    if (!name.empty() && ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) fileSize_ = st.st_size;
  }
  streamCount_ = int(ctx->nb_streams);
  programCount_ = int(ctx->nb_programs);
  // With a context, counts start from 0, so 0 means none of that kind and -1 means nothing loaded.
  audioStreamCount_ = videoStreamCount_ = subtitleStreamCount_ = 0;
  for (int i = 0; i < streamCount_; ++i) {
    switch (ctx->streams[i]->codecpar->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        // A cover picture is no picture track: such a file is sound.
        if (IsCoverPicture(ctx->streams[i])) {
          // Only the first cover picture is remembered, and covers never add to the video count.
          if (coverStreamIndex_ < 0) coverStreamIndex_ = i;
        } else if (videoStreamCount_++ == 0) {
          firstVideoStreamIndex_ = i;
        }
        break;
      case AVMEDIA_TYPE_AUDIO:
        if (audioStreamCount_++ == 0) firstAudioStreamIndex_ = i;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        if (subtitleStreamCount_++ == 0) firstSubtitleStreamIndex_ = i;
        break;
      default:
        break;
    }
  }
}

void TCustomAVProbe::GetFileStreamInfo(TFileStreamInfo& info) {
  // Reset first, so a missing file leaves default values.
  info = TFileStreamInfo{};
  AVFormatContext* ctx = formatContext_;
  if (!ctx) {
    ReportError(AV_LOG_WARNING, "file not loaded.");
    return;
  }
  // Both are in AV_TIME_BASE units (microseconds), and -1 when the container does not know them.
  info.StartTime = ctx->start_time == AV_NOPTS_VALUE ? -1 : ctx->start_time;
  info.Duration = ctx->duration == AV_NOPTS_VALUE ? -1 : ctx->duration;
  info.BitRate = int32_t(ctx->bit_rate);
  info.Timestamp = 0;
  if (const char* created = Tag(ctx->metadata, "creation_time")) {
    int64_t us = 0;
    // Parsed as a date (third argument 0), then truncated to whole seconds; unparsable text leaves
    // 0.
    if (ff::av_parse_time(&us, created, 0) == 0) info.Timestamp = us / 1000000;
  }
  info.Year = TagNumber(ctx->metadata, "date");
  // Falls back to the year tag when date is absent or starts with no number.
  if (info.Year == 0) info.Year = TagNumber(ctx->metadata, "year");
  info.Track = TagNumber(ctx->metadata, "track");
  info.Title = TagText(ctx->metadata, "title");
  info.Author = TagText(ctx->metadata, "author");
  // Author falls back to the artist tag.
  if (info.Author.empty()) info.Author = TagText(ctx->metadata, "artist");
  info.Copyright = TagText(ctx->metadata, "copyright");
  info.Comment = TagText(ctx->metadata, "comment");
  info.Album = TagText(ctx->metadata, "album");
  info.Genre = TagText(ctx->metadata, "genre");
}

bool TCustomAVProbe::CheckStream(int& index, int mediaType) {
  // Any type other than audio is named video in messages.
  const char* kind = mediaType == AVMEDIA_TYPE_AUDIO ? "audio" : "video";
  if (!formatContext_) {
    ReportError(AV_LOG_WARNING, "file not loaded.");
    return false;
  }
  // A negative index means the first stream of the type; the chosen index is written back to the
  // caller's variable.
  if (index < 0) {
    index = mediaType == AVMEDIA_TYPE_AUDIO ? firstAudioStreamIndex_ : firstVideoStreamIndex_;
    if (index < 0) {
      ReportError(AV_LOG_ERROR, Format("no %s stream.", kind));
      return false;
    }
  }
  if (index >= streamCount_) {
    ReportError(AV_LOG_ERROR, Format("stream index #%d is invalid.", index));
    return false;
  }
  // An index in range but of another type still fails, for example asking audio info of a subtitle
  // stream.
  if (formatContext_->streams[index]->codecpar->codec_type != mediaType) {
    ReportError(AV_LOG_ERROR, Format("stream #%d is not %s stream.", index, kind));
    return false;
  }
  return true;
}

namespace {

void FillCommon(AVStream* st, TStreamInfoBase& info) {
  info.Language = TagText(st->metadata, "language");
  info.CodecName = CodecDescription(st->codecpar, false);
  // Repaired in place before rescaling, so a zero denominator never reaches av_rescale_q.
  RepairTimeBase(st);
  // Raw values stay in the stream's own time base; the Us fields are set only when the value is
  // known.
  info.StartTime = st->start_time;
  info.Duration = st->duration;
  if (st->start_time != AV_NOPTS_VALUE) info.StartTimeUs = ff::av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q);
  if (st->duration != AV_NOPTS_VALUE) info.DurationUs = ff::av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q);
  info.BitRate = int32_t(st->codecpar->bit_rate);
}

}  // namespace

void TCustomAVProbe::GetAudioStreamInfo(int streamIndex, TAudioStreamInfo& info) {
  // Left at defaults when CheckStream fails, with the reason in LastErrMsg.
  info = TAudioStreamInfo{};
  if (!CheckStream(streamIndex, AVMEDIA_TYPE_AUDIO)) return;
  AVStream* st = formatContext_->streams[streamIndex];
  FillCommon(st, info);
  info.Channels = st->codecpar->ch_layout.nb_channels;
  info.SampleRate = st->codecpar->sample_rate;
  info.SampleFormat = st->codecpar->format;
}

void TCustomAVProbe::GetVideoStreamInfo(int streamIndex, TVideoStreamInfo& info) {
  info = TVideoStreamInfo{};
  if (!CheckStream(streamIndex, AVMEDIA_TYPE_VIDEO)) return;
  AVStream* st = formatContext_->streams[streamIndex];
  const AVCodecParameters* par = st->codecpar;
  FillCommon(st, info);
  info.Height = par->height;
  info.Width = par->width;
  // Pictures without a known pixel shape are taken as square-pixelled.
  AVRational sar = par->sample_aspect_ratio.num ? par->sample_aspect_ratio : st->sample_aspect_ratio;
  if (sar.num <= 0 || sar.den <= 0) sar = {1, 1};
  // A zero height leaves the default aspect ratio.
  if (par->height > 0) info.DisplayAspectRatio = float(double(sar.num) / sar.den * par->width / par->height);
  info.PixelFormat = par->format;
  info.FrameRateNum = st->r_frame_rate.num;
  info.FrameRateDen = st->r_frame_rate.den;
  // Only positive counts are kept; 0 means the container did not count frames.
  if (st->nb_frames > 0) info.FrameCount = st->nb_frames;
  info.Picture = DescribeVideoStream(st);
}

std::string TCustomAVProbe::FileName() const {
  return formatContext_ && formatContext_->url ? URLToFileName(formatContext_->url) : std::string();
}

std::string TCustomAVProbe::FormatName() const {
  return formatContext_ && formatContext_->iformat ? formatContext_->iformat->name : "";
}

bool TCustomAVProbe::IsAudioStream(int index) const {
  return formatContext_ && index >= 0 && index < int(formatContext_->nb_streams) &&
         formatContext_->streams[index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
}

bool TCustomAVProbe::IsVideoStream(int index) const {
  return formatContext_ && index >= 0 && index < int(formatContext_->nb_streams) &&
         formatContext_->streams[index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
}

// Reads the context and the index without checks, so callers pass a loaded context and an index
// below nb_streams.
std::string TCustomAVProbe::StreamLine(int index) const {
  AVFormatContext* ctx = formatContext_;
  AVStream* st = ctx->streams[index];
  RepairTimeBase(st);
  std::string line = Format("Stream #%d", index);
  if (ctx->iformat && (ctx->iformat->flags & AVFMT_SHOW_IDS)) line += Format("[0x%x]", st->id);
  if (const char* lang = Tag(st->metadata, "language")) line += Format("(%s)", lang);
  // The time base is printed in lowest terms, for example 1000/48000 as 1/48.
  int g = int(ff::av_gcd(st->time_base.num, st->time_base.den));
  if (g == 0) g = 1;
  line += Format(", %d/%d", st->time_base.num / g, st->time_base.den / g);

  char codecText[1024] = {};
  // A temporary codec context lets avcodec_string describe the codec; if it cannot be filled the
  // text stays empty.
  std::unique_ptr<AVCodecContext, TCodecContextDeleter> avctx(ff::avcodec_alloc_context3(nullptr));
  if (avctx && ff::avcodec_parameters_to_context(avctx.get(), st->codecpar) >= 0)
    ff::avcodec_string(codecText, sizeof codecText, avctx.get(), 0);
  line += ": ";
  line += codecText;

  const AVRational csar = st->codecpar->sample_aspect_ratio;
  // PAR and DAR are appended only when the stream's aspect is set and differs from the codec's,
  // compared by cross-multiplying in 64 bits.
  if (st->sample_aspect_ratio.num &&
      (int64_t(st->sample_aspect_ratio.num) * csar.den != int64_t(csar.num) * st->sample_aspect_ratio.den)) {
    int darNum = 0, darDen = 0;
    // DAR is reduced with terms up to 1024*1024; 720x576 with PAR 16:15 gives 11520:8640, that is
    // 4:3.
    ff::av_reduce(&darNum, &darDen, int64_t(st->codecpar->width) * st->sample_aspect_ratio.num,
                  int64_t(st->codecpar->height) * st->sample_aspect_ratio.den, 1024 * 1024);
    line = Format("%s, PAR %d:%d DAR %d:%d", line.c_str(), st->sample_aspect_ratio.num, st->sample_aspect_ratio.den,
                  darNum, darDen);
  }
  if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
    // Rates are printed for video only; tbn and tbc invert a time base, so 1/90000 shows as 90k
    // tbn.
    if (st->avg_frame_rate.num && st->avg_frame_rate.den) line += FrameRateText(st->avg_frame_rate, "fps");
    if (st->r_frame_rate.num && st->r_frame_rate.den) line += FrameRateText(st->r_frame_rate, "tbr");
    if (st->time_base.num && st->time_base.den)
      line += FrameRateText({st->time_base.den, st->time_base.num}, "tbn");
    if (avctx && avctx->time_base.num && avctx->time_base.den)
      line += FrameRateText({avctx->time_base.den, avctx->time_base.num}, "tbc");
  }
  if (st->start_time != AV_NOPTS_VALUE)
    line += ", StartTime: " + SecondsText(ff::av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q));
  if (st->duration == AV_NOPTS_VALUE)
    line += ", Duration: N/A";
  else
    line += ", Duration: " + FormatDuration(ff::av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q));
  return line;
}

std::string TCustomAVProbe::GetInfoText() {
  AVFormatContext* ctx = formatContext_;
  if (!ctx) {
    ReportError(AV_LOG_WARNING, "file not loaded.");
    return {};
  }
  std::vector<std::string> lines;
  lines.push_back("File Name: " + FileName());
  lines.push_back("Format Name: " + FormatName());
  lines.push_back(std::string("Format Long Name: ") + (ctx->iformat && ctx->iformat->long_name ? ctx->iformat->long_name : ""));
  lines.push_back("File Size: " + FormatFileSize(fileSize_));
  TFileStreamInfo info;
  GetFileStreamInfo(info);
  lines.push_back(info.Duration < 0 ? "Duration: N/A" : "Duration: " + FormatDuration(info.Duration));
  if (info.StartTime >= 0) lines.push_back("StartTime: " + SecondsText(info.StartTime));
  // The bit rate is in bits per second and shown in whole kb/s.
  lines.push_back(info.BitRate < 1 ? "Bit Rate: N/A" : Format("Bit Rate: %d kb/s", info.BitRate / 1000));
  if (info.Timestamp > 0) {
    // Shown in the local time zone.
    const time_t t = time_t(info.Timestamp);
    struct tm local {};
    localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    lines.push_back(std::string("Time Stamp: ") + buf);
  }
  MetadataBlock(lines, ctx->metadata, "");

  // Marks streams printed under a program so the second loop lists each remaining stream once.
  std::vector<bool> shown(ctx->nb_streams, false);
  for (unsigned p = 0; p < ctx->nb_programs; ++p) {
    const AVProgram* prog = ctx->programs[p];
    const char* provider = Tag(prog->metadata, "service_provider");
    if (!provider) provider = Tag(prog->metadata, "provider_name");
    const char* name = Tag(prog->metadata, "service_name");
    if (!name) name = Tag(prog->metadata, "name");
    // Provider and service name each fall back to a second key and then to N/A.
    lines.push_back(Format("Program %d %s@%s", prog->id, provider ? provider : "N/A", name ? name : "N/A"));
    MetadataBlock(lines, prog->metadata, "  ");
    for (unsigned k = 0; k < prog->nb_stream_indexes; ++k) {
      const unsigned idx = prog->stream_index[k];
      // Program entries pointing past the stream list are skipped.
      if (idx >= ctx->nb_streams) continue;
      lines.push_back(StreamLine(int(idx)));
      DisplayBlock(lines, ctx->streams[idx]);
      MetadataBlock(lines, ctx->streams[idx]->metadata, "  ");
      shown[idx] = true;
    }
  }
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    if (shown[i]) continue;
    lines.push_back(StreamLine(int(i)));
    DisplayBlock(lines, ctx->streams[i]);
    MetadataBlock(lines, ctx->streams[i]->metadata, "  ");
  }
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

}  // namespace tavo

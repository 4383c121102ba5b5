// Option state, generic option sets and the direct setters of a job.
#include <sys/stat.h>

#include <cstring>

#include "engine/ffmpeg.h"
#include "media/stopped_part.h"
#include "engine/frame_preparation.h"
#include "media/loader.h"
#include "media/local_files.h"

namespace tavo {
namespace {

// Flags that pick the options of one media type in a codec option set.
constexpr int kTypeFlags[kMediaTypeCount] = {AV_OPT_FLAG_VIDEO_PARAM, AV_OPT_FLAG_AUDIO_PARAM, 0,
                                             AV_OPT_FLAG_SUBTITLE_PARAM, 0};

// Video rate control. This FFmpeg flags these for audio encoders too, where
// they meant nothing before: a video bit rate must not become the sound's.
// "ab", "amaxrate" ... still reach the audio encoder by their own names.
bool VideoRateOption(const std::string& name) {
  return name == "b" || name == "maxrate" || name == "minrate" || name == "bufsize";
}

// Strips spaces, tabs and line ends at both ends; a string of only those gives an empty result.
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

// Raise and Refuse throw different types, so a caller can tell the two apart by what it catches.
void Raise(const std::string& text) { throw FFmpegException(text); }

void Refuse(const std::string& text) { throw TJobRefusal(text); }

std::string SameAsInputMessage(const std::string& outputName, int input) {
  return Format("%s: the output file is one of the input files (input #%d)", outputName.c_str(), input);
}

void TCustomFFmpeg::TSwsFree::operator()(SwsContext* c) const { ff::sws_freeContext(c); }

TCustomFFmpeg::TCustomFFmpeg() { Reset(); }

// The run is stopped before its tables and files are freed.
TCustomFFmpeg::~TCustomFFmpeg() {
  Stop(true);
  FreeRunTables();
  FreeFiles();
}

void TCustomFFmpeg::Log(TLogLevel level, const std::string& text) { FFLogger().Log(this, level, text); }

// Starts at SWS_BICUBIC and takes the sws_flags value of swsOptSet_ when it can be read; Reset
// stores opt_.SwsFlags there.
int64_t TCustomFFmpeg::ScalerFlags() const {
  int64_t flags = SWS_BICUBIC;
  ff::av_opt_get_int(swsOptSet_.get(), "sws_flags", 0, &flags);
  return flags;
}

// Every media type but video is counted in audioBytes_.
void TCustomFFmpeg::CountEncodedBytes(int mediaType, int64_t bytes) {
  (mediaType == AVMEDIA_TYPE_VIDEO ? videoBytes_ : audioBytes_) += bytes;
}

void TCustomFFmpeg::CountDroppedPicture() {
  ++dropCount_;
  dupDropChanged_ = true;
}

void TCustomFFmpeg::CountDuplicatedPictures(int copies) {
  dupCount_ += copies;
  dupDropChanged_ = true;
}

// Opened for writing on the first call, which truncates the file; later calls return the same
// handle. A failure to open raises.
FILE* TCustomFFmpeg::VideoStatsFile() {
  if (!vstatsFile_) {
    vstatsFile_ = std::fopen(opt_.VStatsFileName.c_str(), "w");
    if (!vstatsFile_) Raise("fopen fail: " + opt_.VStatsFileName);
  }
  return vstatsFile_;
}

// The list is guarded by runMutex_, and Warnings hands back a copy taken under the same lock.
void TCustomFFmpeg::Warn(const std::string& text) {
  Log(llWarning, text);
  std::lock_guard lock(runMutex_);
  warnings_.push_back(text);
}

std::vector<std::string> TCustomFFmpeg::Warnings() const {
  std::lock_guard lock(runMutex_);
  return warnings_;
}

// Collects, for each output, either its partial file or its name (unless the format writes no
// file). It then clears outputs_ and calls RemoveWrittenFile on each name. A partial is published
// under its final name only when the run ended whole, nothing asked to remove outputs, and the
// partial holds bytes; a publish error fails the run. A partial that is not published may be kept
// as a stopped part, and is then abandoned. inputs_ is cleared last.
void TCustomFFmpeg::FreeFiles(bool removeOutputs, bool runEnded) {
  std::vector<std::string> names;
  std::vector<std::shared_ptr<TPartialOutput>> partials;
  const TOutputFile* last = nullptr;
  for (auto& out : outputs_) {
    // Repeats of the same output are skipped only when they sit next to each other.
    if (out.get() == last) continue;
    last = out.get();
    if (out->Partial)
      partials.push_back(out->Partial);
    else if (!(out->Ctx->oformat->flags & AVFMT_NOFILE))
      names.push_back(out->FileName);
  }
  outputs_.clear();  // closes the files
  nextClaim_.reset();
  // An output that never got a byte is no file to keep, nor is the part a
  // failed run wrote: it would pass for a conversion and take the name.
  for (const std::string& name : names) RemoveWrittenFile(name, !removeOutputs);
  // Only a whole conversion takes its name; a stopped or failed one, and one
  // that never ran, leaves nothing.
  const bool whole = runEnded && completed_ && !removeOutputs;
  for (auto& partial : partials) {
    struct stat st {};
    // A failing fstat counts as nothing written.
    const bool written = ::fstat(partial->Descriptor(), &st) == 0 && st.st_size > 0;
    std::string error;
    if (whole && written && partial->Publish(error)) {
      finishedFiles_.push_back(partial->FinalName());
      continue;
    }
    // error is only set by a failed Publish, which here also marks the conversion as not
    // completed.
    if (!error.empty()) {
      completed_ = false;
      FailRun(error);
    }
    // Stopped on request with the part asked for: it takes a name that says
    // it is one, and the partial name is left empty for Abandon.
    if (runEnded && !removeOutputs && stopRequested_ && keepStoppedPart_ && written && error.empty()) {
      std::string keptAs, why;
      if (KeepStoppedPart(partial->PartialName(), partial->FinalName(), keptAs, why))
        keptParts_.push_back(keptAs);
      else
        Warn(why);
    }
    partial->Abandon();
  }
  inputs_.clear();
}

// Does nothing while the converter libraries are not all loaded, leaving everything as it was;
// after construction, that leaves the option sets null, which SetGenericOption checks. The worker
// is stopped and joined before the tables and files it may use are freed. Results that other
// threads read are cleared under runMutex_. Each option set is allocated again, and a failed
// allocation raises.
void TCustomFFmpeg::Reset() {
  if (!FFLoader().AllLoaded(ConverterLibraries)) return;
  if (running_) Stop(true);
  if (worker_.joinable()) worker_.join();
  FreeRunTables();
  FreeFiles();
  preparer_ = std::make_unique<TFramePreparer>(*this);
  running_ = stopRequested_ = completed_ = terminated_ = paused_ = noticeGiven_ = false;
  {
    std::lock_guard lock(runMutex_);
    hasError_ = false;
    errorText_.clear();
    finishedFiles_.clear();
    keptParts_.clear();
    warnings_.clear();
  }
  videoBytes_ = audioBytes_ = headerBytes_ = 0;
  dupCount_ = dropCount_ = 0;
  dupDropChanged_ = hookRequested_ = false;
  // opt_ is reset before sws_flags is set below, so the default SwsFlags is the value stored.
  opt_ = TOptionState{};
  joined_ = filtersInUse_ = customHook_ = false;
  totalDuration_ = -1;
  lastErrMsg_.clear();
  droppedStreams_.clear();
  setOptionNames_.clear();
  setOptions_.clear();
  for (auto& d : privateCodecOptions_) d.Clear();
  privateFormatOptions_.Clear();
  for (int t = 0; t < kMediaTypeCount; ++t) {
    codecOptSets_[t].reset(ff::avcodec_alloc_context3(nullptr));
    if (!codecOptSets_[t]) Raise("avcodec_alloc_context failed");
    codecOptSets_[t]->codec_type = AVMediaType(t);
  }
  formatOptSet_.reset(ff::avformat_alloc_context());
  swsOptSet_.reset(ff::sws_alloc_context());
  if (!formatOptSet_ || !swsOptSet_) Raise("avformat_alloc_context failed");
  ff::av_opt_set_int(swsOptSet_.get(), "sws_flags", opt_.SwsFlags, 0);
}

// Both parts are trimmed, and an empty one is refused. The name is looked up in this order: as a
// codec option of each media type, as a format option, as a scaler option, and as a codec option
// of the type named by an a, v or s prefix. Last, it is tried as an encoder or muxer private
// option. A found option is recorded with a mask of the sets it went to, which CopySetOptions
// reads. A value a set refuses logs an error and returns false.
bool TCustomFFmpeg::SetGenericOption(const std::string& rawName, const std::string& rawValue) {
  const std::string name = Trim(rawName), value = Trim(rawValue);
  if (name.empty() || value.empty() || !codecOptSets_[0]) return false;
  const AVOption* found = nullptr;
  int ret = 0;
  unsigned sets = 0;
  // Video rate names go to the video set only; "b" sets just bit AVMEDIA_TYPE_VIDEO.
  const bool videoOnly = VideoRateOption(name);
  for (int t = 0; t < kMediaTypeCount; ++t) {
    if (videoOnly && t != AVMEDIA_TYPE_VIDEO) continue;
    // The lookup is done in set 0 with the type's flag, while the value is written to that type's
    // own set.
    const AVOption* o = ff::av_opt_find(codecOptSets_[0].get(), name.c_str(), nullptr, kTypeFlags[t], 0);
    if (!o) continue;
    found = o;
    ret = ff::av_opt_set(codecOptSets_[t].get(), name.c_str(), value.c_str(), 0);
    sets |= 1u << t;
    // The first set that refuses the value ends the loop, and the error is reported below.
    if (ret < 0) break;
  }
  void* const otherSets[] = {formatOptSet_.get(), swsOptSet_.get()};
  for (int k = 0; k < 2 && !found; ++k) {
    if ((found = ff::av_opt_find(otherSets[k], name.c_str(), nullptr, 0, 0))) {
      ret = ff::av_opt_set(otherSets[k], name.c_str(), value.c_str(), 0);
      // Bits past the media types mark the format set (kMediaTypeCount) and the scaler set
      // (kMediaTypeCount + 1).
      sets = 1u << (kMediaTypeCount + k);
    }
  }
  // Only names of two or more characters are tried; for "aX", option X is set in the audio set
  // alone.
  if (!found && name.size() > 1 && std::strchr("avs", name[0])) {
    const int type = name[0] == 'a' ? AVMEDIA_TYPE_AUDIO : name[0] == 'v' ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_SUBTITLE;
    if ((found = ff::av_opt_find(codecOptSets_[type].get(), name.c_str() + 1, nullptr, 0, 0))) {
      ret = ff::av_opt_set(codecOptSets_[type].get(), name.c_str() + 1, value.c_str(), 0);
      sets = 1u << type;
    }
  }
  if (found && ret < 0) {
    ff::av_log(nullptr, AV_LOG_ERROR, "Invalid value \"%s\" for option \"%s\"\n", value.c_str(), name.c_str());
    return false;
  }
  if (!found) return SetPrivateOption(name, value);
  setOptionNames_.push_back(found->name);
  setOptions_.push_back({found->name, value, sets});
  // A debug value in the video or format set raises the log level to debug.
  if (codecOptSets_[AVMEDIA_TYPE_VIDEO]->debug || formatOptSet_->debug) FFLogger().SetLogLevel(llDebug);
  return true;
}

// An option of any encoder is stored for each media type its flags name. An option of any muxer or
// demuxer goes to privateFormatOptions_, and false means neither knows it. When the encoder of a
// type is already named and has the option, the value is first tried on a scratch context of that
// encoder, so a bad value is refused here.
bool TCustomFFmpeg::SetPrivateOption(const std::string& name, const std::string& value) {
  const AVClass* codecClass = ff::avcodec_get_class();
  const AVOption* o = ff::av_opt_find(&codecClass, name.c_str(), nullptr, 0,
                                      AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ);
  if (o) {
    const struct {
      int Flag, Type;
      const std::string* CodecName;
    } kinds[] = {{AV_OPT_FLAG_VIDEO_PARAM, AVMEDIA_TYPE_VIDEO, &opt_.VideoCodecName},
                 {AV_OPT_FLAG_AUDIO_PARAM, AVMEDIA_TYPE_AUDIO, &opt_.AudioCodecName},
                 {AV_OPT_FLAG_SUBTITLE_PARAM, AVMEDIA_TYPE_SUBTITLE, &opt_.SubtitleCodecName}};
    for (const auto& k : kinds) {
      if (!(o->flags & k.Flag)) continue;
      // With the encoder already named, a value it refuses is refused now.
      const AVCodec* codec = k.CodecName->empty() ? nullptr : ff::avcodec_find_encoder_by_name(k.CodecName->c_str());
      if (codec && codec->priv_class &&
          ff::av_opt_find(const_cast<AVClass**>(&codec->priv_class), name.c_str(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ)) {
        TCodecContextPtr scratch(ff::avcodec_alloc_context3(codec));
        if (scratch && ff::av_opt_set(scratch.get(), name.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN) < 0) {
          ff::av_log(nullptr, AV_LOG_ERROR, "Invalid value \"%s\" for option \"%s\"\n", value.c_str(), name.c_str());
          return false;
        }
      }
      // Stored also for types whose encoder lacks the option.
      privateCodecOptions_[k.Type].Set(name.c_str(), value.c_str());
    }
    return true;
  }
  const AVClass* formatClass = ff::avformat_get_class();
  if (ff::av_opt_find(&formatClass, name.c_str(), nullptr, 0,
                      AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ)) {
    privateFormatOptions_.Set(name.c_str(), value.c_str());
    return true;
  }
  return false;
}

bool TCustomFFmpeg::SetIntOption(const std::string& name, int64_t value) {
  return SetGenericOption(name, std::to_string(value));
}

// The bit is the one SetGenericOption gave fromSet; for any other object it stays 0 and nothing is
// copied. Only options that fromSet has under flags are written, and errors from target are not
// checked.
void TCustomFFmpeg::CopySetOptions(const void* fromSet, void* target, int flags) const {
  unsigned bit = 0;
  for (int t = 0; t < kMediaTypeCount; ++t)
    if (fromSet == codecOptSets_[t].get()) bit = 1u << t;
  if (fromSet == formatOptSet_.get()) bit = 1u << kMediaTypeCount;
  // The values are given again as they were written ("+loop" adds to the
  // target's own defaults instead of replacing them), in the order set.
  for (const TSetOption& o : setOptions_) {
    if (!(o.Sets & bit)) continue;
    if (!ff::av_opt_find(const_cast<void*>(fromSet), o.Name.c_str(), nullptr, flags, 0)) continue;
    ff::av_opt_set(target, o.Name.c_str(), o.Value.c_str(), 0);
  }
}

// Each stored entry is tried on target, including its child objects, and a value it refuses is
// passed over without notice.
void TCustomFFmpeg::CopyPrivateCodecOptions(int mediaType, AVCodecContext* target) const {
  const AVDictionaryEntry* e = nullptr;
  // Options of other encoders than this one's are not for it: ignored.
  while ((e = ff::av_dict_get(privateCodecOptions_[mediaType].Get(), "", e, AV_DICT_IGNORE_SUFFIX)))
    ff::av_opt_set(target, e->key, e->value, AV_OPT_SEARCH_CHILDREN);
}

void TCustomFFmpeg::AddMetadata(const std::string& key, const std::string& value) {
  opt_.Metadata.emplace_back(key, value);
}

// --- direct setters ---

void TCustomFFmpeg::SetFormat(const std::string& format) {
  // An empty name leaves the format as it was; pgmyuv is turned into image2 with PgmyuvCompat set.
  if (format.empty()) return;
  if (format == "pgmyuv") {
    opt_.PgmyuvCompat = true;
    opt_.ForcedFormat = "image2";
    Log(llInfo, "pgmyuv format is deprecated, use image2");
    return;
  }
  opt_.ForcedFormat = format;
}

void TCustomFFmpeg::SetFrameRate(const std::string& rate) {
  if (rate.empty()) return;
  AVRational q{0, 0};
  // av_parse_video_rate takes a number, a fraction such as 30000/1001, or a rate abbreviation.
  if (ff::av_parse_video_rate(&q, rate.c_str()) < 0) Raise("Incorrect frame rate");
  opt_.FrameRate = {q.num, q.den};
}

void TCustomFFmpeg::SetFrameSize(const std::string& size) {
  if (size.empty()) return;
  int w = 0, h = 0;
  if (ff::av_parse_video_size(&w, &h, size.c_str()) < 0) Raise("Incorrect frame size");
  opt_.FrameWidth = w;
  opt_.FrameHeight = h;
}

// A "W:H" form is divided as integers, so "16:9" gives about 1.778. "4:0", text that is no number,
// and "0" all leave ratio at 0 and raise.
void TCustomFFmpeg::SetAspectRatio(const std::string& aspect) {
  if (aspect.empty()) return;
  double ratio = 0;
  const size_t colon = aspect.find(':');
  if (colon != std::string::npos) {
    const int a = std::atoi(aspect.substr(0, colon).c_str());
    const int b = std::atoi(aspect.substr(colon + 1).c_str());
    if (b > 0) ratio = double(a) / b;
  } else {
    ratio = std::strtod(aspect.c_str(), nullptr);
  }
  if (ratio == 0) Raise("Incorrect aspect ratio specification.");
  opt_.FrameAspectRatio = float(ratio);
}

// Needs the frame size set first: the crop must be smaller than the current size, and is then
// subtracted from it. With width 720, SetCropLeft(16) leaves 704, and a later SetCropRight(16)
// leaves 688; with a size of 0, any positive crop raises. Zero or negative values are ignored.
void TCustomFFmpeg::SetCrop(int& band, bool vertical, int value) {
  if (value <= 0) return;
  int& size = vertical ? opt_.FrameHeight : opt_.FrameWidth;
  if (value >= size)
    Raise(vertical ? "Vertical crop dimensions are outside the range of the original image.\n"
                     "Remember to crop first and scale second."
                   : "Horizontal crop dimensions are outside the range of the original image.\n"
                     "Remember to crop first and scale second.");
  Log(llWarning, "CropXXX is deprecated in favor of the crop avfilter");
  band = value;
  size -= value;
}

void TCustomFFmpeg::SetCropTop(int value) { SetCrop(opt_.CropTop, true, value); }
void TCustomFFmpeg::SetCropBottom(int value) { SetCrop(opt_.CropBottom, true, value); }
void TCustomFFmpeg::SetCropLeft(int value) { SetCrop(opt_.CropLeft, false, value); }
void TCustomFFmpeg::SetCropRight(int value) { SetCrop(opt_.CropRight, false, value); }

void TCustomFFmpeg::SetAudioChannels(int channels) {
  if (channels > 0) opt_.AudioChannels = channels;
}

void TCustomFFmpeg::SetAudioSampleRate(int rate) {
  if (rate > 0) opt_.AudioSampleRate = rate;
}

// Any type but video and audio is taken as subtitle. "copy" turns stream copy on and leaves the
// name empty; an empty value changes nothing.
void TCustomFFmpeg::SetCodecName(int mediaType, const std::string& value) {
  if (value.empty()) return;
  std::string& name = mediaType == AVMEDIA_TYPE_VIDEO   ? opt_.VideoCodecName
                      : mediaType == AVMEDIA_TYPE_AUDIO ? opt_.AudioCodecName
                                                        : opt_.SubtitleCodecName;
  bool& copy = mediaType == AVMEDIA_TYPE_VIDEO   ? opt_.VideoStreamCopy
               : mediaType == AVMEDIA_TYPE_AUDIO ? opt_.AudioStreamCopy
                                                 : opt_.SubtitleStreamCopy;
  name.clear();
  if (value == "copy")
    copy = true;
  else
    name = value;
}

void TCustomFFmpeg::SetAudioCodec(const std::string& name) { SetCodecName(AVMEDIA_TYPE_AUDIO, name); }
void TCustomFFmpeg::SetVideoCodec(const std::string& name) { SetCodecName(AVMEDIA_TYPE_VIDEO, name); }
void TCustomFFmpeg::SetSubtitleCodec(const std::string& name) { SetCodecName(AVMEDIA_TYPE_SUBTITLE, name); }

// The value must be exactly four characters, and MKTAG packs the first of them into the lowest
// byte.
void TCustomFFmpeg::SetFourCC(int mediaType, const std::string& value) {
  if (value.empty()) return;
  if (value.size() != 4)
    Raise(mediaType == AVMEDIA_TYPE_VIDEO   ? "video tag parameter must be 4 chars"
          : mediaType == AVMEDIA_TYPE_AUDIO ? "audio tag parameter must be 4 chars"
                                            : "subtitle tag parameter must be 4 chars");
  const uint32_t tag = MKTAG(value[0], value[1], value[2], value[3]);
  (mediaType == AVMEDIA_TYPE_VIDEO   ? opt_.VideoCodecTag
   : mediaType == AVMEDIA_TYPE_AUDIO ? opt_.AudioCodecTag
                                     : opt_.SubtitleCodecTag) = tag;
}

void TCustomFFmpeg::SetAudioTag(const std::string& tag) { SetFourCC(AVMEDIA_TYPE_AUDIO, tag); }
void TCustomFFmpeg::SetVideoTag(const std::string& tag) { SetFourCC(AVMEDIA_TYPE_VIDEO, tag); }

void TCustomFFmpeg::SetVideoFilters(const std::string& filters) {
  if (!filters.empty()) opt_.VFilters = filters;
}

// kNoTime means not given, and leaves the value as it was.
void TCustomFFmpeg::SetStartTime(int64_t us) {
  if (us != kNoTime) opt_.StartTime = us;
}

// The recording time also becomes totalDuration_, which Reset sets to -1.
void TCustomFFmpeg::SetRecordingTime(int64_t us) {
  if (us == kNoTime) return;
  opt_.RecordingTime = us;
  totalDuration_ = us;
}

void TCustomFFmpeg::SetProgramId(int id) { opt_.OptProgramId = id; }

// Negative volumes are ignored; 0 is kept.
void TCustomFFmpeg::SetVolume(int volume) {
  if (volume >= 0) opt_.AudioVolume = volume;
}

void TCustomFFmpeg::SetAudioSyncMethod(int method) { opt_.AudioSyncMethod = method; }
void TCustomFFmpeg::SetVideoSyncMethod(int method) { opt_.VideoSyncMethod = method; }

// Zero or negative seconds leave the setting unchanged; SetMuxPreload does the same.
void TCustomFFmpeg::SetMuxDelay(float seconds) {
  if (seconds > 0) opt_.MuxMaxDelay = seconds;
}

void TCustomFFmpeg::SetMuxPreload(float seconds) {
  if (seconds > 0) opt_.MuxPreload = seconds;
}

}  // namespace tavo

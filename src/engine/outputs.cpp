// Creating the outputs of a job and their streams.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "engine/ffmpeg.h"
#include "engine/stream_checks.h"
#include "engine/stream_choice.h"
#include "probe/stream_kinds.h"
#include "media/local_files.h"
#include "media/text_utils.h"
#include "media/unicode_io.h"

namespace tavo {
namespace {

AVRational AspectToSar(float aspect, int width, int height) {
  const double v = width * height == 0 ? aspect * 3.0 / 4.0 : double(aspect) * height / width;
  return ff::av_d2q(v, 255);
}

void ChoosePixelFormat(AVCodecContext* enc, const AVCodec* codec) {
  if (!codec || !codec->pix_fmts) return;
  // Standard JPEG pictures are full range: the limited-range formats the
  // encoder also lists are refused unless unofficial output is allowed.
  if (codec->id == AV_CODEC_ID_MJPEG && enc->strict_std_compliance > FF_COMPLIANCE_UNOFFICIAL) {
    const AVPixelFormat full = enc->pix_fmt == AV_PIX_FMT_YUV422P || enc->pix_fmt == AV_PIX_FMT_YUVJ422P ? AV_PIX_FMT_YUVJ422P
                               : enc->pix_fmt == AV_PIX_FMT_YUV444P || enc->pix_fmt == AV_PIX_FMT_YUVJ444P
                                   ? AV_PIX_FMT_YUVJ444P
                                   : AV_PIX_FMT_YUVJ420P;
    enc->pix_fmt = full;
    return;
  }
  // 525-line DV samples its colour 4:1:1; 4:2:0 pictures of that size are refused.
  if (codec->id == AV_CODEC_ID_DVVIDEO && enc->height == 480 && enc->pix_fmt == AV_PIX_FMT_YUV420P) {
    enc->pix_fmt = AV_PIX_FMT_YUV411P;
    return;
  }
  for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
    if (*p == enc->pix_fmt) return;
  if (codec->id == AV_CODEC_ID_MJPEG && enc->strict_std_compliance < 0 &&
      (enc->pix_fmt == AV_PIX_FMT_YUV420P || enc->pix_fmt == AV_PIX_FMT_YUV422P))
    return;
  enc->pix_fmt = codec->pix_fmts[0];
}

void ChooseSampleFormat(AVCodecContext* enc, const AVCodec* codec) {
  if (!codec || !codec->sample_fmts) return;
  for (const AVSampleFormat* p = codec->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p)
    if (*p == enc->sample_fmt) return;
  enc->sample_fmt = codec->sample_fmts[0];
}

// A layout the encoder has: the same number of channels, else the most it
// has below that (5.1 to stereo for MP3), else the fewest above.
void ChooseChannelLayout(AVCodecContext* enc, const AVCodec* codec) {
  if (!codec || !codec->ch_layouts) return;
  const int wanted = enc->ch_layout.nb_channels;
  const auto rank = [wanted](int n) { return n == wanted ? 1000 : n < wanted ? 500 + n : -n; };
  const AVChannelLayout* best = nullptr;
  for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l) {
    if (ff::av_channel_layout_compare(l, &enc->ch_layout) == 0) return;
    if (!best || rank(l->nb_channels) > rank(best->nb_channels)) best = l;
  }
  if (!best) return;
  ff::av_channel_layout_uninit(&enc->ch_layout);
  ff::av_channel_layout_copy(&enc->ch_layout, best);
}

// A copied stream keeps the parameters to copy in a codec context of its own.
void MarkStreamCopy(TOutputStream& ost) {
  ost.StreamCopy = true;
  ost.Enc.reset(ff::avcodec_alloc_context3(nullptr));
  if (!ost.Enc) Raise("avcodec_alloc_context failed");
  ost.Enc->codec_type = AVMediaType(ost.MediaType);
}

// The file an output name writes, "" when it names none (a pipe, a protocol).
std::string OutputPath(const std::string& fileName) {
  std::string path = LocalFilePath(fileName);
  if (path.rfind("file:", 0) == 0) path.erase(0, 5);
  return path == "-" ? std::string() : path;
}

// A local file that is absent or regular is written under a partial name;
// anything else (a device, a link, a pipe) is written where it is.
bool WrittenUnderPartialName(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}

}  // namespace

int TCustomFFmpeg::InputNamed(const std::string& fileName) const {
  for (size_t i = 0; i < inputs_.size(); ++i)
    if (SameFile(inputs_[i]->FileName, fileName)) return int(i);
  return -1;
}

int TCustomFFmpeg::OutputNamed(const std::string& fileName) const {
  for (size_t i = 0; i < outputs_.size(); ++i)
    if (SameFile(outputs_[i]->FileName, fileName)) return int(i);
  return -1;
}

// Which streams an output gets, and the input streams its optional ones
// (sound tracks, subtitles, a cover) come from.
struct TCustomFFmpeg::TOutputPlan {
  bool Video = false;
  bool Audio = false;
  bool Subtitle = false;
  bool SilentTrack = false;     // sound wanted, but no input has any
  bool InputSubtitles = false;  // some input has subtitles
  std::vector<TStreamPick> AudioPicks, SubtitlePicks;
  TStreamPick CoverPick, BurnPick;  // BurnPick: a picture-subtitle stream drawn on the video
  bool KeepCover = false;
};

int TCustomFFmpeg::AddOutputFile(const std::string& fileName, bool join) {
  try {
    CheckOutputAllowed(fileName);
  } catch (const TJobRefusal& refusal) {
    lastErrMsg_ = refusal.what();
    return -1;
  }
  // The disable flags describe this output only; a disabled type makes no
  // stream to clear them, and they would strip that type from later outputs.
  // So do the sound padding flags.
  struct TClearDisabled {
    TOptionState& o;
    ~TClearDisabled() {
      o.AudioDisable = o.VideoDisable = o.SubtitleDisable = false;
      o.AudioPad = o.SilentAudio = o.KeepCover = false;
      o.AudioSources.clear();
      o.SubtitleSources.clear();
      o.BurnSubtitle.clear();
    }
  } clearDisabled{opt_};
  filtersInUse_ = !opt_.VFilters.empty();
  // A claim given for this output goes with it, whatever becomes of it.
  std::shared_ptr<TPartialOutput> claim = std::move(nextClaim_);
  nextClaim_.reset();
  const size_t slotsBefore = outputs_.size();
  try {
    CreateOutputFile(fileName, join, claim);
  } catch (const TJobRefusal& refusal) {
    outputs_.resize(slotsBefore);
    lastErrMsg_ = refusal.what();
    return -1;
  }
  return int(outputs_.size());
}

void TCustomFFmpeg::CheckOutputAllowed(const std::string& fileName) const {
  if (joined_) Refuse("Cannot join more than one output file.");
  if (outputs_.size() >= size_t(kMaxFiles)) Refuse("Too many output files");
  // A source is never overwritten, however the two names spell it.
  if (const int input = InputNamed(fileName); input >= 0) Refuse(SameAsInputMessage(fileName, input));
}

void TCustomFFmpeg::CreateOutputFile(const std::string& fileName, bool join, std::shared_ptr<TPartialOutput>& claim) {
  const size_t slot = outputs_.size();
  auto output = std::make_shared<TOutputFile>();
  output->FileName = fileName;
  std::string url;
  try {
    url = FileNameToURL(fileName);
  } catch (const std::length_error&) {
    Refuse(tavo::ErrorText(fileName, AVERROR(ENAMETOOLONG)));
  }
  const AVOutputFormat* ofmt = ChooseOutputFormat(fileName);
  AVFormatContext* oc = nullptr;
  if (ff::avformat_alloc_output_context2(&oc, ofmt, nullptr, url.c_str()) < 0 || !oc)
    Raise("avformat_alloc_context failed");
  output->Ctx.reset(oc);

  TOutputPlan plan = PlanOutputStreams(*output, ofmt, join);
  PickOptionalStreams(*output, join, plan);
  CreateOutputStreams(*output, plan, int(slot));
  SetOutputMetadata(oc);

  outputs_.push_back(output);
  if (customHook_) hookRequested_ = true;

  OpenOutputTarget(*output, url, claim);
  SetMuxerOptions(*output);
  opt_.StreamIdMap.fill(0);

  if (join && inputs_.size() > 1) {
    joined_ = true;
    int64_t sum = 0;
    for (const auto& in : inputs_)
      if (in->Ctx->duration != AV_NOPTS_VALUE) sum += in->Ctx->duration;
    totalDuration_ = sum == 0 ? -1 : sum;
    for (size_t i = 1; i < inputs_.size(); ++i) outputs_.push_back(output);
  }
}

// The muxer: the one forced with -f (consumed by this output whether or not
// it is created), else the one the name's extension calls for.
const AVOutputFormat* TCustomFFmpeg::ChooseOutputFormat(const std::string& fileName) {
  if (!opt_.ForcedFormat.empty()) {
    const std::string forcedFormat = std::move(opt_.ForcedFormat);
    opt_.ForcedFormat.clear();
    const AVOutputFormat* ofmt = ff::av_guess_format(forcedFormat.c_str(), nullptr, nullptr);
    if (!ofmt) Refuse(Format("Requested output format '%s' is not a suitable output format", forcedFormat.c_str()));
    return ofmt;
  }
  const AVOutputFormat* ofmt = ff::av_guess_format(nullptr, fileName.c_str(), nullptr);
  if (!ofmt) Refuse(Format("Unable to find a suitable output format for '%s'", fileName.c_str()));
  return ofmt;
}

// Which streams this output gets: the kinds its muxer or the options call
// for, of those the inputs have.
TCustomFFmpeg::TOutputPlan TCustomFFmpeg::PlanOutputStreams(TOutputFile& output, const AVOutputFormat* ofmt,
                                                            bool join) {
  TOutputPlan plan;
  plan.Video = opt_.VideoStreamCopy || ofmt->video_codec != AV_CODEC_ID_NONE || !opt_.VideoCodecName.empty();
  plan.Audio = opt_.AudioStreamCopy || ofmt->audio_codec != AV_CODEC_ID_NONE || !opt_.AudioCodecName.empty();
  plan.Subtitle =
      opt_.SubtitleStreamCopy || ofmt->subtitle_codec != AV_CODEC_ID_NONE || !opt_.SubtitleCodecName.empty();
  if (!inputs_.empty()) {
    bool hasVideo = false, hasAudio = false, hasSubtitle = false;
    std::string soundProblem;  // why the sound there is cannot be converted
    const size_t searched = join ? 1 : inputs_.size();
    for (size_t i = 0; i < searched; ++i) {
      const AVFormatContext* ic = inputs_[i]->Ctx.get();
      for (unsigned s = 0; s < ic->nb_streams; ++s) {
        const int type = ic->streams[s]->codecpar->codec_type;
        if (type < AVMEDIA_TYPE_UNKNOWN || type >= AVMEDIA_TYPE_NB)
          Refuse("check_audio_video_sub_inputs fail: invalid codec_type of input file");
        hasVideo |= type == AVMEDIA_TYPE_VIDEO && !IsCoverPicture(ic->streams[s]);
        hasSubtitle |= type == AVMEDIA_TYPE_SUBTITLE;
        if (type != AVMEDIA_TYPE_AUDIO) continue;
        const std::string problem =
            opt_.AudioStreamCopy ? std::string() : StreamProblem(*ic->streams[s], inputs_[i]->Streams[s].DecoderChoice);
        if (problem.empty())
          hasAudio = true;
        else if (soundProblem.empty())
          soundProblem = Format("Input stream #%d.%u (Audio) %s", int(i), s, problem.c_str());
      }
    }
    // Sound that cannot be decoded is left out of a file with a picture (as
    // if there were none); without a picture it is all there is, and its
    // conversion fails with the reason.
    const bool picture = plan.Video && hasVideo && !opt_.VideoDisable;
    if (!hasAudio && !soundProblem.empty()) {
      if (picture && plan.Audio && !opt_.AudioDisable)
        Warn(soundProblem + ": the output has no sound from it");
      else
        hasAudio = true;
    }
    plan.Video &= hasVideo;
    plan.SilentTrack = plan.Audio && !hasAudio;
    plan.Audio &= hasAudio;
    plan.Subtitle &= hasSubtitle;
    plan.InputSubtitles = hasSubtitle;
  }
  if (opt_.AudioDisable) plan.Audio = false;
  if (opt_.VideoDisable) plan.Video = false;
  plan.SilentTrack =
      plan.SilentTrack && opt_.SilentAudio && !opt_.AudioDisable && !opt_.AudioStreamCopy && plan.Video;
  output.PadAudio = opt_.AudioPad;
  return plan;
}

// Optional streams never fail an output: subtitles it cannot hold are
// dropped (said in the log), a cover goes where the container keeps one.
void TCustomFFmpeg::PickOptionalStreams(const TOutputFile& output, bool join, TOutputPlan& plan) {
  try {
    if (plan.Audio && opt_.StreamMaps.empty()) plan.AudioPicks = ListedStreams(opt_.AudioSources, AVMEDIA_TYPE_AUDIO);
    const bool listedSubtitles = !opt_.SubtitleSources.empty();
    if ((plan.Subtitle || listedSubtitles || plan.InputSubtitles) && !opt_.SubtitleDisable && opt_.StreamMaps.empty()) {
      plan.SubtitlePicks = PickSubtitles(output, join, plan.Subtitle);
      plan.Subtitle = !plan.SubtitlePicks.empty();
    }
    plan.KeepCover = opt_.KeepCover && !plan.Video && opt_.StreamMaps.empty() && PickCover(output, join, plan.CoverPick);
    if (!opt_.BurnSubtitle.empty()) plan.BurnPick = PickBurnedSubtitle(plan.Video && !opt_.VideoStreamCopy, join);
  } catch (const FFmpegException& e) {
    Refuse(e.what());
  }
}

// Creates a stream of each kind planned with the codec settings given for
// the output, for each input stream picked (or once, the usual way); then
// the cover, and the silent track's mark.
void TCustomFFmpeg::CreateOutputStreams(TOutputFile& output, const TOutputPlan& plan, int slot) {
  const auto create = [&](void (TCustomFFmpeg::*make)(TOutputFile&), const std::vector<TStreamPick>& picks) {
    const TOptionState kept = opt_;
    for (size_t i = 0; i < std::max<size_t>(1, picks.size()); ++i) {
      if (i > 0) {  // each stream clears the settings it used
        opt_.AudioCodecName = kept.AudioCodecName;
        opt_.AudioStreamCopy = kept.AudioStreamCopy;
        opt_.SubtitleCodecName = kept.SubtitleCodecName;
        opt_.SubtitleStreamCopy = kept.SubtitleStreamCopy;
        opt_.AudioBitstreamFilters = kept.AudioBitstreamFilters;
        opt_.SubtitleBitstreamFilters = kept.SubtitleBitstreamFilters;
      }
      (this->*make)(output);
      if (i < picks.size()) picks[i].ApplyTo(output.Streams.back());
    }
  };
  const struct {
    bool Use;
    void (TCustomFFmpeg::*Create)(TOutputFile&);
    const std::vector<TStreamPick>* Picks;
    const char* Failure;
  } kinds[] = {{plan.Video, &TCustomFFmpeg::NewVideoStream, nullptr, "new_video_stream fail: %s"},
               {plan.Audio || plan.SilentTrack, &TCustomFFmpeg::NewAudioStream, &plan.AudioPicks,
                "new_audio_stream fail: %s"},
               {plan.Subtitle && !opt_.SubtitleDisable, &TCustomFFmpeg::NewSubtitleStream, &plan.SubtitlePicks,
                "new_subtitle_stream fail: %s"}};
  for (const auto& k : kinds) {
    if (!k.Use) continue;
    try {
      create(k.Create, k.Picks ? *k.Picks : std::vector<TStreamPick>{});
    } catch (const FFmpegException& e) {
      Refuse(Format(k.Failure, e.what()));
    }
  }
  for (TOutputStream& st : output.Streams)
    if (st.MediaType == AVMEDIA_TYPE_VIDEO) {
      st.BurnFile = plan.BurnPick.File;
      st.BurnStream = plan.BurnPick.Stream;
    }
  if (plan.KeepCover) {
    opt_.VideoStreamCopy = true;
    try {
      NewVideoStream(output);
    } catch (const FFmpegException& e) {
      Refuse(Format("new_video_stream fail: %s", e.what()));
    }
    output.Streams.back().Cover = true;
    plan.CoverPick.ApplyTo(output.Streams.back());
  }
  if (plan.SilentTrack) {
    for (TOutputStream& st : output.Streams) st.Silent = st.MediaType == AVMEDIA_TYPE_AUDIO;
    Log(llInfo, Format("Output #%d has a silent sound track added: its inputs have no sound", slot));
  }
}

// -timestamp and -metadata; consumed by this output.
void TCustomFFmpeg::SetOutputMetadata(AVFormatContext* oc) {
  if (opt_.RecTimestamp != 0) {
    const time_t t = time_t(opt_.RecTimestamp);
    struct tm utc {};
    gmtime_r(&t, &utc);
    char iso[32];
    std::strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
    ff::av_dict_set(&oc->metadata, "creation_time", iso, 0);
  }
  // From the last pair to the first, so the first of two equal keys wins.
  for (auto it = opt_.Metadata.rbegin(); it != opt_.Metadata.rend(); ++it)
    ff::av_dict_set(&oc->metadata, it->first.c_str(), it->second.c_str(), 0);
  opt_.Metadata.clear();
}

// The file the muxer writes: a local file under its partial name (claimed
// here unless a claim was given), anything else in place.
void TCustomFFmpeg::OpenOutputTarget(TOutputFile& output, const std::string& url,
                                     std::shared_ptr<TPartialOutput>& claim) {
  AVFormatContext* oc = output.Ctx.get();
  const AVOutputFormat* ofmt = oc->oformat;
  const std::string& fileName = output.FileName;
  if ((ofmt->flags & AVFMT_NEEDNUMBER) && !ff::av_filename_number_test(fileName.c_str()))
    Refuse(tavo::ErrorText(fileName, AVERROR(EDOM)));
  if (ofmt->flags & AVFMT_NOFILE) return;
  if (const std::string path = OutputPath(fileName); !claim && WrittenUnderPartialName(path)) {
    std::string error;
    claim = TPartialOutput::ClaimReplacing(path, error);
    if (!claim) Refuse(error);
  }
  int ret;
  if (claim) {
    output.Partial = claim;
    // Muxers that read their file back (faststart) open it by this name.
    std::string partialUrl;
    try {
      partialUrl = FileNameToURL(claim->PartialName());
    } catch (const std::length_error&) {
      Refuse(tavo::ErrorText(claim->PartialName(), AVERROR(ENAMETOOLONG)));
    }
    ff::av_freep(&oc->url);
    oc->url = ff::av_strdup(partialUrl.c_str());
    if (!oc->url) Raise("Not enough memory");
    ret = OpenIOOnDescriptor(&oc->pb, claim->Descriptor());
  } else {
    ret = OpenIO(&oc->pb, url, AVIO_FLAG_WRITE);
  }
  if (ret < 0) Refuse(tavo::ErrorText(fileName, ret));
}

// Muxer-private settings: the preload of the MPEG muxers, the loop count of
// animated formats, and whatever options were set for some muxer.
void TCustomFFmpeg::SetMuxerOptions(TOutputFile& output) {
  AVFormatContext* oc = output.Ctx.get();
  const AVOutputFormat* ofmt = oc->oformat;
  oc->max_delay = int(opt_.MuxMaxDelay * AV_TIME_BASE);
  CopySetOptions(formatOptSet_.get(), oc, AV_OPT_FLAG_ENCODING_PARAM);
  TDictionary& muxerOptions = output.MuxerOptions;
  const AVDictionaryEntry* e = nullptr;
  while ((e = ff::av_dict_get(privateFormatOptions_.Get(), "", e, AV_DICT_IGNORE_SUFFIX)))
    muxerOptions.Set(e->key, e->value);
  if (ofmt->priv_class) {
    const AVClass* const* cls = &ofmt->priv_class;
    if (ff::av_opt_find(const_cast<const AVClass**>(cls), "preload", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ))
      muxerOptions.Set("preload", std::to_string(int64_t(opt_.MuxPreload * AV_TIME_BASE)).c_str());
    if (opt_.LoopOutput >= 0 &&
        ff::av_opt_find(const_cast<const AVClass**>(cls), "loop", nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ))
      muxerOptions.Set("loop", std::to_string(opt_.LoopOutput).c_str());
  }
}

TOutputStream& TCustomFFmpeg::NewStream(TOutputFile& output, int mediaType, std::vector<std::string>& pendingFilters,
                                        uint32_t tag) {
  AVFormatContext* oc = output.Ctx.get();
  if (oc->nb_streams >= unsigned(kMaxStreams)) Raise("Could not alloc stream");
  const int id = opt_.StreamIdMap[oc->nb_streams];
  AVStream* st = ff::avformat_new_stream(oc, nullptr);
  if (!st) Raise("Could not alloc stream");
  st->id = id;
  TOutputStream ost;
  ost.St = st;
  ost.MediaType = mediaType;
  ost.BitstreamFilters = std::move(pendingFilters);
  pendingFilters.clear();
  st->codecpar->codec_type = AVMediaType(mediaType);
  st->codecpar->codec_tag = tag;
  output.Streams.push_back(std::move(ost));
  return output.Streams.back();
}

// Finds the encoder by name or by the container's choice and makes the
// stream's encoder context with the options set for this kind of stream.
void TCustomFFmpeg::ChooseEncoder(TOutputFile& output, TOutputStream& ost, const std::string& codecName, int mediaType) {
  const AVCodec* codec = nullptr;
  if (!codecName.empty()) {
    AVCodecID id;
    if (!FindCodec(codecName, mediaType, true, codecOptSets_[mediaType]->strict_std_compliance, id))
      Raise(lastErrMsg_);
    codec = ff::avcodec_find_encoder_by_name(codecName.c_str());
    ost.EncoderByName = true;
  } else {
    const AVCodecID id = ff::av_guess_codec(output.Ctx->oformat, nullptr, output.FileName.c_str(), nullptr,
                                           AVMediaType(mediaType));
    codec = ff::avcodec_find_encoder(id);
    ost.St->codecpar->codec_id = id;  // named in the error when this build has no encoder for it
  }
  ost.Encoder = codec;
  ost.Enc.reset(ff::avcodec_alloc_context3(codec));
  if (!ost.Enc) Raise("avcodec_alloc_context failed");
  ost.Enc->codec_type = AVMediaType(mediaType);
  if (codec) ost.St->codecpar->codec_id = codec->id;
  const int typeFlag = mediaType == AVMEDIA_TYPE_VIDEO   ? AV_OPT_FLAG_VIDEO_PARAM
                       : mediaType == AVMEDIA_TYPE_AUDIO ? AV_OPT_FLAG_AUDIO_PARAM
                                                         : AV_OPT_FLAG_SUBTITLE_PARAM;
  CopySetOptions(codecOptSets_[mediaType].get(), ost.Enc.get(), typeFlag | AV_OPT_FLAG_ENCODING_PARAM);
  CopyPrivateCodecOptions(mediaType, ost.Enc.get());
}

void TCustomFFmpeg::NewVideoStream(TOutputFile& output) {
  struct TClear {
    TOptionState& o;
    ~TClear() {
      o.VideoDisable = false;
      o.VideoCodecName.clear();
      o.VideoStreamCopy = false;
      o.FramePixFmt = -1;
      o.VideoLanguage.clear();
    }
  } clear{opt_};
  TOutputStream& ost = NewStream(output, AVMEDIA_TYPE_VIDEO, opt_.VideoBitstreamFilters, opt_.VideoCodecTag);
  AVStream* st = ost.St;
  const bool globalHeader =
      (opt_.VideoGlobalHeader & 1) || (opt_.VideoGlobalHeader == 0 && (output.Ctx->oformat->flags & AVFMT_GLOBALHEADER));

  if (opt_.VideoStreamCopy) {
    MarkStreamCopy(ost);
    ost.CopyAspect = opt_.FrameAspectRatio;
    st->sample_aspect_ratio = ost.Enc->sample_aspect_ratio =
        AspectToSar(opt_.FrameAspectRatio, opt_.FrameWidth, opt_.FrameHeight);
  } else {
    ChooseEncoder(output, ost, opt_.VideoCodecName, AVMEDIA_TYPE_VIDEO);
    AVCodecContext* enc = ost.Enc.get();
    const AVCodec* codec = ost.Encoder;
    AVRational rate = opt_.FrameRate.Num > 0 && opt_.FrameRate.Den > 0 ? AVRational{opt_.FrameRate.Num, opt_.FrameRate.Den}
                                                                       : AVRational{25, 1};
    if (codec && codec->supported_framerates && !opt_.ForceFps)
      rate = codec->supported_framerates[ff::av_find_nearest_q_idx(rate, codec->supported_framerates)];
    // The time base is the rate's inverse; MPEG-4 part 2 writes it in 16 bits
    // (a container's 90000/3749 becomes the nearest rate that fits, as the
    // ffmpeg CLI does).
    if (codec && codec->id == AV_CODEC_ID_MPEG4) ff::av_reduce(&rate.num, &rate.den, rate.num, rate.den, 65535);
    ost.FrameRate = rate;
    enc->framerate = rate;
    enc->time_base = {rate.den, rate.num};
    st->time_base = enc->time_base;
    enc->width = opt_.FrameWidth;
    enc->height = opt_.FrameHeight;
    st->sample_aspect_ratio = enc->sample_aspect_ratio =
        AspectToSar(opt_.FrameAspectRatio, opt_.FrameWidth, opt_.FrameHeight);
    enc->pix_fmt = AVPixelFormat(opt_.FramePixFmt);
    ChoosePixelFormat(enc, codec);
    if (opt_.IntraOnly) enc->gop_size = 0;
    if (opt_.VideoQScale != 0 || opt_.SameQuality) {
      enc->flags |= AV_CODEC_FLAG_QSCALE;
      enc->global_quality = int(FF_QP2LAMBDA * opt_.VideoQScale);
    }
    const struct {
      const std::vector<uint16_t>* From;
      uint16_t** To;
    } matrices[] = {{&opt_.IntraMatrix, &enc->intra_matrix}, {&opt_.InterMatrix, &enc->inter_matrix}};
    for (const auto& m : matrices) {
      if (m.From->empty()) continue;
      // Owned by the codec context from here on.
      *m.To = static_cast<uint16_t*>(ff::av_malloc(64 * sizeof(uint16_t)));
      if (!*m.To) Raise("Not enough memory");
      std::memcpy(*m.To, m.From->data(), 64 * sizeof(uint16_t));
    }
    if (!opt_.RcOverride.empty()) {
      std::vector<RcOverride> entries;
      const char* p = opt_.RcOverride.c_str();
      while (*p) {
        int start, end, q, consumed = 0;
        if (std::sscanf(p, "%d,%d,%d%n", &start, &end, &q, &consumed) != 3) Raise("error parsing rc_override");
        RcOverride o{};
        o.start_frame = start;
        o.end_frame = end;
        if (q > 0) {
          o.qscale = q;
          o.quality_factor = 1.0f;
        } else {
          o.qscale = 0;
          o.quality_factor = -q / 100.0f;
        }
        entries.push_back(o);
        p += consumed;
        if (*p == '/')
          ++p;
        else if (*p)
          Raise("error parsing rc_override");
      }
      enc->rc_override = static_cast<RcOverride*>(ff::av_malloc(entries.size() * sizeof(RcOverride)));
      if (!enc->rc_override) Raise("Not enough memory");
      std::memcpy(enc->rc_override, entries.data(), entries.size() * sizeof(RcOverride));
      enc->rc_override_count = int(entries.size());
    }
    if (enc->rc_initial_buffer_occupancy == 0) enc->rc_initial_buffer_occupancy = enc->rc_buffer_size * 3 / 4;
    enc->intra_dc_precision = opt_.IntraDcPrecision - 8;
    if (opt_.DoPSNR) enc->flags |= AV_CODEC_FLAG_PSNR;
    if (opt_.DoPass == 1) enc->flags |= AV_CODEC_FLAG_PASS1;
    if (opt_.DoPass == 2) enc->flags |= AV_CODEC_FLAG_PASS2;
  }
  if (globalHeader) {
    ost.Enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    codecOptSets_[AVMEDIA_TYPE_VIDEO]->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  ost.Enc->thread_count = opt_.ThreadCount;
  if (!opt_.VideoLanguage.empty()) ff::av_dict_set(&st->metadata, "language", opt_.VideoLanguage.c_str(), 0);
}

void TCustomFFmpeg::NewAudioStream(TOutputFile& output) {
  struct TClear {
    TOptionState& o;
    ~TClear() {
      o.AudioDisable = false;
      o.AudioCodecName.clear();
      o.AudioStreamCopy = false;
      o.AudioLanguage.clear();
    }
  } clear{opt_};
  TOutputStream& ost = NewStream(output, AVMEDIA_TYPE_AUDIO, opt_.AudioBitstreamFilters, opt_.AudioCodecTag);
  AVStream* st = ost.St;
  if (opt_.AudioStreamCopy) {
    MarkStreamCopy(ost);
    ost.Enc->sample_rate = opt_.AudioSampleRate;
    ff::av_channel_layout_default(&ost.Enc->ch_layout, opt_.AudioChannels);
  } else {
    ChooseEncoder(output, ost, opt_.AudioCodecName, AVMEDIA_TYPE_AUDIO);
    AVCodecContext* enc = ost.Enc.get();
    if (opt_.AudioQScale > -99999) {
      enc->flags |= AV_CODEC_FLAG_QSCALE;
      enc->global_quality = int(FF_QP2LAMBDA * opt_.AudioQScale);
    }
    ff::av_channel_layout_uninit(&enc->ch_layout);
    if (opt_.ChannelLayout && __builtin_popcountll(opt_.ChannelLayout) == opt_.AudioChannels)
      ff::av_channel_layout_from_mask(&enc->ch_layout, opt_.ChannelLayout);
    else
      ff::av_channel_layout_default(&enc->ch_layout, opt_.AudioChannels);
    enc->sample_fmt = AVSampleFormat(opt_.AudioSampleFmt);
    enc->sample_rate = opt_.AudioSampleRate;
    ChooseSampleFormat(enc, ost.Encoder);
    ChooseChannelLayout(enc, ost.Encoder);
    if (ost.Encoder && ost.Encoder->supported_samplerates) {
      int best = ost.Encoder->supported_samplerates[0];
      for (const int* r = ost.Encoder->supported_samplerates; *r; ++r)
        if (std::abs(*r - enc->sample_rate) < std::abs(best - enc->sample_rate)) best = *r;
      if (best != enc->sample_rate)
        Log(llWarning, Format("Requested sampling rate unsupported using closest supported (%d)", best));
      enc->sample_rate = best;
    }
  }
  ost.Enc->time_base = {1, ost.Enc->sample_rate > 0 ? ost.Enc->sample_rate : 1};
  st->time_base = ost.Enc->time_base;
  if (output.Ctx->oformat->flags & AVFMT_GLOBALHEADER) {
    ost.Enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    codecOptSets_[AVMEDIA_TYPE_AUDIO]->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  ost.Enc->thread_count = opt_.ThreadCount;
  if (!opt_.AudioLanguage.empty()) ff::av_dict_set(&st->metadata, "language", opt_.AudioLanguage.c_str(), 0);
}

void TCustomFFmpeg::NewSubtitleStream(TOutputFile& output) {
  struct TClear {
    TOptionState& o;
    ~TClear() {
      o.SubtitleDisable = false;
      o.SubtitleCodecName.clear();
      o.SubtitleStreamCopy = false;
      o.SubtitleLanguage.clear();
    }
  } clear{opt_};
  TOutputStream& ost = NewStream(output, AVMEDIA_TYPE_SUBTITLE, opt_.SubtitleBitstreamFilters, opt_.SubtitleCodecTag);
  if (opt_.SubtitleStreamCopy) {
    MarkStreamCopy(ost);
  } else {
    ChooseEncoder(output, ost, opt_.SubtitleCodecName, AVMEDIA_TYPE_SUBTITLE);
  }
  if (!opt_.SubtitleLanguage.empty())
    ff::av_dict_set(&ost.St->metadata, "language", opt_.SubtitleLanguage.c_str(), 0);
}

}  // namespace tavo

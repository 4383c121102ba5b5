// Opening the inputs of a job.
#include <mutex>
#include <utility>

#include "engine/ffmpeg.h"
#include "probe/stream_kinds.h"
#include "media/loader.h"
#include "media/text_utils.h"
#include "media/unicode_io.h"
#include "probe/video_description.h"

namespace tavo {

// Resolves a codec name to its id. The job is refused for a name the library doesn't know, for a
// codec of another media type, or for an experimental codec while strictness is above
// FF_COMPLIANCE_EXPERIMENTAL. An empty name returns AV_CODEC_ID_NONE without any lookup.
AVCodecID TCustomFFmpeg::CodecByName(const std::string& name, int mediaType, bool encoder, int strictness) const {
  if (name.empty()) return AV_CODEC_ID_NONE;
  const char* kind = encoder ? "encoder" : "decoder";
  const AVCodec* codec =
      encoder ? ff::avcodec_find_encoder_by_name(name.c_str()) : ff::avcodec_find_decoder_by_name(name.c_str());
  if (!codec) Refuse(Format("Unknown %s '%s'", kind, name.c_str()));
  if (codec->type != mediaType) Refuse(Format("Invalid %s type '%s'", kind, name.c_str()));
  if ((codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) && strictness > FF_COMPLIANCE_EXPERIMENTAL) {
    std::string text = Format(
        "%s '%s' is experimental and might produce bad results.\r\nAdd '-strict experimental' if you want to use it.",
        kind, codec->name);
    // A lookup by id may find a different codec for the same format; when that one is not
    // experimental, its name is offered in the message.
    const AVCodec* other = encoder ? ff::avcodec_find_encoder(codec->id) : ff::avcodec_find_decoder(codec->id);
    if (other && !(other->capabilities & AV_CODEC_CAP_EXPERIMENTAL))
      text += Format("\r\nOr use the non experimental %s '%s'.", kind, other->name);
    Refuse(text);
  }
  return codec->id;
}

// id is reset first, so after a refusal it is AV_CODEC_ID_NONE and the reason is kept in
// lastErrMsg_. Exceptions other than TJobRefusal still propagate.
bool TCustomFFmpeg::FindCodec(const std::string& name, int mediaType, bool encoder, int strictness, AVCodecID& id) {
  id = AV_CODEC_ID_NONE;
  try {
    id = CodecByName(name, mediaType, encoder, strictness);
    return true;
  } catch (const TJobRefusal& refusal) {
    lastErrMsg_ = refusal.what();
    return false;
  }
}

bool TCustomFFmpeg::AddInputFile(const std::string& fileName) {
  // Whatever happens, these belong to this input only.
  struct TClearNames {
    TOptionState& o;
    ~TClearNames() {
      o.VideoChannel = 0;
      o.VideoCodecName.clear();
      o.AudioCodecName.clear();
      o.SubtitleCodecName.clear();
    }
  } clearNames{opt_};
  // Only refusals become a false result. Other exceptions propagate, after the names have been
  // cleared.
  try {
    OpenInputFile(fileName);
    return true;
  } catch (const TJobRefusal& refusal) {
    lastErrMsg_ = refusal.what();
    return false;
  }
}

void TCustomFFmpeg::OpenInputFile(const std::string& fileName) {
  // It is taken before any check, so a refused input still uses up the forced format.
  const AVInputFormat* fmt = TakeForcedInputFormat();
  if (inputs_.size() >= size_t(kMaxFiles)) Refuse("Too many input files");
  // An output already created over it would be read while it is written.
  if (const int output = OutputNamed(fileName); output >= 0)
    Refuse(SameAsInputMessage(outputs_[size_t(output)]->FileName, int(inputs_.size())));

  // The context gets the set options and the forced decoders before it is opened, so the demuxer
  // has them while it probes.
  TInputContextPtr ic = NewInputContext();
  TDictionary params = InputParameters();
  CopySetOptions(formatOptSet_.get(), ic.get(), AV_OPT_FLAG_DECODING_PARAM);
  ForceInputDecoders(ic.get());

  std::string url;
  try {
    url = FileNameToURL(fileName);
  } catch (const std::length_error&) {
    Refuse(tavo::ErrorText(fileName, AVERROR(ENAMETOOLONG)));
  }
  // The pointer is released into OpenInput and held by ic again only after that call succeeds.
  AVFormatContext* opened = ic.release();
  const int ret = OpenInput(&opened, url, fmt, params.Ptr());
  if (ret < 0) Refuse(tavo::ErrorText(fileName, ret));
  ic.reset(opened);

  // Order: program choice, stream probing, stream description, then the seek and the dump.
  KeepChosenProgram(ic.get());
  FindStreamParameters(ic.get(), fileName);

  auto input = std::make_unique<TInputFile>();
  input->FileName = fileName;
  // TsScale is indexed by this input's position, which is inputs_.size() until the push_back at
  // the end.
  input->TsScale = opt_.TsScale[inputs_.size()];
  input->Loop = opt_.LoopInput;
  DescribeInputStreams(ic.get(), *input);
  SeekInputToStart(ic.get(), *input, fileName);
  if (opt_.Verbose >= 0) ff::av_dump_format(ic.get(), int(inputs_.size()), url.c_str(), 0);
  // The input joins inputs_ only once every step above has succeeded; a refusal earlier frees the
  // context through ic's deleter.
  input->Ctx = std::move(ic);
  inputs_.push_back(std::move(input));
}

// Consumed by this input whether or not it opens.
const AVInputFormat* TCustomFFmpeg::TakeForcedInputFormat() {
  if (opt_.ForcedFormat.empty()) return nullptr;
  // A moved-from string is left valid but unspecified, so it is cleared explicitly.
  const std::string forcedFormat = std::move(opt_.ForcedFormat);
  opt_.ForcedFormat.clear();
  const AVInputFormat* fmt = ff::av_find_input_format(forcedFormat.c_str());
  if (!fmt) Raise(Format("Unknown input format: \"%s\"", forcedFormat.c_str()));
  return fmt;
}

TInputContextPtr TCustomFFmpeg::NewInputContext() {
  TInputContextPtr ic(ff::avformat_alloc_context());
  if (!ic) Raise("avformat_alloc_context failed");
  // A source that stalls (a pipe, a network) gives up once the job is stopped.
  ic->interrupt_callback = {&TCustomFFmpeg::StopAsked, this};
  return ic;
}

// What a raw or capture input cannot tell by itself; demuxers that have no
// use for a value leave it alone.
TDictionary TCustomFFmpeg::InputParameters() const {
  TDictionary params;
  // Only values the user set (positive numbers or non-empty texts) are passed on.
  if (opt_.AudioSampleRate > 0) params.Set("sample_rate", std::to_string(opt_.AudioSampleRate).c_str());
  if (opt_.AudioChannels > 0) params.Set("channels", std::to_string(opt_.AudioChannels).c_str());
  if (opt_.FrameRate.Num > 0 && opt_.FrameRate.Den > 0)
    params.Set("framerate", Format("%d/%d", opt_.FrameRate.Num, opt_.FrameRate.Den).c_str());
  if (opt_.FrameWidth > 0 && opt_.FrameHeight > 0)
    params.Set("video_size", Format("%dx%d", opt_.FrameWidth, opt_.FrameHeight).c_str());
  if (opt_.FramePixFmt >= 0) params.Set("pixel_format", ff::av_get_pix_fmt_name(AVPixelFormat(opt_.FramePixFmt)));
  if (opt_.VideoChannel) params.Set("channel", std::to_string(opt_.VideoChannel).c_str());
  if (!opt_.VideoStandard.empty()) params.Set("standard", opt_.VideoStandard.c_str());
  // An empty key with AV_DICT_IGNORE_SUFFIX makes av_dict_get walk every entry; the private format
  // options come last, so they override the same keys set above.
  const AVDictionaryEntry* e = nullptr;
  while ((e = ff::av_dict_get(privateFormatOptions_.Get(), "", e, AV_DICT_IGNORE_SUFFIX)))
    params.Set(e->key, e->value);
  return params;
}

// The decoders named with -vcodec, -acodec and -scodec before the input.
void TCustomFFmpeg::ForceInputDecoders(AVFormatContext* ic) const {
  const struct {
    const std::string* Name;
    int Type;
  } forced[] = {{&opt_.VideoCodecName, AVMEDIA_TYPE_VIDEO},
                {&opt_.AudioCodecName, AVMEDIA_TYPE_AUDIO},
                {&opt_.SubtitleCodecName, AVMEDIA_TYPE_SUBTITLE}};
  // A bad name is refused here, before the file is opened. The strictness comes from the option
  // set of that name's media type.
  AVCodecID ids[3];
  for (int i = 0; i < 3; ++i)
    ids[i] = CodecByName(*forced[i].Name, forced[i].Type, false, codecOptSets_[forced[i].Type]->strict_std_compliance);
  ic->video_codec_id = ids[0];
  ic->audio_codec_id = ids[1];
  ic->subtitle_codec_id = ids[2];
  // The decoder is looked up again by name, because an id fixes only the format and not which
  // decoder handles it.
  if (ids[0] != AV_CODEC_ID_NONE) ic->video_codec = ff::avcodec_find_decoder_by_name(opt_.VideoCodecName.c_str());
  if (ids[1] != AV_CODEC_ID_NONE) ic->audio_codec = ff::avcodec_find_decoder_by_name(opt_.AudioCodecName.c_str());
  if (ids[2] != AV_CODEC_ID_NONE)
    ic->subtitle_codec = ff::avcodec_find_decoder_by_name(opt_.SubtitleCodecName.c_str());
  ic->flags |= AVFMT_FLAG_NONBLOCK;
  // The PGMYUV compatibility switch overrides any forced video decoder id.
  if (opt_.PgmyuvCompat) ic->video_codec_id = AV_CODEC_ID_PGMYUV;
}

// With -programid only that program's streams are read.
void TCustomFFmpeg::KeepChosenProgram(AVFormatContext* ic) {
  if (!opt_.OptProgramId) return;
  bool matched = false;
  // Every stream is discarded first; only the streams listed by the matching program are read
  // again.
  for (unsigned i = 0; i < ic->nb_streams; ++i) ic->streams[i]->discard = AVDISCARD_ALL;
  for (unsigned p = 0; p < ic->nb_programs; ++p) {
    AVProgram* prog = ic->programs[p];
    if (prog->id == opt_.OptProgramId) {
      matched = true;
      prog->discard = AVDISCARD_DEFAULT;
      for (unsigned k = 0; k < prog->nb_stream_indexes; ++k)
        ic->streams[prog->stream_index[k]]->discard = AVDISCARD_DEFAULT;
    } else {
      prog->discard = AVDISCARD_ALL;
    }
  }
  if (!matched) Refuse("Specified program id not found");
  // It is cleared only after a match, so the choice applies to this input alone.
  opt_.OptProgramId = 0;
}

// Reads from the source, which may be slow or stall: never under the codec
// lock, which every job's codec opening and closing waits for.
void TCustomFFmpeg::FindStreamParameters(AVFormatContext* ic, const std::string& fileName) {
  const int infoResult = ff::avformat_find_stream_info(ic, nullptr);
  // With Verbose below 0, a failed probe is ignored and the input still opens.
  if (infoResult < 0 && opt_.Verbose >= 0) {
    const std::string text = fileName + ": could not find codec parameters";
    Log(llVerbose, text);
    Refuse(text);
  }
}

void TCustomFFmpeg::DescribeInputStreams(AVFormatContext* ic, TInputFile& input) {
  // std::exchange returns this input's setting and resets it to true for the next input.
  const bool autoRotate = std::exchange(opt_.AutoRotate, true);  // one input's choice
  bool hasPictureTrack = false;
  // Picture tracks are counted first, so a cover picture is skipped only when the file also has a
  // real picture track.
  for (unsigned i = 0; i < ic->nb_streams; ++i)
    hasPictureTrack |= ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !IsCoverPicture(ic->streams[i]);
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    AVStream* st = ic->streams[i];
    const AVCodecParameters* par = st->codecpar;
    // A codec type outside the known range stops the job.
    if (par->codec_type < AVMEDIA_TYPE_UNKNOWN || par->codec_type >= AVMEDIA_TYPE_NB) Raise("invalid codec_type");
    TInputStream ist = NewInputStream(st);
    switch (par->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        // A cover picture does not describe the file's pictures.
        if (IsCoverPicture(st) && hasPictureTrack) {
          if (opt_.VideoDisable) st->discard = AVDISCARD_ALL;
          break;
        }
        TakeVideoStream(st, int(i), ist, autoRotate);
        break;
      case AVMEDIA_TYPE_AUDIO:
        TakeAudioStream(st, ist);
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        if (opt_.SubtitleDisable) st->discard = AVDISCARD_ALL;
        break;
      default:
        break;
    }
    // Every stream gets an entry, whether described or skipped, so input.Streams[i] always matches
    // ic->streams[i].
    input.Streams.push_back(std::move(ist));
  }
}

// The stream's decoder: the one named for its kind, else the stream's own.
TInputStream TCustomFFmpeg::NewInputStream(const AVStream* st) const {
  const AVCodecParameters* par = st->codecpar;
  TInputStream ist;
  const AVCodec* decoder = nullptr;
  // Data and other stream kinds take no named decoder.
  const std::string* named = par->codec_type == AVMEDIA_TYPE_VIDEO      ? &opt_.VideoCodecName
                             : par->codec_type == AVMEDIA_TYPE_AUDIO    ? &opt_.AudioCodecName
                             : par->codec_type == AVMEDIA_TYPE_SUBTITLE ? &opt_.SubtitleCodecName
                                                                        : nullptr;
  if (named && !named->empty()) {
    ist.DecoderChoice = ff::avcodec_find_decoder_by_name(named->c_str());
    decoder = ist.DecoderChoice;
  }
  // It falls back to the stream's codec id when no name was given or when the name found no
  // decoder; decoder may still be null here.
  if (!decoder) decoder = ff::avcodec_find_decoder(par->codec_id);
  ist.Dec.reset(ff::avcodec_alloc_context3(decoder));
  if (!ist.Dec || ff::avcodec_parameters_to_context(ist.Dec.get(), par) < 0) Raise("avcodec_alloc_context failed");
  ist.Dec->thread_count = opt_.ThreadCount;
  // pkt_timebase tells the decoder the time base of the stream's packet timestamps.
  ist.Dec->pkt_timebase = st->time_base;
  return ist;
}

// The picture the outputs are sized from: its size, shape, pixel format and
// rate become the job's until an output sets its own.
void TCustomFFmpeg::TakeVideoStream(AVStream* st, int index, TInputStream& ist, bool autoRotate) {
  AVCodecContext* dec = ist.Dec.get();
  CopySetOptions(codecOptSets_[AVMEDIA_TYPE_VIDEO].get(), dec, AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_DECODING_PARAM);
  CopyPrivateCodecOptions(AVMEDIA_TYPE_VIDEO, dec);
  // These job-wide fields are overwritten by each video stream taken, so the last such stream in
  // the file wins.
  opt_.FrameHeight = dec->height;
  opt_.FrameWidth = dec->width;
  const AVRational sar = st->sample_aspect_ratio.num ? st->sample_aspect_ratio : dec->sample_aspect_ratio;
  const double sarValue = sar.num && sar.den ? double(sar.num) / sar.den : 0;
  // Example: 1920x1080 with a sample aspect of 1/1 gives about 1.778. With no size and no sample
  // aspect, it falls back to 4/3.
  if (dec->width * dec->height == 0)
    opt_.FrameAspectRatio = sarValue == 0 ? 4.0f / 3.0f : float(sarValue);
  else
    opt_.FrameAspectRatio = float((sarValue == 0 ? 1.0 : sarValue) * dec->width / dec->height);
  // An unknown pixel format becomes format 0, so FramePixFmt is never negative after this.
  if (dec->pix_fmt == AV_PIX_FMT_NONE) dec->pix_fmt = AVPixelFormat(0);
  opt_.FramePixFmt = dec->pix_fmt;
  if (dec->lowres) {
    // Each lowres step halves both sides: lowres 1 turns 1920x1080 into 960x540.
    opt_.FrameWidth >>= dec->lowres;
    opt_.FrameHeight >>= dec->lowres;
  }
  // Sizes and shapes asked of the outputs are those of the picture as
  // displayed, unless the stored one is kept.
  ist.Picture = DescribeVideoStream(st);
  ist.Upright = autoRotate;
  // A quarter turn swaps width and height and inverts the aspect, so 16/9 becomes 9/16.
  if (ist.Upright && ist.Picture.Turn.SwapsAxes()) {
    std::swap(opt_.FrameWidth, opt_.FrameHeight);
    if (opt_.FrameAspectRatio > 0) opt_.FrameAspectRatio = 1.0f / opt_.FrameAspectRatio;
  }
  const AVRational r = st->r_frame_rate, avg = st->avg_frame_rate;
  // The rates are compared by cross multiplication in 64 bits, so 30000/1001 and 60000/2002 count
  // as equal.
  if (avg.num && avg.den && r.num && r.den && (int64_t(avg.num) * r.den != int64_t(r.num) * avg.den) &&
      opt_.Verbose >= 0)
    Log(llInfo, Format("Seems stream %d codec frame rate differs from container frame rate: %2.2f (%d/%d) -> "
                       "%2.2f (%d/%d)",
                       index, double(avg.num) / avg.den, avg.num, avg.den, double(r.num) / r.den, r.num, r.den));
  // The stream's r_frame_rate, not its average, becomes the job's rate.
  opt_.FrameRate = {r.num, r.den};
  // VideoDisable wins over VideoDiscard.
  if (opt_.VideoDisable)
    st->discard = AVDISCARD_ALL;
  else if (opt_.VideoDiscard)
    st->discard = AVDiscard(opt_.VideoDiscard);
}

// The sound the outputs take their defaults from.
void TCustomFFmpeg::TakeAudioStream(AVStream* st, TInputStream& ist) {
  AVCodecContext* dec = ist.Dec.get();
  CopySetOptions(codecOptSets_[AVMEDIA_TYPE_AUDIO].get(), dec, AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_DECODING_PARAM);
  CopyPrivateCodecOptions(AVMEDIA_TYPE_AUDIO, dec);
  // Only a native-order layout has a bitmask; any other order records 0, with the channel count
  // kept on its own.
  opt_.ChannelLayout = dec->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? dec->ch_layout.u.mask : 0;
  opt_.AudioChannels = dec->ch_layout.nb_channels;
  opt_.AudioSampleRate = dec->sample_rate;
  opt_.AudioSampleFmt = dec->sample_fmt;
  if (opt_.AudioDisable) st->discard = AVDISCARD_ALL;
}

// The output starts with the picture and sound it converts: a data or
// subtitle stream that starts earlier (a broadcast's SCTE-35 track) would
// delay them, the first picture held and silence padded. With -ss the input
// is sought there.
void TCustomFFmpeg::SeekInputToStart(AVFormatContext* ic, TInputFile& input, const std::string& fileName) {
  // Example: -ss of 10 s on an input whose picture and sound start at 1.4 s gives a timestamp of
  // 11400000 microseconds.
  int64_t timestamp = opt_.StartTime;
  const int64_t converted = PictureAndSoundStart(ic);
  if (converted != AV_NOPTS_VALUE)
    timestamp += converted;
  else if (ic->start_time != AV_NOPTS_VALUE)
    timestamp += ic->start_time;
  const bool cut = opt_.StartTime != 0;
  if (cut) {
    // A failed seek is only logged. Reading then starts earlier, and CutTime still keeps anything
    // before the start from being converted.
    if (ff::av_seek_frame(ic, -1, timestamp, AVSEEK_FLAG_BACKWARD) < 0 && opt_.Verbose > 0)
      Log(llVerbose, Format("%s: could not seek to position %0.3f", fileName.c_str(), double(timestamp) / AV_TIME_BASE));
    // The start time is used up by this input; later inputs start from 0 unless it is set again.
    opt_.StartTime = 0;
  }
  // totalDuration_ keeps the longest input duration seen so far.
  if (ic->duration != AV_NOPTS_VALUE && ic->duration > totalDuration_) totalDuration_ = ic->duration;
  // Example: with a timestamp of 11.4 s, no -copyts and an InputTsOffset of 0, TsOffset is −11.4 s
  // and CutTime is 0. With -copyts, TsOffset is 0 and CutTime is 11.4 s.
  input.TsOffset = opt_.InputTsOffset - (opt_.CopyTs ? 0 : timestamp);
  if (cut) input.CutTime = timestamp + input.TsOffset;
}

}  // namespace tavo

// Building a run's tables: pairing output streams with input streams, copy or
// encoding set-up, opening codecs, metadata, chapters and headers.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/audio_path.h"
#include "engine/display_matrix_copy.h"
#include "engine/ffmpeg.h"
#include "engine/stream_choice.h"
#include "engine/frame_preparation.h"
#include "engine/hdr_passing.h"
#include "engine/output_colour.h"
#include "engine/stream_checks.h"
#include "engine/video_path.h"
#include "media/loader.h"
#include "media/text_utils.h"
#include "probe/first_picture_hdr.h"
#include "probe/head_filters.h"
#include "probe/stream_kinds.h"
#include "probe/video_description.h"

namespace tavo {
namespace {

// Errors of the file system rather than of the muxer's checks.
bool WriteError(int ret) {
  // Compares against each listed errno as FFmpeg encodes it (AVERROR negates it, so ENOSPC arrives
  // as -ENOSPC); any other code, such as a muxer's rejection of codec parameters, gives false.
  for (int e : {ENOSPC, EDQUOT, EFBIG, EIO, EROFS, EPIPE, EACCES, EPERM, EBADF})
    if (ret == AVERROR(e)) return true;
  return false;
}

}  // namespace

// The pass log handle belongs to the run record; it is closed only when one was opened, so a
// record without a pass log ends with nothing to close.
TOutputStreamRun::~TOutputStreamRun() {
  if (PassLog) std::fclose(PassLog);
}

// Prints each output file once: consecutive slots may hold the same TOutputFile, and comparing
// with the previous pointer skips the repeats. The index shown is the slot where the file first
// appears, and a missing url prints as an empty name.
void TCustomFFmpeg::DumpOutputs() {
  const TOutputFile* last = nullptr;
  for (size_t i = 0; i < outputs_.size(); ++i) {
    if (outputs_[i].get() == last) continue;
    last = outputs_[i].get();
    ff::av_dump_format(last->Ctx.get(), int(i), last->Ctx->url ? last->Ctx->url : "", 1);
  }
}

// Sets Source, Sync and Active on every output stream record, either from the explicit stream maps
// or by picking one input stream per output. SetupTranscode has already checked the maps' count
// and indices, so the lookups here stay in range.
void TCustomFFmpeg::PairStreams() {
  if (!opt_.StreamMaps.empty()) {
    size_t i = 0;
    for (auto& o : runOutputs_) {
      TOutputStreamRun& ost = *o;
      // Such a stream takes no map entry: i advances only for fed streams, so map k belongs to the
      // k-th fed output stream counted across all outputs in order.
      if (ost.Setup->Silent) continue;  // fed by no input
      const TStreamMap& m = opt_.StreamMaps[i++];
      // runInputs_ is flat, so a stream's place is its file's FirstStream plus its index: with
      // files of 2 and 3 streams, #1.2 is runInputs_[4].
      TInputStreamRun* src = runInputs_[size_t(runFiles_[size_t(m.File)].FirstStream + m.Stream)].get();
      TInputStreamRun* sync = runInputs_[size_t(runFiles_[size_t(m.SyncFile)].FirstStream + m.SyncStream)].get();
      // The type check runs before anything is recorded, so a mismatching map aborts the run with
      // nothing half paired.
      if (src->MediaType() != ost.Setup->MediaType) {
        DumpOutputs();
        Raise(Format("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)", m.File, m.Stream,
                     MediaTypeName(src->MediaType()).c_str(), ost.FileIndex, ost.Index,
                     MediaTypeName(ost.Setup->MediaType).c_str()));
      }
      ost.Source = src;
      ost.Sync = sync;
      // Free is not consulted in this branch, so two maps may name the same input stream; clearing
      // it keeps later automatic choices elsewhere from taking it.
      src->Free = false;
      ost.Active = true;
    }
    return;
  }
  for (auto& o : runOutputs_) {
    TOutputStreamRun& ost = *o;
    // A silent output has no Source or Sync at all; later steps test Setup->Silent or a null
    // Source before following them.
    if (ost.Setup->Silent) {
      ost.Active = true;
      continue;
    }
    const int type = ost.Setup->MediaType;
    // Picture tracks feed video outputs; a cover picture only the output's cover.
    auto eligible = [&](const TInputStreamRun& ist) {
      // Streams the demuxer discards entirely can feed nothing.
      if (ist.MediaType() != type || ist.St->discard == AVDISCARD_ALL) return false;
      // For video, a cover picture and a moving track never stand in for each other, in either
      // direction.
      if (type == AVMEDIA_TYPE_VIDEO && IsCoverPicture(ist.St) != ost.Setup->Cover) return false;
      // In a joined run each output slot takes streams only from the input with the same index.
      if (joined_ && ist.FileIndex != ost.FileIndex) return false;
      return true;
    };
    TInputStreamRun* best = nullptr;
    int bestFrames = -1;
    // The stream chosen when the output was made, for this output's slot.
    const int pickFile = joined_ ? ost.FileIndex : ost.Setup->SourceFile;
    // A negative SourceFile means no choice was made when the output was built; an out-of-range
    // file or stream count also falls through to the search below.
    if (ost.Setup->SourceFile >= 0 && size_t(pickFile) < runFiles_.size() &&
        ost.Setup->SourceStream < runFiles_[size_t(pickFile)].StreamCount) {
      TInputStreamRun* chosen =
          runInputs_[size_t(runFiles_[size_t(pickFile)].FirstStream + ost.Setup->SourceStream)].get();
      // The chosen stream is taken even when another output already uses it, since eligible() does
      // not look at Free.
      if (eligible(*chosen)) best = chosen;
    }
    bool bestDecodable = false;
    // Search among untaken streams: a decodable stream beats an undecodable one, and among equals
    // more frames wins. Ties keep the earlier stream because the comparison is strict. Example: A
    // decodable with 0 frames, then B undecodable with 500 frames: A stays, since B loses on
    // decodability.
    for (auto& i : runInputs_) {
      if (best) break;
      if (!i->Free || !eligible(*i)) continue;
      // A stream that can be decoded before one that cannot; then the
      // libraries keep their probing counts to themselves now: the
      // container's frame count stands in (0 when unknown: the first wins).
      const bool decodable = ost.Setup->StreamCopy || StreamProblem(*i->St, i->Src->DecoderChoice).empty();
      // nb_frames is 64-bit; clamping keeps a huge count from wrapping negative in the int
      // comparison.
      const int frames = int(std::min<int64_t>(i->St->nb_frames, INT32_MAX));
      if ((decodable && !bestDecodable) || (decodable == bestDecodable && frames > bestFrames)) {
        bestFrames = frames;
        bestDecodable = decodable;
        best = i.get();
      }
    }
    // When every eligible stream is taken, a non-joined run shares one; with no break the last
    // eligible stream in input order wins.
    if (!best && !joined_) {
      for (auto& i : runInputs_)
        if (eligible(*i)) best = i.get();
    }
    if (!best) {
      DumpOutputs();
      Raise(Format("Could not find input stream matching output stream #%d.%d (%s)", ost.FileIndex, ost.Index,
                   MediaTypeName(type).c_str()));
    }
    // Automatic pairing always syncs an output on its own source.
    best->Free = false;
    ost.Source = ost.Sync = best;
    ost.Active = true;
  }
}

// Chooses between copying packets and re-encoding for one output stream. For copy it transfers the
// input's codec parameters, tag, timing and aspect onto the output stream. For encoding it builds
// the audio or video path and the pass log. Run after PairStreams and SetupBurnedSubtitles, and
// before OpenCodecs, which relies on EncodingNeeded and DecodingNeeded set here.
void TCustomFFmpeg::SetupStreamCodecs(TOutputStreamRun& ost) {
  // A silent stream has no source, so it always encodes, through an audio path built without one.
  if (ost.Setup->Silent) {
    ost.EncodingNeeded = true;
    ost.Audio = std::make_unique<TAudioPath>(PathSide(), ost);
    return;
  }
  TInputStreamRun& ist = *ost.Source;
  AVStream* st = ost.St();
  const AVStream* in = ist.St;
  const AVDictionaryEntry* e = nullptr;
  // AV_DICT_DONT_OVERWRITE keeps any tag the output stream already has; source tags fill only the
  // gaps, and IsStaleStreamTag filters some out.
  while ((e = ff::av_dict_get(in->metadata, "", e, AV_DICT_IGNORE_SUFFIX)))
    if (!IsStaleStreamTag(e->key)) ff::av_dict_set(&st->metadata, e->key, e->value, AV_DICT_DONT_OVERWRITE);
  st->disposition = in->disposition;

  if (ost.Setup->StreamCopy) {
    const AVCodecParameters* ipar = in->codecpar;
    // The check uses 64-bit arithmetic, so extradata whose size plus the padding FFmpeg appends
    // would pass INT32_MAX is refused rather than overflowing the copy.
    if (int64_t(ipar->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE > INT32_MAX)
      Raise("icodec.extradata_size is invalid (too large)");
    switch (ipar->codec_type) {
      case AVMEDIA_TYPE_AUDIO:
        // Only an AudioVolume of 256 is accepted with copy; any other value needs decoded samples.
        if (opt_.AudioVolume != 256) Raise("-acodec copy and -vol are incompatible (frames are not decoded)");
        break;
      case AVMEDIA_TYPE_VIDEO:
        // A cover skips the hook checks, so hooks and PostHooks may be active while covers are
        // copied.
        if (ost.Setup->Cover) break;  // a still picture kept as it is, never drawn on
        if (OnCustomHook && hookRequested_)
          Raise("-vcodec copy and CustomHook are incompatible (frames are not decoded)");
        if (!opt_.VideoHooks.empty()) Raise("-vcodec copy and -vhook are incompatible (frames are not decoded)");
        if (preparer_->PreviewFlags()) Raise("-vcodec copy and PostHooks are incompatible (frames are not decoded)");
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        break;
      default:
        Raise("invalid codec_type of output stream");
    }
    // Saved first because avcodec_parameters_copy overwrites the output's codec_tag with the
    // source's.
    const uint32_t wantedTag = st->codecpar->codec_tag;
    if (ff::avcodec_parameters_copy(st->codecpar, ipar) < 0) Raise("av_mallocz fail");
    const AVOutputFormat* ofmt = ost.File->Ctx->oformat;
    unsigned tag = wantedTag;
    if (!tag) {
      // The source's tag, unless the container knows this codec by another one.
      tag = ipar->codec_tag;
      // Tag 0 lets the muxer choose its own. The source tag is dropped only when the container's
      // table maps it to another codec and the table does have a tag for this codec.
      if (ofmt->codec_tag && ff::av_codec_get_id(ofmt->codec_tag, tag) != ipar->codec_id &&
          ff::av_codec_get_tag(ofmt->codec_tag, ipar->codec_id) != 0)
        tag = 0;
    }
    st->codecpar->codec_tag = tag;
    // Packets keep their timestamps unchanged, so the output stream starts in the input's time
    // base and frame rates.
    st->time_base = in->time_base;
    st->avg_frame_rate = in->avg_frame_rate;
    st->r_frame_rate = in->r_frame_rate;
    if (ipar->codec_type == AVMEDIA_TYPE_AUDIO) {
      // For MP3 with block_align 1, and for AC3, block_align is cleared in the output parameters
      // only.
      if ((ipar->codec_id == AV_CODEC_ID_MP3 && ipar->block_align == 1) || ipar->codec_id == AV_CODEC_ID_AC3)
        st->codecpar->block_align = 0;
    }
    if (ipar->codec_type == AVMEDIA_TYPE_VIDEO) {
      // The stream-level aspect wins over the codec-level one when its numerator is set.
      st->sample_aspect_ratio = in->sample_aspect_ratio.num ? in->sample_aspect_ratio : ipar->sample_aspect_ratio;
      // An aspect asked for ("-aspect 16:9") replaces the source's; the one
      // inherited from the source keeps its exact sample aspect.
      const AVRational sar = st->sample_aspect_ratio.num > 0 ? st->sample_aspect_ratio : AVRational{1, 1};
      float asked = ost.Setup->CopyAspect;
      // Aspects go by the shown picture; the copy stores it unturned.
      const TInputStream& source = *ist.Src;
      // Example: -aspect 16:9 on a portrait source turned a quarter turn for display is stored as
      // 9:16, because the copied pictures stay unturned.
      if (asked > 0 && source.Upright && source.Picture.Turn.SwapsAxes()) asked = 1.0f / asked;
      if (asked > 0 && ipar->width > 0 && ipar->height > 0) {
        // Display aspect of the stored picture: 1920x1080 with SAR 1:1 gives about 1.778. An asked
        // 16:9 differs by less than 0.1%, so the SAR is kept. An asked 4:3 gives 1.333*1080/1920 =
        // 0.75, which av_d2q turns into 3/4, with numerator and denominator at most 255.
        const double source = av_q2d(sar) * ipar->width / ipar->height;
        if (std::fabs(asked / source - 1) > 1e-3)
          st->sample_aspect_ratio = ff::av_d2q(double(asked) * ipar->height / ipar->width, 255);
      }
      // The codec parameters carry the same SAR, so the stream and codec levels agree.
      st->codecpar->sample_aspect_ratio = st->sample_aspect_ratio;
      KeepTurn(ost);
    }
    return;
  }

  // Encoding path: the encoder context comes with the output record; both sides are flagged so
  // OpenCodecs opens the decoder and the encoder.
  AVCodecContext* enc = ost.Enc();
  ost.EncodingNeeded = true;
  ist.DecodingNeeded = true;
  switch (ost.Setup->MediaType) {
    case AVMEDIA_TYPE_AUDIO:
      ost.Audio = std::make_unique<TAudioPath>(PathSide(), ost);
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      // Subtitle timestamps are handed over in AV_TIME_BASE units (microseconds).
      enc->time_base = AV_TIME_BASE_Q;
      break;
    case AVMEDIA_TYPE_VIDEO:
      // The pixel format must already be chosen here; MakeHeadFilter reads it to decide between
      // SDR and HDR.
      if (enc->pix_fmt == AV_PIX_FMT_NONE) Raise("Video pixel format is unknown, stream cannot be encoded");
      // The head filter must exist before the video path is set up. When the input is not Upright,
      // its pictures stay as stored and keep their display matrix.
      MakeHeadFilter(*ist.Src, ost);
      if (!ist.Src->Upright) KeepTurn(ost);
      ost.Video = std::make_unique<TVideoPath>(PathSide(), ost);
      ost.Video->Setup(ist.Src->Dec.get());
      break;
    default:
      Raise("invalid codec_type of output stream");
  }

  // Every stream that reaches this point encodes; silent streams returned earlier and get no pass
  // log.
  SetupPassLog(ost);
}

// A picture written as stored keeps the matrix that turns it for display.
void TCustomFFmpeg::KeepTurn(TOutputStreamRun& ost) {
  // Nothing happens unless KeepDisplayMatrix reports that the matrix was carried to the output
  // stream. The warning appears only when there is a real turn that the muxer cannot store.
  if (!KeepDisplayMatrix(ost.Source->St, ost.St())) return;
  const TDisplayTurn turn = DescribeVideoStream(ost.Source->St).Turn;
  const AVOutputFormat* muxer = ost.File->Ctx->oformat;
  if (!turn.None() && !MuxerStoresDisplayMatrix(muxer))
    Log(llWarning, Format("Output stream #%d.%d: the %s container cannot keep the display matrix (%s): players will "
                          "show the picture as stored",
                          ost.FileIndex, ost.Index, muxer->name, DisplayTurnText(turn).c_str()));
}

// The decoded pictures of a video input go through its head filters once,
// whichever outputs they feed: the first output that decodes them decides
// whether HDR is tone-mapped (its pixel format tells).
void TCustomFFmpeg::MakeHeadFilter(TInputStream& ist, const TOutputStreamRun& ost) {
  // The first output to call this fixes the input's Target from its encoder's pixel format; later
  // outputs only get a warning.
  const TColourTarget target = ColourTargetFor(ost.Enc()->pix_fmt);
  const TColourDescription& colour = ist.Picture.Colour;
  if (ist.HeadPlanned) {
    // A later output with a different target gets pictures in the first output's colour; the
    // warning names that colour, SDR if the first target tone-maps.
    if (target != ist.Target && colour.Hdr())
      Log(llWarning, Format("Output stream #%d.%d: its pictures come from the same decoding as an earlier output's, "
                            "whose colour (%s) it takes",
                            ost.FileIndex, ost.Index, ToneMaps(colour, ist.Target) ? "SDR" : "HDR"));
    return;
  }
  ist.HeadPlanned = true;
  ist.Target = target;
  // Tags are computed for every planned input, even when the filter chain below turns out empty.
  ist.Tags = HeadTags(ist.Picture, target);
  if (colour.DynamicRange() == TDynamicRange::drDolbyVisionOnly)
    Log(llWarning, Format("Input stream #%d.%d is Dolby Vision profile %d without a base layer other players can "
                          "show: its colours come out wrong",
                          ost.Source->FileIndex, ost.Source->StreamIndex, colour.DolbyVision.Profile));
  const std::string chain = HeadFilters(ist.Picture, ist.Upright, target);
  // An empty chain leaves ist.Head null, so no filter sits between decoder and outputs for this
  // input.
  if (chain.empty()) return;
  THeadChainRemake remake;
  if (ToneMaps(colour, target)) {
    Log(llInfo, Format("Input stream #%d.%d: %s pictures are tone-mapped to BT.709 SDR", ost.Source->FileIndex,
                       ost.Source->StreamIndex, DynamicRangeText(colour).c_str()));
    // Pictures may state the peak light that the container does not.
    if (colour.StatedPeak() <= 0) {
      // Captures a copy of the description, so the chain can be rebuilt from the first decoded
      // frame's HDR side data after this function returns. Only built when tone-mapping without a
      // stated peak.
      remake = [picture = ist.Picture, upright = ist.Upright, target](const AVFrame& first) {
        TVideoDescription seen = picture;
        TakePictureHdr(seen.Colour, &first);
        return HeadFilters(seen, upright, target);
      };
    }
  }
  // The head filter belongs to the input stream, which lets every output fed by that decoding
  // share it.
  ist.Head = std::make_unique<THeadFilter>(chain, DecoderPictureFormat(ist.Dec.get()), std::move(remake));
}

// The source's HDR description when the output keeps HDR (its pictures are
// not tone-mapped), with the side data only its pictures state; else null.
const TColourDescription* TCustomFFmpeg::KeptHdr(TOutputStreamRun& ost) {
  // Only video outputs with a planned head filter, HDR colour and no tone-mapping get a
  // description.
  if (!ost.Source || !ost.Video) return nullptr;
  TInputStream& ist = *ost.Source->Src;
  TColourDescription& colour = ist.Picture.Colour;
  if (!ist.HeadPlanned || !colour.Hdr() || ToneMaps(colour, ist.Target)) return nullptr;
  // The first picture is read at most once per input, and only when the container gave neither
  // mastering nor content-light data; the result is written into the input's own colour
  // description.
  if (!ist.PictureHdrRead && !colour.Mastering.Present() && !colour.ContentLight.Present()) {
    ist.PictureHdrRead = true;
    const AVFormatContext* ic = inputs_[size_t(ost.Source->FileIndex)]->Ctx.get();
    // A pipe cannot be read twice.
    if (ic->url && ic->pb && ic->pb->seekable) ReadFirstPictureHdr(ic->url, ost.Source->StreamIndex, colour);
  }
  return &colour;
}

// Links each output stream to the subtitle stream burned into it. The burned stream's decoder is
// opened right away, so a failure drops only the burning and the output goes on without it.
void TCustomFFmpeg::SetupBurnedSubtitles() {
  for (auto& o : runOutputs_) {
    TOutputStreamRun& ost = *o;
    const int file = ost.Setup->BurnFile, stream = ost.Setup->BurnStream;
    // Invalid indices, copied streams and outputs without a source are skipped silently.
    if (file < 0 || size_t(file) >= runFiles_.size() || stream < 0 || stream >= runFiles_[size_t(file)].StreamCount ||
        !ost.Source || ost.Setup->StreamCopy)
      continue;
    TInputStreamRun& ist = *runInputs_[size_t(runFiles_[size_t(file)].FirstStream + stream)];
    if (!ist.DecoderOpen) {
      const AVCodec* decoder =
          ist.Src->DecoderChoice ? ist.Src->DecoderChoice : ff::avcodec_find_decoder(ist.St->codecpar->codec_id);
      int ret = AVERROR_DECODER_NOT_FOUND;
      if (decoder) {
        // avcodec_open2 runs under the shared codec lock, as do the other opens in this file.
        std::lock_guard lock(CodecLock());
        ret = ff::avcodec_open2(ist.Src->Dec.get(), decoder, nullptr);
      }
      if (ret < 0) {
        TellDropped(ost.FileIndex, tavo::ErrorText(Format("subtitle #%d.%d (%s): not burned in: its decoder", file, stream,
                                                          ff::avcodec_get_name(ist.St->codecpar->codec_id)),
                                                   ret));
        continue;
      }
      // OpenCodecs then skips this decoder because DecoderOpen is already set.
      ist.DecoderOpen = true;
    }
    ist.DecodingNeeded = true;
    // Marking the stream taken keeps automatic pairing in a later run from treating it as free.
    ist.Free = false;
    ost.Burn = &ist;
  }
}

// Opens every decoder that is needed, then every encoder. For encoders it copies the negotiated
// parameters, side data, HDR description and time base onto the output stream. Decoders come first
// because subtitle encoders copy the decoder's header.
void TCustomFFmpeg::OpenCodecs() {
  // Sound that cannot be decoded beside a picture that is converted: the
  // file keeps its picture, its sound track stays empty, a warning says why.
  bool picture = false;
  // True when any video output has a source; only then may an audio input fail without aborting
  // the run.
  for (auto& o : runOutputs_) picture |= o->Setup->MediaType == AVMEDIA_TYPE_VIDEO && o->Source;
  // Returns false for non-audio streams, or when no video is converted, so the caller then raises.
  auto leftOut = [&](TInputStreamRun& ist, const std::string& text) {
    if (!picture || ist.MediaType() != AVMEDIA_TYPE_AUDIO) return false;
    Warn(text + ": the output has no sound from it");
    ist.DecodingNeeded = false;  // its packets are dropped
    ist.Undecodable = true;
    return true;
  };
  // Decoders first: encoders of subtitles take the decoder's header.
  for (auto& i : runInputs_) {
    TInputStreamRun& ist = *i;
    // Decoders opened for burned subtitles are skipped here.
    if (!ist.DecodingNeeded || ist.DecoderOpen) continue;
    const AVCodec* decoder =
        ist.Src->DecoderChoice ? ist.Src->DecoderChoice : ff::avcodec_find_decoder(ist.St->codecpar->codec_id);
    const std::string type = MediaTypeName(ist.MediaType());
    if (!decoder) {
      const std::string text = Format("Decoder (codec id %d) not found for input stream #%d.%d (%s)",
                                      int(ist.St->codecpar->codec_id), ist.FileIndex, ist.StreamIndex, type.c_str());
      if (leftOut(ist, text)) continue;
      DumpOutputs();
      Log(llError, text);
      Raise(text);
    }
    AVCodecContext* dec = ist.Src->Dec.get();
    // The thread count is set before opening, since the open call reads it.
    dec->thread_count = opt_.ThreadCount;
    int ret;
    {
      std::lock_guard lock(CodecLock());
      ret = ff::avcodec_open2(dec, decoder, nullptr);
    }
    if (ret < 0) {
      const std::string text =
          Format("Error while opening decoder for input stream #%d.%d (%s)", ist.FileIndex, ist.StreamIndex, type.c_str());
      if (leftOut(ist, text)) continue;
      DumpOutputs();
      Log(llError, text);
      Raise(text);
    }
    ist.DecoderOpen = true;
  }
  for (auto& o : runOutputs_) {
    TOutputStreamRun& ost = *o;
    // In a joined run only slot 0's encoders are opened; later slots reuse its records.
    if (!ost.EncodingNeeded || (joined_ && ost.FileIndex > 0)) continue;
    AVCodecContext* enc = ost.Enc();
    const std::string type = MediaTypeName(ost.Setup->MediaType);
    const AVCodec* codec = ost.Setup->Encoder ? ost.Setup->Encoder : ff::avcodec_find_encoder(ost.St()->codecpar->codec_id);
    if (!codec) {
      DumpOutputs();
      const std::string text = Format("Encoder (codec id %d) not found for output stream #%d.%d (%s)",
                                      int(ost.St()->codecpar->codec_id), ost.FileIndex, ost.Index, type.c_str());
      Log(llError, text);
      Raise(text);
    }
    // The decoder's header is copied with one extra zeroed byte from av_mallocz, so it ends in a
    // terminating zero. An encoder that already has a header keeps it.
    if (ost.Setup->MediaType == AVMEDIA_TYPE_SUBTITLE) {
      const AVCodecContext* dec = ost.Source->Src->Dec.get();
      if (dec->subtitle_header && !enc->subtitle_header) {
        enc->subtitle_header = static_cast<uint8_t*>(ff::av_mallocz(size_t(dec->subtitle_header_size) + 1));
        if (!enc->subtitle_header) Raise("av_mallocz fail");
        std::memcpy(enc->subtitle_header, dec->subtitle_header, size_t(dec->subtitle_header_size));
        enc->subtitle_header_size = dec->subtitle_header_size;
      }
      // Subtitle encoders take the frame size from the source's decoder.
      enc->width = ost.Source->Src->Dec->width;
      enc->height = ost.Source->Src->Dec->height;
    }
    // The tag asked for ("-vtag xvid"); the encoder's parameters would replace it.
    const uint32_t tag = ost.St()->codecpar->codec_tag;
    // Zero means no tag was asked for, and the encoder keeps its own.
    if (tag) enc->codec_tag = tag;
    // The HDR description must reach the encoder before it opens; the stream side data is written
    // after.
    const TColourDescription* hdr = ost.Setup->MediaType == AVMEDIA_TYPE_VIDEO ? KeptHdr(ost) : nullptr;
    if (hdr) PassHdrToEncoder(enc, codec, *hdr);
    int ret;
    {
      std::lock_guard lock(CodecLock());
      ret = ff::avcodec_open2(enc, codec, nullptr);
    }
    if (ret < 0) {
      DumpOutputs();
      const std::string text = Format(
          "Error while opening encoder for output stream #%d.%d (%s) - maybe incorrect parameters such as bit_rate, "
          "rate, width or height. Please check error log message to find out more detail information.",
          ost.FileIndex, ost.Index, type.c_str());
      Log(llError, text);
      Raise(text);
    }
    ost.EncoderOpen = true;
    AVStream* st = ost.St();
    // Copying the parameters from the context replaces the stream's tag, so the asked-for tag is
    // put back just after.
    if (ff::avcodec_parameters_from_context(st->codecpar, enc) < 0) Raise("av_mallocz fail");
    if (tag) st->codecpar->codec_tag = tag;
    // What the encoder tells the muxer (buffer size and rates: the MPEG
    // program stream's mux rate comes from them).
    for (int k = 0; k < enc->nb_coded_side_data; ++k) {
      const AVPacketSideData& sd = enc->coded_side_data[k];
      uint8_t* data = ff::av_stream_new_side_data(st, sd.type, sd.size);
      if (!data) Raise("av_mallocz fail");
      // Each side data entry is copied into new stream storage of the same size; a failed
      // allocation aborts.
      std::memcpy(data, sd.data, sd.size);
    }
    if (hdr && !PassHdrToStream(st, *hdr)) Raise("av_mallocz fail");
    // The stream's time base and, for video, its average frame rate now follow the opened encoder.
    st->time_base = enc->time_base;
    if (ost.Setup->MediaType == AVMEDIA_TYPE_VIDEO) st->avg_frame_rate = enc->framerate;
    // Running total of the encoders' extradata sizes.
    headerBytes_ += enc->extradata_size;
    // The audio path is set up only after its encoder is open.
    if (ost.Audio) ost.Audio->Setup();
  }
}

// Resets each input's timing, copies file tags and chapters to the outputs, writes every output
// header and logs the stream mapping. Run last in SetupTranscode, once all codecs are open.
void TCustomFFmpeg::FinishSetup() {
  for (auto& i : runInputs_) {
    TInputStreamRun& ist = *i;
    const AVRational fr = ist.St->avg_frame_rate;
    // The first Pts starts earlier by one frame per reordered frame. At 25 fps with has_b_frames
    // 2: -2*1000000*1/25 = -80000 microseconds. A zero rate starts at 0.
    ist.Pts = fr.num && fr.den ? -std::llround(double(ist.Src->Dec->has_b_frames) * AV_TIME_BASE * fr.den / fr.num) : 0;
    ist.NextPts = kNoTime;
    ist.FirstFrame = true;
  }

  // Indices are checked before use. DONT_OVERWRITE means the first map to give a key wins over
  // later maps.
  for (const TMetaDataMap& m : opt_.MetaDataMaps) {
    if (m.OutFile < 0 || size_t(m.OutFile) >= outputs_.size()) {
      DumpOutputs();
      Raise(Format("Invalid output file index %d map_meta_data(%d,%d)", m.OutFile, m.OutFile, m.InFile));
    }
    if (m.InFile < 0 || size_t(m.InFile) >= inputs_.size()) {
      DumpOutputs();
      Raise(Format("Invalid input file index %d map_meta_data(%d,%d)", m.InFile, m.OutFile, m.InFile));
    }
    AVFormatContext* out = outputs_[size_t(m.OutFile)]->Ctx.get();
    const AVDictionaryEntry* e = nullptr;
    while ((e = ff::av_dict_get(inputs_[size_t(m.InFile)]->Ctx->metadata, "", e, AV_DICT_IGNORE_SUFFIX)))
      ff::av_dict_set(&out->metadata, e->key, e->value, AV_DICT_DONT_OVERWRITE);
  }

  // Without maps of its own, an output keeps the first input's file tags
  // (title, artist, date, location ...) as the ffmpeg CLI does, except those
  // that describe the old file's encoding; tags the job sets win.
  if (opt_.MetaDataMaps.empty() && !inputs_.empty()) {
    // Only the first input's tags are used, and only when no metadata map exists; tags
    // IsStaleFileTag rejects are skipped.
    const TOutputFile* previous = nullptr;
    for (auto& out : outputs_) {
      if (out.get() == previous) continue;
      previous = out.get();
      const AVDictionaryEntry* e = nullptr;
      while ((e = ff::av_dict_get(inputs_[0]->Ctx->metadata, "", e, AV_DICT_IGNORE_SUFFIX)))
        if (!IsStaleFileTag(e->key)) ff::av_dict_set(&out->Ctx->metadata, e->key, e->value, AV_DICT_DONT_OVERWRITE);
    }
  }

  // Chapters, shifted by the start time and cut at the recording time.
  for (size_t in = 0; in < inputs_.size(); ++in) {
    const AVFormatContext* ic = inputs_[in]->Ctx.get();
    if (!ic->nb_chapters) continue;
    const TOutputFile* last = nullptr;
    for (auto& out : outputs_) {
      if (out.get() == last) continue;
      last = out.get();
      AVFormatContext* oc = out->Ctx.get();
      // An output that already has chapters takes none from later inputs, so the first input whose
      // chapters survive the cut fills each output.
      if (oc->nb_chapters) continue;
      for (unsigned c = 0; c < ic->nb_chapters; ++c) {
        const AVChapter* ch = ic->chapters[c];
        // Example: StartTime 10 s, TsOffset 0, chapter time base 1/1000 give tsOff 10000; a
        // chapter 5000–15000 becomes 0–5000.
        const int64_t tsOff = ff::av_rescale_q(opt_.StartTime - inputs_[in]->TsOffset, AV_TIME_BASE_Q, ch->time_base);
        const int64_t rt = opt_.RecordingTime == INT64_MAX ? INT64_MAX
                                                           : ff::av_rescale_q(opt_.RecordingTime, AV_TIME_BASE_Q, ch->time_base);
        // Chapters ending before the start are dropped. The loop stops at the first chapter
        // starting past the recording end, which relies on chapters being in start order.
        if (ch->end < tsOff) continue;
        if (rt != INT64_MAX && ch->start > rt + tsOff) break;
        auto** chapters = static_cast<AVChapter**>(
            ff::av_realloc(oc->chapters, sizeof(AVChapter*) * (oc->nb_chapters + 1)));
        if (!chapters) Raise("av_realloc fail");
        oc->chapters = chapters;
        auto* copy = static_cast<AVChapter*>(ff::av_mallocz(sizeof(AVChapter)));
        if (!copy) Raise("av_mallocz fail");
        copy->id = ch->id;
        copy->time_base = ch->time_base;
        copy->start = std::max<int64_t>(0, ch->start - tsOff);
        // With no recording limit, rt stays INT64_MAX and the shifted end is kept.
        copy->end = std::min(rt, ch->end - tsOff);
        ff::av_dict_copy(&copy->metadata, ch->metadata, 0);
        oc->chapters[oc->nb_chapters++] = copy;
      }
    }
  }

  const TOutputFile* last = nullptr;
  for (size_t i = 0; i < outputs_.size(); ++i) {
    TOutputFile* out = outputs_[i].get();
    if (out == last) continue;
    last = out;
    // Each distinct output file is given its MuxerOptions for avformat_write_header.
    TDictionary options = out->MuxerOptions;
    const int ret = ff::avformat_write_header(out->Ctx.get(), options.Ptr());
    if (ret < 0) {
      DumpOutputs();
      // A write the system refused (a full disk) is no fault of the parameters.
      const int ioError = out->Ctx->pb && out->Ctx->pb->error < 0 ? out->Ctx->pb->error : WriteError(ret) ? ret : 0;
      const std::string text =
          ioError ? tavo::ErrorText(out->FileName, ioError)
                  : Format("Could not write header for output file #%d (incorrect codec parameters ?)", int(i));
      Log(llError, text);
      Raise(text);
    }
  }

  // Dumped after the headers, so the listing shows the parameters the muxers settled on.
  DumpOutputs();
  if (opt_.Verbose >= 0) {
    Log(llVerbose, "Stream mapping:");
    for (auto& o : runOutputs_) {
      // Silent streams and later joined slots are left out of the mapping log.
      if ((joined_ && o->FileIndex > 0) || !o->Source) continue;
      const TInputStreamRun& src = *o->Source;
      Log(llVerbose, Format("  Stream #%d.%d -> #%d.%d (%s)", src.FileIndex, src.StreamIndex, o->FileIndex, o->Index,
                            MediaTypeName(src.MediaType()).c_str()));
      if (o->Sync != o->Source)
        Log(llVerbose, Format(" [sync #%d.%d (%s)]", o->Sync->FileIndex, o->Sync->StreamIndex,
                              MediaTypeName(o->Sync->MediaType()).c_str()));
    }
  }
}

// Builds the run's records and drives the whole set-up in a fixed order. It flattens input
// streams, checks outputs and maps, makes output records, pairs them and creates bitstream
// filters. Then it sets up burned subtitles and codecs, opens codecs, initialises the filters and
// writes headers. Clearing the tables first lets it run again on the same object.
void TCustomFFmpeg::SetupTranscode() {
  runFiles_.clear();
  runInputs_.clear();
  runOutputs_.clear();
  int first = 0;
  for (size_t f = 0; f < inputs_.size(); ++f) {
    TInputFile& in = *inputs_[f];
    const int count = int(in.Ctx->nb_streams);
    // FirstStream is the running total of earlier files' streams: files with 2 and 3 streams start
    // at 0 and 2.
    runFiles_.push_back({false, false, first, count});
    for (int s = 0; s < count; ++s) {
      auto ist = std::make_unique<TInputStreamRun>();
      ist->FileIndex = int(f);
      ist->StreamIndex = s;
      ist->St = in.Ctx->streams[s];
      ist->Src = &in.Streams[size_t(s)];
      // RateEmu takes its wall-clock start when the records are built.
      if (opt_.RateEmu) ist->StartWall = ff::av_gettime();
      runInputs_.push_back(std::move(ist));
    }
    first += count;
  }

  size_t totalStreams = 0;  // those an input feeds
  for (size_t slot = 0; slot < outputs_.size(); ++slot) {
    // An output with no streams is dumped and refused before any record is built.
    if (outputs_[slot]->Streams.empty()) {
      ff::av_dump_format(outputs_[slot]->Ctx.get(), int(slot), outputs_[slot]->FileName.c_str(), 1);
      Raise(Format("Output file #%d does not contain any stream", int(slot)));
    }
    // Silent streams take no map entry, so the count of maps is compared against fed streams only.
    for (const TOutputStream& st : outputs_[slot]->Streams) totalStreams += st.Silent ? 0 : 1;
  }
  // The stream count of slot 0 is stored as the per-output count.
  streamsPerOutput_ = int(outputs_[0]->Streams.size());
  if (!opt_.StreamMaps.empty()) {
    // Every map's file and stream, and its sync pair, are checked against the flattened table
    // before PairStreams reads them.
    if (opt_.StreamMaps.size() != totalStreams) Raise("Number of stream maps must match number of output streams");
    for (const TStreamMap& m : opt_.StreamMaps) {
      if (m.File < 0 || size_t(m.File) >= inputs_.size() || m.Stream < 0 ||
          m.Stream >= runFiles_[size_t(m.File)].StreamCount)
        Raise(Format("Could not find input stream #%d.%d", m.File, m.Stream));
      if (m.SyncFile < 0 || size_t(m.SyncFile) >= inputs_.size() || m.SyncStream < 0 ||
          m.SyncStream >= runFiles_[size_t(m.SyncFile)].StreamCount)
        Raise(Format("Could not find sync stream #%d.%d", m.SyncFile, m.SyncStream));
    }
  }
  for (size_t slot = 0; slot < outputs_.size(); ++slot) {
    TOutputFile& out = *outputs_[slot];
    for (size_t s = 0; s < out.Streams.size(); ++s) {
      // Records go in slot order, then stream order, so slot 0's streams occupy the first
      // positions of runOutputs_.
      auto ost = std::make_unique<TOutputStreamRun>();
      ost->FileIndex = int(slot);
      ost->Index = int(s);
      ost->File = &out;
      ost->Setup = &out.Streams[s];
      runOutputs_.push_back(std::move(ost));
    }
  }
  PairStreams();

  // Bitstream filters of each stream, set up on the stream's parameters.
  for (auto& o : runOutputs_) {
    // Filters are allocated now but initialised only after OpenCodecs, when the stream parameters
    // are final; an unknown name aborts.
    for (const std::string& name : o->Setup->BitstreamFilters) {
      const AVBitStreamFilter* filter = ff::av_bsf_get_by_name(name.c_str());
      AVBSFContext* bsf = nullptr;
      if (!filter || ff::av_bsf_alloc(filter, &bsf) < 0) Raise(Format("Unknown bitstream filter %s", name.c_str()));
      o->Bitstream.emplace_back(bsf);
    }
  }

  SetupBurnedSubtitles();  // before the video paths: they draw only what can be decoded
  for (auto& o : runOutputs_)
    if (!joined_ || o->FileIndex == 0) SetupStreamCodecs(*o);
  if (joined_) {
    // A joined output is written through its first slot's records, which
    // take the next input's streams at each switch; the later slots only
    // name those streams.
    for (auto& o : runOutputs_) {
      if (o->FileIndex == 0) continue;
      // Works because slot 0's records come first, so position Index is slot 0's record for the
      // same stream.
      const TOutputStreamRun& first = *runOutputs_[size_t(o->Index)];
      // A later slot's source must be decoded whenever slot 0 encodes.
      if (first.EncodingNeeded && o->Source) o->Source->DecodingNeeded = true;
      // Later joined slots stay inactive; only slot 0's records carry the stream.
      o->Active = false;
    }
  }
  OpenCodecs();
  for (auto& o : runOutputs_) {
    for (auto& bsf : o->Bitstream) {
      // The filter's input takes the stream's parameters and time base as they stand after
      // encoders open or copy finishes.
      if (ff::avcodec_parameters_copy(bsf->par_in, o->St()->codecpar) < 0) Raise("av_mallocz fail");
      bsf->time_base_in = o->St()->time_base;
      if (ff::av_bsf_init(bsf.get()) < 0) Raise(Format("Unknown bitstream filter %s", bsf->filter->name));
    }
  }
  // Headers are written last, after every codec parameter and bitstream filter is settled.
  FinishSetup();
}

}  // namespace tavo

// The packet loop of a run: reading in timestamp order, timestamp fixes,
// decoding, stream copy, writing, joining inputs, flushing and trailers.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "engine/audio_path.h"
#include "engine/ffmpeg.h"
#include "engine/stream_choice.h"
#include "engine/frame_preparation.h"
#include "engine/video_path.h"
#include "media/loader.h"
#include "media/text_utils.h"

namespace tavo {
namespace {

// A packet that could not be decoded: the run goes on unless told to stop at errors.
class TDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Scales each sample by volume/256. A planar frame has one plane per channel of nb_samples values;
// a packed frame has a single plane holding nb_samples × channels values. Integers are rounded and
// clamped to [lo, hi], e.g. 1000 at volume 512 gives (512000 + 128) >> 8 = 2000, and 30000 at 512
// clamps to INT16_MAX. Floats are only multiplied.
template <typename T>
void ScaleSamples(AVFrame* f, int volume, T lo, T hi) {
  const int planes = ff::av_sample_fmt_is_planar(AVSampleFormat(f->format)) ? f->ch_layout.nb_channels : 1;
  const int count = planes == 1 ? f->nb_samples * f->ch_layout.nb_channels : f->nb_samples;
  for (int p = 0; p < planes; ++p) {
    T* s = reinterpret_cast<T*>(f->extended_data[p]);
    for (int i = 0; i < count; ++i) {
      if constexpr (std::is_floating_point_v<T>) {
        s[i] = T(s[i] * volume / 256.0);
      } else {
        const int64_t v = (int64_t(s[i]) * volume + 128) >> 8;
        s[i] = T(v < lo ? lo : v > hi ? hi : v);
      }
    }
  }
}

// A decoded subtitle, freed with this object.
struct TDecodedSubtitle {
  // Value-initialised, so the destructor can free it on every way out of DecodeAndDistribute,
  // including the throw after a failed decode.
  AVSubtitle Sub{};
  TDecodedSubtitle() = default;
  // Not copyable, so the subtitle's rectangles are freed exactly once.
  TDecodedSubtitle(const TDecodedSubtitle&) = delete;
  TDecodedSubtitle& operator=(const TDecodedSubtitle&) = delete;
  ~TDecodedSubtitle() { ff::avsubtitle_free(&Sub); }
};

// When a decoded subtitle is shown, microseconds on the input's timeline: its
// packet's time plus the subtitle's own offsets; a subtitle without an end
// (PGS) lasts until the next one, unless the packet says how long.
void ShownTimes(const AVSubtitle& sub, const AVPacket& pkt, AVRational tb, int64_t fallbackUs, int64_t& startUs,
                int64_t& endUs) {
  // The packet's pts in microseconds, or the caller's running time (ist.Pts) when the packet has
  // none. Display times are milliseconds: pts 90000 at 1/90000 gives base 1,000,000 µs, and start
  // 500 ms then gives startUs 1,500,000.
  const int64_t base = pkt.pts != AV_NOPTS_VALUE ? ff::av_rescale_q(pkt.pts, tb, AV_TIME_BASE_Q) : fallbackUs;
  startUs = base + int64_t(sub.start_display_time) * 1000;
  // The subtitle's own end counts only if it lies after its start and is not UINT32_MAX. Otherwise
  // the packet duration is used, and failing that INT64_MAX, which leaves the subtitle shown until
  // the next one.
  if (sub.end_display_time > sub.start_display_time && sub.end_display_time != UINT32_MAX)
    endUs = base + int64_t(sub.end_display_time) * 1000;
  else if (pkt.duration > 0)
    endUs = base + ff::av_rescale_q(pkt.duration, tb, AV_TIME_BASE_Q);
  else
    endUs = INT64_MAX;
}

// Volume 256 leaves the samples as they are.
void ApplyVolume(AVFrame* f, int volume) {
  // The frame's buffers may be shared with other references; if no private copy can be had, the
  // sound is left as it is.
  if (ff::av_frame_make_writable(f) < 0) return;
  // Planar formats map to their packed twin, so one case covers both; ScaleSamples reads the
  // layout from the frame itself. Any other sample format is left unscaled.
  switch (ff::av_get_packed_sample_fmt(AVSampleFormat(f->format))) {
    case AV_SAMPLE_FMT_S16: ScaleSamples<int16_t>(f, volume, INT16_MIN, INT16_MAX); break;
    case AV_SAMPLE_FMT_S32: ScaleSamples<int32_t>(f, volume, INT32_MIN, INT32_MAX); break;
    case AV_SAMPLE_FMT_FLT: ScaleSamples<float>(f, volume, -1.0f, 1.0f); break;
    case AV_SAMPLE_FMT_DBL: ScaleSamples<double>(f, volume, -1.0, 1.0); break;
    default: break;
  }
}

}  // namespace

// Seconds this output stream has reached. For an encoded stream this is NextPts in encoder ticks;
// for a copied stream it is the furthest packet end CopyPacket has written.
double TCustomFFmpeg::OutputTime(const TOutputStreamRun& ost) const {
  if (ost.EncodingNeeded) return double(ost.NextPts) * av_q2d(ost.Enc()->time_base);
  return ost.CopySeconds;
}

// The input file to read from next, or -1 to end the packet loop.
int TCustomFFmpeg::ChooseInput() {
  // Joined inputs are read one after the other: only the first output slot's frame limits are
  // checked, and the file stays the same until JoinSwitch moves on.
  if (joined_) {
    for (auto& o : runOutputs_) {
      if (o->FileIndex != 0) continue;
      const int type = o->Setup->MediaType;
      if (type >= 0 && type < 4 && o->FrameNumber >= opt_.MaxFrames[size_t(type)]) return -1;
    }
    return currentJoinedInput_;
  }
  // Otherwise the file of the stream that lags most wins: by input time with InputSync, else by
  // output time. E.g. video at 3.2 s and audio at 2.9 s picks the audio's file.
  double optsMin = 1e100, iptsMin = 1e100;
  int fileIndex = -1;
  for (auto& o : runOutputs_) {
    const TOutputStreamRun& ost = *o;
    if (!ost.Source) continue;  // a silent track reads nothing
    const TInputStreamRun& ist = *ost.Source;
    const TInputFileRun& file = runFiles_[size_t(ist.FileIndex)];
    // Files that answered EAGAIN sit out this round, and streams past the recording time never
    // vote again.
    if (ist.PastRecordingTime || file.NoPacket) continue;
    const double opts = OutputTime(ost);
    const double ipts = double(ist.Pts);
    if (!file.Eof) {
      if (ipts < iptsMin) {
        iptsMin = ipts;
        if (opt_.InputSync) fileIndex = ist.FileIndex;
      }
      if (opts < optsMin) {
        optsMin = opts;
        if (!opt_.InputSync) fileIndex = ist.FileIndex;
      }
    }
    const int type = ost.Setup->MediaType;
    // The limit check also runs for streams at end of file. Any single stream reaching its frame
    // count ends the whole run.
    if (type >= 0 && type < 4 && ost.FrameNumber >= opt_.MaxFrames[size_t(type)]) return -1;
  }
  // Stays -1 when no stream could vote; the caller then retries only if some file was merely
  // waiting for data.
  return fileIndex;
}

void TCustomFFmpeg::Transcode() {
  // Run before setup too, so nothing is opened or read before a resume.
  PausePoint();  // a job started suspended reads nothing before it is resumed
  preparer_->AddVideoHooks(opt_.VideoHooks);
  try {
    SetupTranscode();
  } catch (...) {
    // A failed setup leaves no half-built run tables behind.
    FreeRunTables();
    throw;
  }
  decoded_.reset(ff::av_frame_alloc());
  TPacketPtr pkt(ff::av_packet_alloc());
  if (!decoded_ || !pkt) Raise("Not enough memory");
  runStartTime_ = lastReportTime_ = ff::av_gettime_relative();
  currentJoinedInput_ = 0;
  generatedAudio_ = false;
  // Set if any audio output is silent or padded; it makes TopUpAudio run after every packet.
  for (auto& o : runOutputs_) generatedAudio_ |= o->Audio && (o->Setup->Silent || o->File->PadAudio);
  int noPacketCount = 0;

  while (!stopRequested_) {
    PausePoint();
    if (stopRequested_) break;
    const int fileIndex = ChooseInput();
    if (fileIndex < 0) {
      // Some files only had no data yet: clear their marks, wait 10 ms and ask again. Otherwise
      // the run is over.
      if (!joined_ && noPacketCount) {
        for (auto& f : runFiles_) f.NoPacket = false;
        noPacketCount = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      break;
    }
    // The size limit is checked against the first output's current write position before each
    // read, so the file can pass it by up to one packet's output.
    if (opt_.LimitFileSize && outputs_[0]->Ctx->pb && ff::avio_seek(outputs_[0]->Ctx->pb, 0, SEEK_CUR) > opt_.LimitFileSize)
      break;
    TInputFile& input = *inputs_[size_t(fileIndex)];
    AVFormatContext* ic = input.Ctx.get();
    const int ret = ff::av_read_frame(ic, pkt.get());
    // A file with no data now is skipped until some file delivers a packet (see the reset just
    // after a successful read).
    if (ret == AVERROR(EAGAIN)) {
      runFiles_[size_t(fileIndex)].NoPacket = true;
      ++noPacketCount;
      continue;
    }
    // End of file or a read error ends this input. With -shortest the run ends; joined inputs go
    // on to the next file; otherwise the other files keep going.
    if (ret < 0) {
      runFiles_[size_t(fileIndex)].Eof = true;
      if (opt_.OptShortest && !joined_) break;
      if (joined_ && !JoinSwitch()) break;
      continue;
    }
    for (auto& f : runFiles_) f.NoPacket = false;
    noPacketCount = 0;
    const TInputFileRun& file = runFiles_[size_t(fileIndex)];
    // Packets of streams that appeared after setup have no record and are dropped.
    if (pkt->stream_index >= file.StreamCount) {
      ff::av_packet_unref(pkt.get());
      continue;
    }
    TInputStreamRun& ist = *runInputs_[size_t(file.FirstStream + pkt->stream_index)];
    if (ist.Free) {
      ff::av_packet_unref(pkt.get());
      continue;
    }
    const AVRational tb = ist.St->time_base;
    // The input's offset is kept in microseconds and converted to this stream's time base. A scale
    // of 0 leaves the times unscaled.
    const int64_t offset = ff::av_rescale_q(input.TsOffset, AV_TIME_BASE_Q, tb);
    if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += offset;
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += offset;
    const double scale = input.TsScale[size_t(ist.StreamIndex) % input.TsScale.size()];
    if (scale != 0) {
      if (pkt->pts != AV_NOPTS_VALUE) pkt->pts = std::llrint(double(pkt->pts) * scale);
      if (pkt->dts != AV_NOPTS_VALUE) pkt->dts = std::llrint(double(pkt->dts) * scale);
    }
    // Only for formats that declare timestamp discontinuities, and only without -copyts. A jump
    // beyond the threshold from the expected time, or a step back of more than 1 µs behind Pts, is
    // absorbed into the offset. E.g. threshold 10 s, NextPts 5 s, dts 65 s gives delta 60 s, so
    // the offset drops by 60 s and the packet lands at 5 s.
    if (pkt->dts != AV_NOPTS_VALUE && ist.NextPts != kNoTime && (ic->iformat->flags & AVFMT_TS_DISCONT) &&
        !opt_.CopyTs) {
      const int64_t dtsUs = ff::av_rescale_q(pkt->dts, tb, AV_TIME_BASE_Q);
      const int64_t delta = dtsUs - ist.NextPts;
      if (std::llabs(delta) > int64_t(opt_.DtsDeltaThreshold * AV_TIME_BASE) || dtsUs + 1 < ist.Pts) {
        input.TsOffset -= delta;
        if (opt_.Verbose > 2)
          Log(llVerbose, Format("timestamp discontinuity %lld, new offset= %lld", (long long)delta,
                                (long long)input.TsOffset));
        const int64_t shift = ff::av_rescale_q(delta, AV_TIME_BASE_Q, tb);
        pkt->dts -= shift;
        if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= shift;
      }
    }
    // At or past start plus recording time, the stream stops voting in ChooseInput and its packets
    // are dropped.
    if (opt_.RecordingTime != INT64_MAX && pkt->dts != AV_NOPTS_VALUE &&
        ff::av_compare_ts(pkt->dts, tb, opt_.RecordingTime + opt_.StartTime, AV_TIME_BASE_Q) >= 0) {
      ist.PastRecordingTime = true;
      ff::av_packet_unref(pkt.get());
      continue;
    }
    // Decode errors are counted per stream for RequireEncodedFrames. They abort the run only with
    // ExitOnError; otherwise the packet is skipped.
    try {
      ProcessPacket(ist, pkt.get());
    } catch (const TDecodeError&) {
      ++ist.DecodeErrors;
      const std::string text = Format("Error while decoding stream #%d.%d (%s)", ist.FileIndex, ist.StreamIndex,
                                      MediaTypeName(ist.MediaType()).c_str());
      ff::av_packet_unref(pkt.get());
      if (opt_.ExitOnError) Raise(text);
      if (opt_.Verbose >= 0) Log(llVerbose, text);
      continue;
    }
    ff::av_packet_unref(pkt.get());
    if (generatedAudio_) TopUpAudio(false);
    const int64_t now = ff::av_gettime_relative();
    // Both times are microseconds, so reports come at most once per ProgressInterval.
    if (now - lastReportTime_ > ProgressInterval) {
      lastReportTime_ = now;
      Report(false, fileIndex);
    }
  }

  // Each decoder is drained once with a null packet. Flushed also guards against streams already
  // drained by JoinSwitch or TopUpAudio, and errors while draining are ignored.
  for (auto& i : runInputs_) {
    if (!i->DecodingNeeded || i->Flushed) continue;
    try {
      ProcessPacket(*i, nullptr);
    } catch (const TDecodeError&) {
    }
    i->Flushed = true;
  }
  // Pictures first: padded sound and silent tracks last as long as the video.
  for (auto& o : runOutputs_)
    if (o->EncoderOpen && o->Video) o->Video->Flush();
  // The final top-up pads every silent or padded track to its video's end.
  if (generatedAudio_) TopUpAudio(true);
  for (auto& o : runOutputs_)
    if (o->EncoderOpen && o->Audio) o->Audio->Flush();
  // Skipped after a stop, so a stopped task does not turn into an error.
  if (!stopRequested_) RequireEncodedFrames();
  FinishPassLogs();
  // An output file held in consecutive entries gets only one trailer.
  const TOutputFile* last = nullptr;
  for (auto& out : outputs_) {
    if (out.get() == last) continue;
    last = out.get();
    const int ret = ff::av_write_trailer(out->Ctx.get());
    if (ret < 0) Raise(tavo::ErrorText(out->FileName, ret));
  }
  Report(true, -1);
  CloseCodecs();
  // Completed only when the loop ended without a stop request.
  completed_ = !stopRequested_;
  FreeRunTables();
}

// A null packet drains the stream's decoder. Pts and NextPts are microseconds on the input's
// timeline.
void TCustomFFmpeg::ProcessPacket(TInputStreamRun& ist, AVPacket* pkt) {
  const AVRational tb = ist.St->time_base;
  // On the stream's first packet the prediction starts from the current time.
  if (ist.NextPts == kNoTime) ist.NextPts = ist.Pts;
  if (pkt && pkt->dts != AV_NOPTS_VALUE) ist.NextPts = ist.Pts = ff::av_rescale_q(pkt->dts, tb, AV_TIME_BASE_Q);

  if (opt_.RateEmu) {
    const int64_t elapsed = ff::av_gettime() - ist.StartWall;
    // Sleeps only when the stream is more than 1 ms ahead of the wall clock, rounded down to whole
    // milliseconds. E.g. Pts 2,000,000 against 1,500,300 elapsed sleeps 499,000 µs.
    if (ist.Pts > elapsed + 1000) ff::av_usleep(unsigned((ist.Pts - elapsed) / 1000 * 1000));
  }
  // Stream copy: the next time is predicted from the packet duration, else one audio frame (1024
  // samples at 48000 Hz is 21,333 µs), else one video frame at the average rate.
  if (!ist.DecodingNeeded) {
    if (!pkt) return;
    ist.Pts = ist.NextPts;
    const AVCodecParameters* par = ist.St->codecpar;
    if (pkt->duration > 0) {
      ist.NextPts += ff::av_rescale_q(pkt->duration, tb, AV_TIME_BASE_Q);
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0 && par->frame_size > 0) {
      ist.NextPts += int64_t(AV_TIME_BASE) * par->frame_size / par->sample_rate;
    } else if (par->codec_type == AVMEDIA_TYPE_VIDEO && ist.St->avg_frame_rate.num > 0) {
      ist.NextPts += ff::av_rescale_q(1, av_inv_q(ist.St->avg_frame_rate), AV_TIME_BASE_Q);
    }
    // Packets before the start time are not copied, but their times still move the stream on.
    if (opt_.StartTime != 0 && ist.Pts < opt_.StartTime) return;
    for (auto& o : runOutputs_)
      if (o->Source == &ist && o->Active && !o->EncodingNeeded) CopyPacket(*o, ist, pkt);
    return;
  }
  DecodeAndDistribute(ist, pkt);
}

void TCustomFFmpeg::DecodeAndDistribute(TInputStreamRun& ist, AVPacket* pkt) {
  AVCodecContext* dec = ist.Src->Dec.get();
  const AVRational tb = ist.St->time_base;
  if (ist.MediaType() == AVMEDIA_TYPE_SUBTITLE) {
    // Subtitles are decoded a whole packet at a time, so there is nothing to drain.
    if (!pkt) return;
    TDecodedSubtitle decoded;
    AVSubtitle& sub = decoded.Sub;
    int got = 0;
    if (ff::avcodec_decode_subtitle2(dec, &sub, &got, pkt) < 0) throw TDecodeError("subtitle");
    if (!got) return;
    const int64_t pts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : AV_NOPTS_VALUE;
    if (opt_.StartTime == 0 || ist.Pts >= opt_.StartTime)
      for (auto& o : runOutputs_)
        if (o->Source == &ist && o->Active && o->EncodingNeeded) EncodeSubtitle(*o, ist, &sub, pts);
    // Drawn pictures take every subtitle: one shown before the cut may last into it.
    int64_t startUs = 0, endUs = 0;
    ShownTimes(sub, *pkt, tb, ist.Pts, startUs, endUs);
    for (auto& o : runOutputs_)
      if (o->Burn == &ist && o->Video) o->Video->AddSubtitle(sub, startUs, endUs);
    return;
  }
  // EOF and EAGAIN are tolerated here: the loop below takes whatever frames are pending, and
  // EAGAIN means there are frames to take first.
  int ret = ff::avcodec_send_packet(dec, pkt);
  if (ret < 0 && ret != AVERROR_EOF && ret != AVERROR(EAGAIN)) throw TDecodeError("send");
  for (;;) {
    ret = ff::avcodec_receive_frame(dec, decoded_.get());
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
    if (ret < 0) throw TDecodeError("receive");
    AVFrame* frame = decoded_.get();
    ++ist.FramesDecoded;
    const int64_t ts = frame->best_effort_timestamp;
    // The best-effort timestamp, or the time predicted from the previous frame when there is none.
    ist.Pts = ts != AV_NOPTS_VALUE ? ff::av_rescale_q(ts, tb, AV_TIME_BASE_Q) : ist.NextPts;
    int64_t duration = 0;
    if (ist.MediaType() == AVMEDIA_TYPE_AUDIO) {
      // Audio length comes from the sample count, e.g. 1024 samples at 44100 Hz is 23,219 µs.
      // Video uses the packet duration, else the average frame rate.
      if (frame->sample_rate > 0) duration = int64_t(frame->nb_samples) * AV_TIME_BASE / frame->sample_rate;
    } else if (frame->pkt_duration > 0) {
      duration = ff::av_rescale_q(frame->pkt_duration, tb, AV_TIME_BASE_Q);
    } else if (ist.St->avg_frame_rate.num > 0) {
      duration = ff::av_rescale_q(1, av_inv_q(ist.St->avg_frame_rate), AV_TIME_BASE_Q);
    }
    ist.NextPts = ist.Pts + duration;
    // Only the part of the frame inside the cut, if any, goes on. decoded_ is reused for the next
    // frame once unreferenced.
    if (AVFrame* part = FrameInWindow(ist, frame)) DistributeFrame(ist, part);
    ff::av_frame_unref(frame);
  }
}

void TCustomFFmpeg::DistributeFrame(TInputStreamRun& ist, AVFrame* frame) {
  const int type = ist.MediaType();
  if (type == AVMEDIA_TYPE_VIDEO)  // also counts the picture
    preparer_->Prepare(frame, ist.Pts, ist.Src->Head.get(), ist.Src->HeadPlanned ? &ist.Src->Tags : nullptr);
  // Scaled once, in place, before any output sees it, so every output of this source gets the
  // changed volume.
  if (type == AVMEDIA_TYPE_AUDIO && opt_.AudioVolume != 256) ApplyVolume(frame, opt_.AudioVolume);
  for (auto& o : runOutputs_) {
    TOutputStreamRun& ost = *o;
    if (ost.Source != &ist || !ost.Active || !ost.EncodingNeeded) continue;
    if (type == AVMEDIA_TYPE_VIDEO && ost.Video) ost.Video->Encode(ist, frame);
    if (type == AVMEDIA_TYPE_AUDIO && ost.Audio) ost.Audio->Encode(ist, frame);
  }
}

void TCustomFFmpeg::CopyPacket(TOutputStreamRun& ost, TInputStreamRun& ist, const AVPacket* pkt) {
  // A copied stream starts at its first keyframe unless told to copy the frames before it.
  if (!ost.FrameNumber && !(pkt->flags & AV_PKT_FLAG_KEY) && !opt_.CopyInitialNonkeyFrames) return;
  TPacketPtr out(ff::av_packet_alloc());
  if (!out || ff::av_packet_ref(out.get(), pkt) < 0) Raise("Not enough memory");
  const AVRational itb = ist.St->time_base, otb = ost.St()->time_base;
  // Times move into the output time base with the start time taken off. E.g. StartTime 10 s, otb
  // 1/1000, pts 12,000 gives 2,000; a missing dts comes from ist.Pts.
  const int64_t startOffset = ff::av_rescale_q(opt_.StartTime, AV_TIME_BASE_Q, otb);
  out->pts = pkt->pts != AV_NOPTS_VALUE ? ff::av_rescale_q(pkt->pts, itb, otb) - startOffset : AV_NOPTS_VALUE;
  out->dts = (pkt->dts == AV_NOPTS_VALUE ? ff::av_rescale_q(ist.Pts, AV_TIME_BASE_Q, otb)
                                         : ff::av_rescale_q(pkt->dts, itb, otb)) -
             startOffset;
  out->duration = ff::av_rescale_q(pkt->duration, itb, otb);
  out->pos = -1;
  // A copied subtitle shown before the output starts keeps what is left of it;
  // left negative, the muxer would move every stream later.
  if (ost.Setup->MediaType == AVMEDIA_TYPE_SUBTITLE && out->pts != AV_NOPTS_VALUE && out->pts < 0) {
    int64_t start = out->pts, length = out->duration;
    // A subtitle that ends before the output starts is dropped.
    if (!ClipLeadingSubtitle(start, length)) return;
    out->pts = out->dts = start;
    out->duration = length;
  }
  // The furthest end written becomes this stream's OutputTime.
  const double end = double(out->dts + out->duration) * av_q2d(otb);
  if (end > ost.CopySeconds) ost.CopySeconds = end;
  (ost.Setup->MediaType == AVMEDIA_TYPE_VIDEO ? videoBytes_ : audioBytes_) += out->size;
  if (ost.Setup->MediaType == AVMEDIA_TYPE_VIDEO) ++ost.NextPts;
  // Counts copied packets toward the keyframe check above and the frame limits in ChooseInput.
  ++ost.FrameNumber;
  WritePacket(ost, out.get());
}

// -1 when the file has no active video stream, which TopUpAudio takes as nothing to pad to.
double TCustomFFmpeg::VideoEnd(const TOutputFile* file) const {
  double end = -1;
  for (auto& o : runOutputs_)
    if (o->File == file && o->Active && o->Setup->MediaType == AVMEDIA_TYPE_VIDEO) end = std::max(end, OutputTime(*o));
  return end;
}

void TCustomFFmpeg::TopUpAudio(bool atEnd) {
  // Sound that lags its video by this much has ended: padding starts before
  // the muxer, which holds pictures for at most 10 s, writes them without sound.
  constexpr double kPadLead = 5.0;
  for (auto& o : runOutputs_) {
    TOutputStreamRun& ost = *o;
    if (!ost.Audio || !ost.EncoderOpen || !(ost.Setup->Silent || ost.File->PadAudio)) continue;
    const double video = VideoEnd(ost.File);
    if (video <= 0) continue;
    // During the loop a padded track waits until it is 5 s behind its video. Silent tracks follow
    // the video after every packet.
    if (!atEnd && !ost.Setup->Silent) {
      if (video - OutputTime(ost) < kPadLead) continue;
      // The sound's input has ended: what its decoder holds goes before the silence.
      TInputStreamRun* src = ost.Source;
      // Sound still held in the decoder of an ended input is encoded before the silence that
      // follows it.
      if (src && src->DecodingNeeded && !src->Flushed && runFiles_[size_t(src->FileIndex)].Eof) {
        try {
          ProcessPacket(*src, nullptr);
        } catch (const TDecodeError&) {
        }
        src->Flushed = true;
      }
    }
    // The target is in encoder ticks: 12.5 s of video at a 1/48000 time base is 600,000.
    ost.Audio->PadTo(std::llround(video / av_q2d(ost.Enc()->time_base)));
  }
}

void TCustomFFmpeg::WritePacket(TOutputStreamRun& ost, AVPacket* pkt) {
  pkt->stream_index = ost.St()->index;
  AVFormatContext* oc = ost.File->Ctx.get();
  // Through the stream's bitstream filters, one after the other.
  std::vector<TPacketPtr> current;
  current.emplace_back(ff::av_packet_alloc());
  ff::av_packet_move_ref(current.back().get(), pkt);
  // Each filter takes every packet from the stage before it, and one packet in may give none or
  // several out. Without filters the packet is written as it is.
  for (auto& bsf : ost.Bitstream) {
    std::vector<TPacketPtr> next;
    for (auto& p : current) {
      int ret = ff::av_bsf_send_packet(bsf.get(), p.get());
      if (ret >= 0) {
        for (;;) {
          TPacketPtr outPkt(ff::av_packet_alloc());
          ret = ff::av_bsf_receive_packet(bsf.get(), outPkt.get());
          if (ret < 0) break;
          next.push_back(std::move(outPkt));
        }
        // EAGAIN and EOF from receive only mean the filter has nothing more for now.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) ret = 0;
      }
      // A failed packet is lost; the others still go on unless ExitOnError is set.
      if (ret < 0) {
        const std::string text =
            tavo::ErrorText(Format("%s failed for stream %d, codec %s", bsf->filter->name, pkt->stream_index,
                             ost.Setup->StreamCopy || !ost.Setup->Encoder ? "copy" : ost.Setup->Encoder->name),
                      ret);
        if (opt_.ExitOnError) Raise(text);
        Log(llError, text);
      }
    }
    current = std::move(next);
  }
  for (auto& p : current) {
    p->stream_index = ost.St()->index;
    // Times are repaired after the filters, just before the muxer sees them.
    RepairPacketTimes(ost, p.get());
    const int ret = ff::av_interleaved_write_frame(oc, p.get());
    if (ret < 0) Raise(tavo::ErrorText("av_interleaved_write_frame()", ret));
    // Read by RequireEncodedFrames to tell an empty stream.
    ++ost.PacketsWritten;
  }
}

void TCustomFFmpeg::RequireEncodedFrames() {
  // Pictures or sound asked for and none written: an input that could not be
  // decoded (or a cut past its end) leaves no conversion, only its headers.
  // Sound whose packets could not be decoded at all beside a picture that
  // was converted is the exception: the file keeps its picture (as the
  // ffmpeg CLI does), its sound track stays empty, and a warning says so.
  auto pictureWritten = [&](const TOutputFile* file) {
    for (auto& o : runOutputs_)
      if (o->File == file && o->Setup->MediaType == AVMEDIA_TYPE_VIDEO && o->PacketsWritten > 0) return true;
    return false;
  };
  for (auto& o : runOutputs_) {
    const TOutputStreamRun& ost = *o;
    const int type = ost.Setup->MediaType;
    // Later slots of a joined run have handed their streams to the first slot, so they are not
    // checked.
    if (!ost.EncodingNeeded || (joined_ && ost.FileIndex > 0)) continue;
    // Only video and audio that are asked to have at least one frame.
    if ((type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) || opt_.MaxFrames[size_t(type)] <= 0) continue;
    if (ost.PacketsWritten > 0) continue;
    const std::string text = Format("No frame could be encoded for output stream #%d.%d (%s)", ost.FileIndex,
                                    ost.Index, MediaTypeName(type).c_str());
    const TInputStreamRun* src = ost.Source;
    if (type == AVMEDIA_TYPE_AUDIO && src && pictureWritten(ost.File)) {
      // That stream's failure has been reported already.
      if (src->Undecodable) continue;  // told when its decoder could not be opened
      if (src->DecodeErrors > 0 && src->FramesDecoded == 0) {
        Warn(Format("Input stream #%d.%d (Audio) could not be decoded: the output has no sound from it",
                    src->FileIndex, src->StreamIndex));
        continue;
      }
    }
    Raise(text);
  }
}

bool TCustomFFmpeg::JoinSwitch() {
  // Drains every decoder of the input that just ended, so its last frames are kept. Returns false
  // at the last input.
  const int cur = currentJoinedInput_;
  const TInputFileRun& file = runFiles_[size_t(cur)];
  for (int s = 0; s < file.StreamCount; ++s) {
    TInputStreamRun& ist = *runInputs_[size_t(file.FirstStream + s)];
    if (!ist.DecodingNeeded || ist.Flushed) continue;
    try {
      ProcessPacket(ist, nullptr);
    } catch (const TDecodeError&) {
    }
    ist.Flushed = true;
  }
  if (cur + 1 >= int(inputs_.size())) return false;
  double end = 0;
  for (auto& o : runOutputs_)
    if (o->FileIndex == 0) end = std::max(end, OutputTime(*o));
  const int next = cur + 1;
  // The next input starts where the output so far ends: 63.2 s adds 63,200,000 µs to its offset.
  inputs_[size_t(next)]->TsOffset += std::llround(end * AV_TIME_BASE);
  // The first slot's records take the next input's streams, so counting goes on.
  for (auto& o : runOutputs_) {
    if (o->FileIndex != 0) continue;
    for (auto& other : runOutputs_) {
      if (other->FileIndex == next && other->Index == o->Index) {
        o->Source = other->Source;
        o->Sync = other->Sync;
      }
    }
  }
  currentJoinedInput_ = next;
  return true;
}

void TCustomFFmpeg::CloseCodecs() {
  // Under the shared codec lock. Each codec is marked closed first, so a second call does nothing.
  std::lock_guard lock(CodecLock());
  for (auto& o : runOutputs_) {
    if (!o->EncoderOpen) continue;
    o->EncoderOpen = false;
    // In a joined run, encoders of later slots are only marked closed here.
    if (o->FileIndex > 0 && joined_) continue;
    ff::av_freep(&o->Enc()->stats_in);
    ff::avcodec_close(o->Enc());
  }
  for (auto& i : runInputs_) {
    if (!i->DecoderOpen) continue;
    i->DecoderOpen = false;
    ff::avcodec_close(i->Src->Dec.get());
  }
}

// Called after a failed setup, at the end of Transcode and from CleanupRun; clearing empty tables
// twice does no harm.
void TCustomFFmpeg::FreeRunTables() {
  runOutputs_.clear();
  runInputs_.clear();
  runFiles_.clear();
  if (vstatsFile_) {
    std::fclose(vstatsFile_);
    vstatsFile_ = nullptr;
  }
}

void TCustomFFmpeg::CleanupRun() {
  FreeRunTables();
  FreeFiles(HasError(), true);
}

void TCustomFFmpeg::EncodeSubtitle(TOutputStreamRun& ost, TInputStreamRun& ist, AVSubtitle* sub, int64_t pts) {
  if (pts == AV_NOPTS_VALUE) {
    if (opt_.ExitOnError) Raise("Subtitle packets must have a pts");
    Log(llError, "Subtitle packets must have a pts");
    return;
  }
  // Once the encoder has refused one subtitle, this stream gets no more.
  if (ost.SubtitleFailed) return;
  AVCodecContext* enc = ost.Enc();
  constexpr int kBufferSize = 1 << 20;
  std::vector<uint8_t> buffer(kBufferSize);
  const bool dvb = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
  // Microseconds from the output's start, so times before the cut are negative.
  const int64_t ptsUs = ff::av_rescale_q(pts, ist.St->time_base, AV_TIME_BASE_Q) - opt_.StartTime;
  const uint32_t start = sub->start_display_time, end = sub->end_display_time;
  // Shown before the output starts: only what is left of it, from 0.
  int64_t shownUs = ptsUs + int64_t(start) * 1000, lengthUs = int64_t(end - start) * 1000;
  // An open-ended or reversed subtitle has no known length (0), and the encoder then gets end −
  // start unchanged.
  if (end == UINT32_MAX || end < start) lengthUs = 0;
  if (shownUs < 0 && !ClipLeadingSubtitle(shownUs, lengthUs)) return;
  // DVB is encoded twice: the second pass has no rectangles and clears the screen when the
  // subtitle ends.
  for (int i = 0; i < (dvb ? 2 : 1); ++i) {
    sub->pts = shownUs;
    sub->end_display_time = lengthUs > 0 ? uint32_t(lengthUs / 1000) : end - start;
    sub->start_display_time = 0;
    if (i == 1) sub->num_rects = 0;
    const int size = ff::avcodec_encode_subtitle(enc, buffer.data(), kBufferSize, sub);
    if (size < 0) {
      // An optional track never fails the conversion: it ends here.
      ost.SubtitleFailed = true;
      const std::string line = Format("subtitle #%d.%d: the encoder refused it, the output's subtitles end at %.3f s",
                                      ist.FileIndex, ist.StreamIndex, double(shownUs) / AV_TIME_BASE);
      droppedStreams_.push_back(line);
      Log(llWarning, Format("Output #%d: %s", ost.FileIndex, line.c_str()));
      return;
    }
    TPacketPtr pkt(ff::av_packet_alloc());
    if (!pkt || ff::av_new_packet(pkt.get(), size) < 0) Raise("Not enough memory");
    std::memcpy(pkt->data, buffer.data(), size_t(size));
    pkt->pts = ff::av_rescale_q(sub->pts, AV_TIME_BASE_Q, ost.St()->time_base);
    pkt->duration = ff::av_rescale_q(sub->end_display_time, AVRational{1, 1000}, ost.St()->time_base);
    // DVB times move by 90 ticks per millisecond, as in a 90 kHz time base. The first packet adds
    // 0 (start is reset above); the clearing packet lands at the subtitle's end.
    if (dvb) pkt->pts += 90 * (i == 0 ? sub->start_display_time : sub->end_display_time);
    pkt->dts = pkt->pts;
    WritePacket(ost, pkt.get());
  }
}

}  // namespace tavo

/*
 * Turns decoded audio frames into encoded packets for one output stream. Encode picks a skip or a
 * silence fill from the sync method, and Resampler rebuilds the converter whenever the input's
 * rate, format or layout changes. Push then queues samples (converted when a resampler exists) in
 * the FIFO, and EncodeFrames cuts encoder-sized frames from it. SendFrame stamps each frame from
 * ost_.NextPts and hands the packets to the job. Setup must run after the encoder opens and before
 * Encode; Flush empties the resampler, the FIFO and then the encoder.
 */
#include "engine/audio_path.h"

#include <algorithm>
#include <cmath>

#include "engine/ffmpeg_exception.h"
#include "engine/option_state.h"
#include "engine/path_job.h"
#include "engine/run_tables.h"

namespace tavo {

// A failed frame or packet allocation is only caught in Setup.
TAudioPath::TAudioPath(IPathJob& job, TOutputStreamRun& ost)
    : job_(job), ost_(ost), frame_(ff::av_frame_alloc()), packet_(ff::av_packet_alloc()) {}

// The FIFO and the copied layout are held raw and released here; a copied layout may own memory.
TAudioPath::~TAudioPath() {
  if (fifo_) ff::av_audio_fifo_free(fifo_);
  ff::av_channel_layout_uninit(&inLayout_);
}

void TAudioPath::Setup() {
  const AVCodecContext* enc = ost_.Enc();
  // The FIFO starts at 1024 samples in the encoder's format and grows as writes need.
  if (!fifo_) fifo_ = ff::av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, 1024);
  if (!fifo_ || !frame_ || !packet_) Raise("av_fifo_alloc fail");
}

void TAudioPath::Resampler(const AVFrame* samples) {
  AVCodecContext* enc = ost_.Enc();
  const TOptionState& opt = job_.Options();
  const bool changed = samples->sample_rate != inRate_ || samples->format != inFormat_ ||
                       ff::av_channel_layout_compare(&samples->ch_layout, &inLayout_) != 0;
  // Skips the rebuild when nothing changed and a converter exists or none is needed.
  if (!changed && (swr_ || !resample_)) return;
  if (changed) {
    swr_.reset();
    inRate_ = samples->sample_rate;
    inFormat_ = samples->format;
    ff::av_channel_layout_uninit(&inLayout_);
    ff::av_channel_layout_copy(&inLayout_, &samples->ch_layout);
  }
  // Sync methods above 1 need a converter even when formats match, because drift compensation goes
  // through it.
  resample_ = inRate_ != enc->sample_rate || inFormat_ != enc->sample_fmt ||
              ff::av_channel_layout_compare(&inLayout_, &enc->ch_layout) != 0 || opt.AudioSyncMethod > 1;
  if (!resample_) return;
  SwrContext* s = nullptr;
  // The comma hands s to swr_ before swr_init, so a context that fails to initialise is still
  // owned.
  if (ff::swr_alloc_set_opts2(&s, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &inLayout_,
                              AVSampleFormat(inFormat_), inRate_, 0, nullptr) < 0 ||
      (swr_.reset(s), ff::swr_init(s) < 0))
    Raise(Format("Can not resample %d channels @ %d Hz to %d channels @ %d Hz", inLayout_.nb_channels, inRate_,
                 enc->ch_layout.nb_channels, enc->sample_rate));
}

// Converts count input samples (in the input's format) and queues them.
void TAudioPath::Push(const uint8_t* const* data, int count) {
  AVCodecContext* enc = ost_.Enc();
  if (!swr_) {
    if (ff::av_audio_fifo_write(fifo_, reinterpret_cast<void**>(const_cast<uint8_t**>(data)), count) < count)
      Raise("av_fifo_realloc2() failed");
    return;
  }
  // An upper bound on output for count inputs plus what the converter buffers; Flush's call with
  // no input drains that buffer.
  const int room = ff::swr_get_out_samples(swr_.get(), count);
  if (room <= 0) return;
  TFramePtr out(ff::av_frame_alloc());
  out->format = enc->sample_fmt;
  out->nb_samples = room;
  ff::av_channel_layout_copy(&out->ch_layout, &enc->ch_layout);
  if (ff::av_frame_get_buffer(out.get(), 0) < 0) Raise("Out of memory in do_audio_out");
  const int got = ff::swr_convert(swr_.get(), out->extended_data, room, const_cast<const uint8_t**>(data), count);
  if (got < 0) Raise("Audio resampling failed");
  if (got > 0 && ff::av_audio_fifo_write(fifo_, reinterpret_cast<void**>(out->extended_data), got) < got)
    Raise("av_fifo_realloc2() failed");
}

// Silence in the input's format, through the resampler when there is one.
void TAudioPath::Silence(int64_t count) {
  // With a converter, silence is made in the input's format and rate and goes through it like real
  // samples, so count is in input samples.
  const bool input = swr_ != nullptr;
  const AVCodecContext* enc = ost_.Enc();
  TFramePtr silence(ff::av_frame_alloc());
  if (!silence) Raise("Out of memory in do_audio_out");
  silence->format = input ? inFormat_ : enc->sample_fmt;
  // A second at a time, encoded as it goes: the FIFO stays small.
  silence->nb_samples = int(std::min<int64_t>(count, std::max(input ? inRate_ : enc->sample_rate, 1024)));
  ff::av_channel_layout_copy(&silence->ch_layout, input ? &inLayout_ : &enc->ch_layout);
  if (ff::av_frame_get_buffer(silence.get(), 0) < 0) Raise("Out of memory in do_audio_out");
  ff::av_samples_set_silence(silence->extended_data, 0, silence->nb_samples, silence->ch_layout.nb_channels,
                             AVSampleFormat(silence->format));
  while (count > 0) {
    const int n = int(std::min<int64_t>(count, silence->nb_samples));
    Push(silence->extended_data, n);
    EncodeFrames(false);
    count -= n;
  }
}

void TAudioPath::PadTo(int64_t endSample) {
  // NextPts plus Held is where the next queued sample will land, in encoder samples.
  const double missing = double(endSample) - (double(ost_.NextPts) + Held());
  if (missing < 1) return;
  // Converted to input samples when resampling: 4800 missing at 48000 Hz from 44100 Hz input gives
  // 4410.
  Silence(std::llrint(swr_ ? missing * inRate_ / ost_.Enc()->sample_rate : missing));
}

bool TAudioPath::FillGap(double samples) {
  const double rate = ost_.Enc()->sample_rate;
  // The end of the hole, in seconds.
  const double gapEnd = (double(ost_.NextPts) + Held() + samples) / rate;
  if (gapEnd > job_.FillLimit(ost_)) {
    // A dropped hole is remembered so that later wanted positions are moved back by it.
    gapShift_ += samples;
    job_.GapDropped(ost_, samples / rate);
    return false;
  }
  Silence(std::llrint(samples * inRate_ / rate));
  return true;
}

double TAudioPath::Held() const {
  // The converter's delay is asked for at the encoder's rate, so both terms are encoder samples.
  return double(ff::av_audio_fifo_size(fifo_)) +
         (swr_ ? double(ff::swr_get_delay(swr_.get(), ost_.Enc()->sample_rate)) : 0);
}

int TAudioPath::KeepInStep(double wanted, const AVFrame* samples) {
  const AVCodecContext* enc = ost_.Enc();
  const double toInput = double(samples->sample_rate) / enc->sample_rate;
  if (!started_) {
    started_ = true;
    // The first block sets the count at its wanted position; only when that gap is filled or
    // dropped does it restart from 0.
    ost_.NextPts = std::llrint(wanted);
    // A late start is filled with silence when pictures go with the sound, so
    // that containers without sound timestamps (AVI) keep the offset too; one
    // far too late is dropped.
    const bool video = job_.VideoEnd(ost_.File) >= 0;
    if (ost_.NextPts > 0 && (video || double(ost_.NextPts) / enc->sample_rate > job_.FillLimit(ost_))) {
      const double gap = double(ost_.NextPts);
      ost_.NextPts = 0;
      FillGap(gap);
    }
    return 0;
  }
  // Timestamps that stray by less than a frame are jitter: the sample count
  // goes on. Beyond that, a hole gets silence and an overlap loses samples,
  // so the output never goes back in time and stays with the pictures.
  const double tolerance = std::max(double(samples->nb_samples) / toInput, double(enc->frame_size));
  const double delta = wanted - double(ost_.NextPts);
  if (delta > tolerance) {
    FillGap(delta);
  } else if (delta < -tolerance) {
    // An overlap longer than DtsDeltaThreshold seconds is taken as a jump; the negative shift
    // raises later wanted positions to meet the count.
    if (-delta > double(job_.Options().DtsDeltaThreshold) * enc->sample_rate) {
      gapShift_ += delta;  // a jump back: the count goes on from here
      return 0;
    }
    // The overlap in input samples, at most the whole frame.
    return int(std::min<int64_t>(std::llrint(-delta * toInput), samples->nb_samples));
  }
  return 0;
}

void TAudioPath::Encode(TInputStreamRun& ist, const AVFrame* samples) {
  const TOptionState& opt = job_.Options();
  AVCodecContext* enc = ost_.Enc();
  Resampler(samples);
  const int encRate = enc->sample_rate, decRate = samples->sample_rate;
  // Seconds of the sync stream past the job's start; wanted positions are this times the encoder
  // rate, less dropped gaps and queued samples.
  const double syncTime = double(ost_.Sync->Pts - opt.StartTime) / AV_TIME_BASE;
  const double held = Held();
  int skip = 0;
  if (opt.AudioSyncMethod == 0) {
    skip = KeepInStep(syncTime * encRate - gapShift_ - held, samples);
    if (skip >= samples->nb_samples) return;
  } else {
    const double delta = syncTime * encRate - gapShift_ - double(ost_.NextPts) - held;
    const double idelta = delta * decRate / encRate;
    // Drift of up to 50 samples is left alone.
    if (std::fabs(delta) > 50) {
      // The first frame or a drift beyond AudioDriftThreshold seconds is corrected at once;
      // smaller drift is spread by the converter.
      if (ist.FirstFrame || std::fabs(delta) > opt.AudioDriftThreshold * encRate) {
        if (idelta < 0) {
          skip = int(std::min<double>(-idelta, samples->nb_samples));
          if (opt.Verbose > 2) job_.Log(llVerbose, Format("discarding %d audio samples", int(-delta)));
          ist.FirstFrame = false;
          if (skip >= samples->nb_samples) return;
        } else {
          if (opt.Verbose > 2) job_.Log(llVerbose, Format("adding %d audio samples of silence", int(delta)));
          ist.FirstFrame = false;
          if (int64_t(idelta) > 0) FillGap(delta);
        }
      } else if (opt.AudioSyncMethod > 1 && swr_) {
        // At most method samples per second of encoder samples: with delta 300 and method 100, 100
        // is asked.
        const int comp = std::clamp(int(delta), -opt.AudioSyncMethod, opt.AudioSyncMethod);
        if (opt.Verbose > 2)
          job_.Log(llVerbose, Format("compensating audio timestamp drift:%f compensation:%d in:%d", delta, comp, encRate));
        ff::swr_set_compensation(swr_.get(), comp, encRate);
      }
    }
  }
  const uint8_t* data[AV_NUM_DATA_POINTERS] = {};
  const bool planar = ff::av_sample_fmt_is_planar(AVSampleFormat(samples->format));
  const int bytes = ff::av_get_bytes_per_sample(AVSampleFormat(samples->format));
  // Packed sound interleaves every channel in one plane; planar sound has one plane per channel.
  const int planes = planar ? samples->ch_layout.nb_channels : 1;
  // The fixed pointer array holds only AV_NUM_DATA_POINTERS planes.
  if (planes > AV_NUM_DATA_POINTERS) Raise("Too many audio channels");
  for (int p = 0; p < planes; ++p)
    data[p] = samples->extended_data[p] + ptrdiff_t(skip) * bytes * (planar ? 1 : samples->ch_layout.nb_channels);
  Push(data, samples->nb_samples - skip);
  EncodeFrames(false);
}

void TAudioPath::EncodeFrames(bool last) {
  AVCodecContext* enc = ost_.Enc();
  // Such encoders take all that is queued as one frame.
  const bool variable = enc->frame_size <= 1 || (enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
  for (;;) {
    const int held = ff::av_audio_fifo_size(fifo_);
    int take;
    if (variable) {
      take = held;
    } else if (held >= enc->frame_size) {
      take = enc->frame_size;
    } else if (last && held > 0) {
      take = held;
    } else {
      break;
    }
    // Guards the variable case when the FIFO is empty.
    if (take <= 0) break;
    ff::av_frame_unref(frame_.get());
    frame_->format = enc->sample_fmt;
    ff::av_channel_layout_copy(&frame_->ch_layout, &enc->ch_layout);
    frame_->sample_rate = enc->sample_rate;
    // The last frame is padded with silence unless the encoder takes a short one.
    const bool pad = !variable && take < enc->frame_size && !(enc->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
    frame_->nb_samples = pad ? enc->frame_size : take;
    if (ff::av_frame_get_buffer(frame_.get(), 0) < 0) Raise("Out of memory in do_audio_out");
    if (pad)
      ff::av_samples_set_silence(frame_->extended_data, 0, frame_->nb_samples, enc->ch_layout.nb_channels,
                                 enc->sample_fmt);
    if (ff::av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame_->extended_data), take) < take)
      Raise("Audio encoding failed");
    SendFrame(frame_.get());
    if (variable) break;
  }
}

void TAudioPath::SendFrame(AVFrame* frame) {
  AVCodecContext* enc = ost_.Enc();
  if (frame) {
    frame->pts = ost_.NextPts;
    // The count advances by the padded length too.
    ost_.NextPts += frame->nb_samples;
  }
  int ret = ff::avcodec_send_frame(enc, frame);
  // EOF is let through for a flush sent to an encoder already flushed.
  if (ret < 0 && ret != AVERROR_EOF) Raise("Audio encoding failed");
  for (;;) {
    ret = ff::avcodec_receive_packet(enc, packet_.get());
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
    if (ret < 0) Raise("Audio encoding failed");
    job_.CountEncodedBytes(AVMEDIA_TYPE_AUDIO, packet_->size);
    // Two-pass statistics are appended to the pass log as packets come.
    if (ost_.PassLog && enc->stats_out) std::fputs(enc->stats_out, ost_.PassLog);
    // Packets leave in the encoder's time base and are written in the stream's.
    ff::av_packet_rescale_ts(packet_.get(), enc->time_base, ost_.St()->time_base);
    ++ost_.FrameNumber;
    job_.WritePacket(ost_, packet_.get());
    ff::av_packet_unref(packet_.get());
  }
}

void TAudioPath::Flush() {
  // Without a FIFO, Setup never ran and nothing was queued.
  if (!fifo_) return;
  if (swr_) {
    // What the resampler still holds.
    Push(nullptr, 0);
  }
  EncodeFrames(true);
  SendFrame(nullptr);
}

}  // namespace tavo

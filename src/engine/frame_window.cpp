// Which part of a decoded frame a job converts: nothing before its start (the
// output's start time, or where an input was cut), nothing from its end on.
// Sound is trimmed inside the block, so both streams begin at the cut.
#include <algorithm>
#include <cstring>

#include "engine/ffmpeg.h"

namespace tavo {

AVFrame* TCustomFFmpeg::FrameInWindow(TInputStreamRun& ist, AVFrame* frame) {
  int64_t from = opt_.StartTime != 0 ? opt_.StartTime : kNoTime;
  from = std::max(from, inputs_[size_t(ist.FileIndex)]->CutTime);
  const int64_t to = opt_.RecordingTime != INT64_MAX ? opt_.RecordingTime + opt_.StartTime : INT64_MAX;
  const int64_t start = ist.Pts, end = std::max(ist.NextPts, ist.Pts);
  if ((from != kNoTime && end <= from) || start >= to) return nullptr;
  if (ist.MediaType() != AVMEDIA_TYPE_AUDIO || frame->sample_rate <= 0) {
    if (from != kNoTime && start < from) return nullptr;
    return frame;
  }
  // Samples before the start and from the end on are cut away.
  const auto samplesOf = [&](int64_t us) { return int(ff::av_rescale(us, frame->sample_rate, AV_TIME_BASE)); };
  const int head = from != kNoTime && start < from ? std::min(samplesOf(from - start), frame->nb_samples) : 0;
  const int tail = end > to ? std::min(samplesOf(end - to), frame->nb_samples) : 0;
  if (head == 0 && tail == 0) return frame;
  const int keep = frame->nb_samples - head - tail;
  if (keep <= 0) return nullptr;
  if (!trimmed_) trimmed_.reset(ff::av_frame_alloc());
  AVFrame* out = trimmed_.get();
  if (!out) Raise("Not enough memory");
  ff::av_frame_unref(out);
  out->format = frame->format;
  out->sample_rate = frame->sample_rate;
  out->nb_samples = keep;
  if (ff::av_channel_layout_copy(&out->ch_layout, &frame->ch_layout) < 0 || ff::av_frame_get_buffer(out, 0) < 0 ||
      ff::av_frame_copy_props(out, frame) < 0)
    Raise("Not enough memory");
  const AVSampleFormat format = AVSampleFormat(frame->format);
  const bool planar = ff::av_sample_fmt_is_planar(format);
  const int channels = frame->ch_layout.nb_channels;
  const size_t sample = size_t(ff::av_get_bytes_per_sample(format)) * size_t(planar ? 1 : channels);
  for (int p = 0; p < (planar ? channels : 1); ++p)
    std::memcpy(out->extended_data[p], frame->extended_data[p] + size_t(head) * sample, size_t(keep) * sample);
  // The block now starts where its first kept sample was.
  if (head > 0) ist.Pts = from;
  return out;
}

}  // namespace tavo

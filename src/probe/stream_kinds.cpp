/*
 * Classifies streams beyond their media type. Video streams flagged as attached pictures count as
 * covers. Subtitles are sorted into text or picture by the codec descriptor's property bits. It
 * also finds the earliest start, in microseconds, of the video and audio streams that are actually
 * read.
 */
#include "probe/stream_kinds.h"

#include <algorithm>

namespace tavo {

bool IsCoverPicture(const AVStream* st) {
  return st && st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && (st->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

namespace {

int SubtitleProps(AVCodecID id) {
  const AVCodecDescriptor* d = ff::avcodec_descriptor_get(id);
  // A descriptor of another media type, or none for an unknown id, gives 0, so both subtitle tests
  // are false.
  return d && d->type == AVMEDIA_TYPE_SUBTITLE ? d->props : 0;
}

}  // namespace

bool IsTextSubtitle(AVCodecID id) { return SubtitleProps(id) & AV_CODEC_PROP_TEXT_SUB; }
bool IsPictureSubtitle(AVCodecID id) { return SubtitleProps(id) & AV_CODEC_PROP_BITMAP_SUB; }

int64_t PictureAndSoundStart(const AVFormatContext* ic) {
  int64_t start = AV_NOPTS_VALUE;
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    const AVStream* st = ic->streams[i];
    const AVMediaType type = st->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) continue;
    if (IsCoverPicture(st) || st->discard == AVDISCARD_ALL || st->start_time == AV_NOPTS_VALUE) continue;
    // Skipping a zero or negative time base keeps the rescale from dividing by it.
    if (st->time_base.num <= 0 || st->time_base.den <= 0) continue;
    // Example: a start of 900 in a 1/90000 time base becomes 10000 µs.
    const int64_t us = ff::av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q);
    start = start == AV_NOPTS_VALUE ? us : std::min(start, us);
  }
  return start;
}

}  // namespace tavo

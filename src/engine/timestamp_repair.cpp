// Repairs for the timestamps real files carry: gaps too long to fill, and
// packets that would go back in time.
#include <algorithm>

#include "engine/ffmpeg.h"
#include "media/text_utils.h"

namespace tavo {

double TCustomFFmpeg::FillLimit(const TOutputStreamRun& ost) const {
  // As far as any stream of the same output has got...
  double furthest = 0;
  for (auto& o : runOutputs_)
    if (o->File == ost.File && o->Active) furthest = std::max(furthest, OutputTime(*o));
  // ...plus the longer of the discontinuity threshold and the source's own
  // length: a pause inside a stream is kept, a jump far past it is not.
  double slack = opt_.DtsDeltaThreshold;
  if (const TInputStreamRun* src = ost.Source) {
    const AVStream* st = src->St;
    const AVFormatContext* ic = inputs_[size_t(src->FileIndex)]->Ctx.get();
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
      slack = std::max(slack, double(st->duration) * av_q2d(st->time_base));
    else if (ic->duration != AV_NOPTS_VALUE && ic->duration > 0)
      slack = std::max(slack, double(ic->duration) / AV_TIME_BASE);
  }
  return furthest + slack;
}

void TCustomFFmpeg::GapDropped(TOutputStreamRun& ost, double seconds) {
  if (ost.GapDropped) return;
  ost.GapDropped = true;
  const TInputStreamRun* src = ost.Source;
  Log(llWarning, Format("Input stream #%d.%d jumps %.3f s ahead; the gap is dropped for output stream #%d.%d",
                        src ? src->FileIndex : -1, src ? src->StreamIndex : -1, seconds, ost.FileIndex, ost.Index));
}

void TCustomFFmpeg::RepairPacketTimes(TOutputStreamRun& ost, AVPacket* pkt) {
  if (pkt->dts == AV_NOPTS_VALUE) return;
  const int64_t before = pkt->dts;
  // A picture shown before it is decoded: the middle of the three guesses.
  if (pkt->pts != AV_NOPTS_VALUE && pkt->pts < pkt->dts && ost.LastDts != kNoTime) {
    const int64_t a = pkt->pts, b = pkt->dts, c = ost.LastDts + 1;
    pkt->pts = pkt->dts = std::max(std::min(a, b), std::min(std::max(a, b), c));
  }
  if (ost.LastDts != kNoTime) {
    // Equal times are allowed only where the container says so, and for subtitles.
    const int type = ost.Setup->MediaType;
    const bool strict = !(ost.File->Ctx->oformat->flags & AVFMT_TS_NONSTRICT) && type != AVMEDIA_TYPE_SUBTITLE &&
                        type != AVMEDIA_TYPE_DATA;
    const int64_t least = ost.LastDts + (strict ? 1 : 0);
    if (pkt->dts < least) {
      if (pkt->pts != AV_NOPTS_VALUE && pkt->pts >= pkt->dts) pkt->pts = std::max(pkt->pts, least);
      pkt->dts = least;
    }
  }
  if (pkt->dts != before) {
    const std::string text = Format("Non-monotonous timestamp in output stream #%d.%d; previous: %lld, current: %lld; "
                                    "changed to %lld",
                                    ost.FileIndex, ost.Index, (long long)ost.LastDts, (long long)before,
                                    (long long)pkt->dts);
    if (!ost.TimesRepaired)
      Log(llWarning, text);
    else if (opt_.Verbose > 2)
      Log(llVerbose, text);
    ost.TimesRepaired = true;
  }
  ost.LastDts = pkt->dts;
}

}  // namespace tavo

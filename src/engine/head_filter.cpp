/*
 * Runs a fixed filter text on one stream's decoded pictures, through a libavfilter graph set
 * between a buffer source and a buffersink. The constructor builds the graph through Configure,
 * which also records the input format it was built for and the output format the sink reports.
 * Apply rebuilds the graph when a frame's size, pixel format or sample aspect differs from that
 * record, or when the one-shot remake callback returns a different chain. It then hands the
 * filtered picture back in the caller's own frame.
 */
#include "engine/head_filter.h"

#include <utility>

#include "engine/ffmpeg.h"
#include "media/filter_chain.h"

namespace tavo {
namespace {

[[noreturn]] void Fail(int ret) {
  char reason[AV_ERROR_MAX_STRING_SIZE] = {};
  // A negative code that the library can describe gives its text; anything else falls through to
  // the generic message.
  if (ret < 0 && ff::av_strerror(ret, reason, sizeof reason) == 0) Raise(std::string("Error opening filters: ") + reason);
  Raise("Error opening filters!");
}

bool SameFormat(const TPictureFormat& a, const AVFrame* f) {
  return a.Width == f->width && a.Height == f->height && a.Format == f->format &&
         av_cmp_q(a.SampleAspect, f->sample_aspect_ratio) == 0;
}

}  // namespace

TPictureFormat DecoderPictureFormat(const AVCodecContext* dec) {
  return {dec->width, dec->height, int(dec->pix_fmt), dec->sample_aspect_ratio};
}

THeadFilter::THeadFilter(std::string chain, const TPictureFormat& in, THeadChainRemake remake)
    : chain_(std::move(chain)), remake_(std::move(remake)), filtered_(ff::av_frame_alloc()) {
  if (!filtered_) Raise("Not enough memory");
  Configure(in);
}

void THeadFilter::Configure(const TPictureFormat& in) {
  graph_.reset(ff::avfilter_graph_alloc());
  source_ = sink_ = nullptr;
  if (!graph_) Raise("Error opening filters!");
  // A sample aspect with a zero or negative part is passed as 0/1, so the arguments never carry a
  // negative or zero denominator.
  const AVRational sar = in.SampleAspect.num > 0 && in.SampleAspect.den > 0 ? in.SampleAspect : AVRational{0, 1};
  const std::string args = Format("video_size=%dx%d:pix_fmt=%d:time_base=1/%d:pixel_aspect=%d/%d", in.Width,
                                  in.Height, in.Format, AV_TIME_BASE, sar.num, std::max(sar.den, 1));
  int ret = ff::avfilter_graph_create_filter(&source_, ff::avfilter_get_by_name("buffer"), "head_in", args.c_str(),
                                             nullptr, graph_.get());
  if (ret < 0) Fail(ret);
  ret = ff::avfilter_graph_create_filter(&sink_, ff::avfilter_get_by_name("buffersink"), "head_out", nullptr, nullptr,
                                         graph_.get());
  if (ret < 0) Fail(ret);
  ret = LinkFilterChain(graph_.get(), source_, sink_, chain_);
  if (ret < 0) Fail(ret);
  ret = ff::avfilter_graph_config(graph_.get(), nullptr);
  if (ret < 0) Fail(ret);
  // in_ and out_ change only once the graph is fully configured; a failure raises with them still
  // holding the old formats, while graph_ has already been replaced.
  in_ = in;
  out_ = {ff::av_buffersink_get_w(sink_), ff::av_buffersink_get_h(sink_), ff::av_buffersink_get_format(sink_),
          ff::av_buffersink_get_sample_aspect_ratio(sink_)};
}

void THeadFilter::Apply(AVFrame* frame) {
  bool rebuild = !SameFormat(in_, frame);
  if (remake_) {
    std::string chain = remake_(*frame);
    // remake_ is cleared before the comparison, so it runs for the first frame only, even when it
    // returns the same chain.
    remake_ = nullptr;
    if (chain != chain_) {
      chain_ = std::move(chain);
      rebuild = true;
    }
  }
  // The new graph is built from the frame's own fields, and these become in_ for the next
  // comparison.
  if (rebuild) Configure({frame->width, frame->height, frame->format, frame->sample_aspect_ratio});
  // The filters may keep the frame's buffers (a flip only moves the
  // pointers): the frame passes a reference and gets the result back.
  if (ff::av_buffersrc_add_frame_flags(source_, frame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
      ff::av_buffersink_get_frame(sink_, filtered_.get()) < 0)
    Raise("Error while filtering");
  // The caller's reference is dropped before the filtered picture moves in, which leaves filtered_
  // empty for the next call.
  ff::av_frame_unref(frame);
  ff::av_frame_move_ref(frame, filtered_.get());
}

}  // namespace tavo

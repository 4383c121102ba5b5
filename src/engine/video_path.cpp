/*
 * Carries one video output stream from decoded pictures to encoded packets. Setup picks the route
 * once: a libavfilter graph of crop, scale, the user's filters, a colour conversion and an
 * optional subtitle overlay, or, with no filters or subtitles wanted, a direct crop-by-view or
 * swscale conversion in Convert. Encode feeds each picture into that route. EncodePicture maps the
 * picture's input time onto the encoder's frame clock and decides how many copies to send.
 * SendCopies and ReceivePackets push frames into the encoder and packets to the muxer. Setup runs
 * before Encode, and Flush ends the stream, draining filters and encoder and padding out the last
 * picture at a constant rate.
 */
#include "engine/video_path.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "engine/ffmpeg_exception.h"
#include "engine/frame_preparation.h"
#include "engine/option_state.h"
#include "engine/output_colour.h"
#include "engine/path_job.h"
#include "engine/run_tables.h"
#include "probe/head_filters.h"
#include "media/filter_chain.h"
#include "media/paths.h"

namespace tavo {
namespace {

// Moves the picture's planes in by the crop bands (no copy).
void CropPlanes(const AVFrame* f, int top, int left, uint8_t* data[4], int linesize[4]) {
  // Starts from the frame's own pointers and strides, so with an unknown format (no descriptor)
  // the planes come back uncropped.
  const AVPixFmtDescriptor* d = ff::av_pix_fmt_desc_get(AVPixelFormat(f->format));
  for (int i = 0; i < 4; ++i) {
    data[i] = f->data[i];
    linesize[i] = f->linesize[i];
  }
  if (!d) return;
  for (int i = 0; i < 4 && f->data[i]; ++i) {
    // Chroma planes of subsampled YUV move by the bands shifted down by the subsampling: for
    // yuv420p with top 4 and left 6, planes 1 and 2 move 2 rows and 3 samples, while RGB, luma and
    // alpha planes move by the full bands.
    const bool chroma = (i == 1 || i == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB);
    const int y = chroma ? top >> d->log2_chroma_h : top;
    const int x = chroma ? left >> d->log2_chroma_w : left;
    int step = 1;
    // The byte step of a component stored in this plane turns the sample offset into bytes, e.g. 2
    // for a 16-bit plane.
    for (int c = 0; c < d->nb_components; ++c)
      if (d->comp[c].plane == i) step = d->comp[c].step;
    data[i] = f->data[i] + ptrdiff_t(y) * f->linesize[i] + ptrdiff_t(x) * step;
  }
}

// The overlay's own format nearest the pictures', so that drawing the
// subtitles keeps their depth and chroma.
const char* OverlayFormat(AVPixelFormat format) {
  const AVPixFmtDescriptor* d = ff::av_pix_fmt_desc_get(format);
  if (!d) return "yuv420";
  if (d->flags & AV_PIX_FMT_FLAG_RGB) return "rgb";
  // Depth is judged by the first component only.
  const bool deep = d->comp[0].depth > 8;
  // No subsampling is tested before depth, so a deep 4:4:4 format also gets yuv444;
  // horizontal-only subsampling means 4:2:2, anything else 4:2:0.
  if (d->log2_chroma_w == 0 && d->log2_chroma_h == 0) return "yuv444";
  if (d->log2_chroma_h == 0) return deep ? "yuv422p10" : "yuv422";
  return deep ? "yuv420p10" : "yuv420";
}

// A negative code with a known text raises with that text; anything else raises the fixed message.
[[noreturn]] void FailFilters(int ret) {
  char reason[AV_ERROR_MAX_STRING_SIZE] = {};
  if (ret < 0 && ff::av_strerror(ret, reason, sizeof reason) == 0) Raise(std::string("Error opening filters: ") + reason);
  Raise("Error opening filters!");
}

}  // namespace

// Allocates the frame that receives filter output, the reusable packet, and the frame that keeps a
// reference to the last picture for the constant-rate tail.
TVideoPath::TVideoPath(IPathJob& job, TOutputStreamRun& ost)
    : job_(job), ost_(ost), filtered_(ff::av_frame_alloc()), packet_(ff::av_packet_alloc()), last_(ff::av_frame_alloc()) {}

TVideoPath::~TVideoPath() = default;

// Fixes the input geometry and colour, the encoder's size and tags, and the conversion route; it
// calls itself again once the subtitles are dropped.
void TVideoPath::Setup(const AVCodecContext* dec) {
  const TOptionState& opt = job_.Options();
  // The pictures arrive as the input's head filters leave them.
  const TInputStream& source = *ost_.Source->Src;
  // Without head filters the decoder's own picture format is used.
  in_ = source.Head ? source.Head->Out() : DecoderPictureFormat(dec);
  AVCodecContext* enc = ost_.Enc();
  cropTop_ = opt.CropTop;
  cropBottom_ = opt.CropBottom;
  cropLeft_ = opt.CropLeft;
  cropRight_ = opt.CropRight;
  crop_ = cropTop_ || cropBottom_ || cropLeft_ || cropRight_;
  // setupWidth_ and setupHeight_ stay as the reference for rescaling the crop bands when the input
  // size changes later; inWidth_ and inHeight_ follow each change.
  setupWidth_ = inWidth_ = in_.Width;
  setupHeight_ = inHeight_ = in_.Height;
  inFormat_ = in_.Format;
  // The pictures' colour as the input's head leaves it; the output keeps it
  // and says so in its tags.
  inTags_ = source.HeadPlanned ? source.Tags : HeadTags(source.Picture, TColourTarget::Keep);
  // An unset encoder size becomes the cropped input size: 1920x1080 with 8-pixel left and right
  // bands gives 1904x1080.
  if (enc->width <= 0 || enc->height <= 0) {
    enc->width = in_.Width - cropLeft_ - cropRight_;
    enc->height = in_.Height - cropTop_ - cropBottom_;
  }
  if (const TInputStreamRun* burn = ost_.Burn) {
    // Positions refer to the subtitle stream's own size when it states one.
    const AVCodecContext* sub = burn->Src->Dec.get();
    const bool sized = sub->width > 0 && sub->height > 0;
    subtitles_ = std::make_unique<TPictureSubtitles>(sized ? sub->width : in_.Width, sized ? sub->height : in_.Height);
  }
  if (job_.FiltersInUse() || subtitles_) {
    // The size the chain scales to before the filters (a pad) grow it.
    const int scaledWidth = enc->width, scaledHeight = enc->height;
    try {
      ConfigureFilters();  // raises with the reason
    } catch (const FFmpegException& e) {
      // Without subtitles a filter error is rethrown; with them the stream is set up again without
      // the overlay, and a second failure propagates.
      if (!subtitles_) throw;
      // The conversion goes on without the subtitles.
      const TInputStreamRun& burn = *ost_.Burn;
      job_.TellDropped(ost_.FileIndex, Format("subtitle #%d.%d (%s): not burned in: %s", burn.FileIndex, burn.StreamIndex,
                                              ff::avcodec_get_name(burn.St->codecpar->codec_id), e.what()));
      // All subtitle state and the half-built graph go, and the encoder size returns to its value
      // before the filters changed it, so the retry starts as the first attempt did.
      ost_.Burn = nullptr;
      subtitles_.reset();
      graph_.reset();
      source_ = sink_ = subtitleSource_ = nullptr;
      enc->width = scaledWidth;
      enc->height = scaledHeight;
      if (!job_.FiltersInUse()) {
        // With Burn cleared this call builds no subtitles and takes the unfiltered route below.
        Setup(dec);
        return;
      }
      ConfigureFilters();
    }
    // The filters decide the final size: 525-line DV then wants 4:1:1.
    if (enc->codec_id == AV_CODEC_ID_DVVIDEO && enc->height == 480 && enc->pix_fmt == AV_PIX_FMT_YUV420P) {
      enc->pix_fmt = AV_PIX_FMT_YUV411P;
      enc->width = scaledWidth;
      enc->height = scaledHeight;
      graph_.reset();
      ConfigureFilters();
    }
    return;
  }
  // No filters: tags come from the input and encoder sizes, and swscale is needed unless cropping
  // alone already gives the encoder's size, format, range and matrix.
  outTags_ = OutputTags(inTags_, enc->pix_fmt, {in_.Width, in_.Height}, {enc->width, enc->height});
  TagEncoder(enc, outTags_);
  resample_ = !(in_.Width - cropLeft_ - cropRight_ == enc->width &&
                in_.Height - cropTop_ - cropBottom_ == enc->height && in_.Format == enc->pix_fmt &&
                inTags_.Range == outTags_.Range && SameMatrix(inTags_.Matrix, outTags_.Matrix));
  enc->bits_per_raw_sample = 0;
}

// Builds the graph for the encoder's requested size, then takes the tags for the size the sink
// actually produced; if a growing filter changed them, the graph is rebuilt from the same
// requested size with the new tags. Always returns true; failures raise instead.
bool TVideoPath::ConfigureFilters() {
  AVCodecContext* enc = ost_.Enc();
  const int width = enc->width, height = enc->height;
  const TPictureSize from{in_.Width, in_.Height};
  BuildFilters(OutputTags(inTags_, enc->pix_fmt, from, {width, height}));
  // Filters that grow the picture (a pad) may take it to HD or back.
  if (const TColourTags tags = OutputTags(inTags_, enc->pix_fmt, from, {enc->width, enc->height});
      !(tags == outTags_)) {
    // The requested size is restored because BuildFilters decides on a scale step from the encoder
    // size.
    enc->width = width;
    enc->height = height;
    BuildFilters(tags);
  }
  TagEncoder(enc, outTags_);
  return true;
}

// Replaces any previous graph; the encoder's width and height are read as the target and
// afterwards overwritten with what the sink produces.
void TVideoPath::BuildFilters(const TColourTags& outTags) {
  AVCodecContext* enc = ost_.Enc();
  outTags_ = outTags;
  const TOptionState& opt = job_.Options();
  graph_.reset(ff::avfilter_graph_alloc());
  if (!graph_) Raise("Error opening filters!");
  // A zero numerator means an unknown aspect and is passed as square pixels.
  const AVRational sar = in_.SampleAspect.num ? in_.SampleAspect : AVRational{1, 1};
  // The time base is 1/AV_TIME_BASE, so Encode hands over pts in microseconds.
  const std::string args = Format("video_size=%dx%d:pix_fmt=%d:time_base=1/%d:pixel_aspect=%d/%d", in_.Width,
                                  in_.Height, in_.Format, AV_TIME_BASE, sar.num, sar.den);
  int ret = ff::avfilter_graph_create_filter(&source_, ff::avfilter_get_by_name("buffer"), "src", args.c_str(),
                                             nullptr, graph_.get());
  if (ret < 0) FailFilters(ret);
  ret = ff::avfilter_graph_create_filter(&sink_, ff::avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                         graph_.get());
  if (ret < 0) FailFilters(ret);
  // The sink takes only the encoder's pixel format.
  const AVPixelFormat formats[] = {enc->pix_fmt, AV_PIX_FMT_NONE};
  ret = ff::av_opt_set_bin(sink_, "pix_fmts", reinterpret_cast<const uint8_t*>(formats), sizeof(AVPixelFormat),
                           AV_OPT_SEARCH_CHILDREN);
  if (ret < 0) FailFilters(ret);
  std::string chain;
  // crop takes width:height:x:y; a 720x576 input with 8-pixel side bands and 16-pixel top and
  // bottom bands gives crop=704:544:8:16.
  if (crop_)
    chain += Format("crop=%d:%d:%d:%d,", in_.Width - cropLeft_ - cropRight_, in_.Height - cropTop_ - cropBottom_,
                    cropLeft_, cropTop_);
  const int64_t swsFlags = job_.ScalerFlags();
  // A scale step is added only when the encoder size differs from the cropped size.
  if (enc->width != in_.Width - cropLeft_ - cropRight_ || enc->height != in_.Height - cropTop_ - cropBottom_)
    chain += Format("scale=%d:%d:flags=0x%X,", enc->width, enc->height, unsigned(swsFlags));
  // The user's filters follow, with "null" keeping the chain non-empty when there are none; the
  // colour conversion, if any, goes last.
  chain += opt.VFilters.empty() ? std::string("null") : opt.VFilters;
  if (const std::string convert = ColourConversionFilter(inTags_, AVPixelFormat(in_.Format), outTags_, enc->pix_fmt);
      !convert.empty())
    chain += "," + convert;
  // Scalers that libavfilter inserts on its own during format negotiation use the same flags.
  graph_->scale_sws_opts = ff::av_strdup(Format("flags=0x%X", unsigned(swsFlags)).c_str());
  ret = LinkFilterChain(graph_.get(), OverlayHead(source_), sink_, chain);
  if (ret < 0) FailFilters(ret);
  ret = ff::avfilter_graph_config(graph_.get(), nullptr);
  if (ret < 0) FailFilters(ret);
  // The sink's size, after any scaling or padding in the user's filters, becomes the encoder's.
  enc->width = ff::av_buffersink_get_w(sink_);
  enc->height = ff::av_buffersink_get_h(sink_);
}

// Returns the filter the rest of the chain starts from: the plain source, or an overlay merging an
// RGBA subtitle canvas onto it. subtitleSource_ is cleared first so a build without subtitles
// leaves no stale canvas input.
AVFilterContext* TVideoPath::OverlayHead(AVFilterContext* source) {
  subtitleSource_ = nullptr;
  if (!subtitles_) return source;
  // The subtitles land on the picture as it is shown (turned), before any
  // crop, scale or pad: scaled with it, never on letterbox bars.
  AVFilterGraph* graph = graph_.get();
  const std::string args = Format("video_size=%dx%d:pix_fmt=%d:time_base=1/%d:pixel_aspect=1/1", subtitles_->Width(),
                                  subtitles_->Height(), int(AV_PIX_FMT_RGBA), AV_TIME_BASE);
  AVFilterContext* canvas = nullptr;
  AVFilterContext* overlay = nullptr;
  int ret = ff::avfilter_graph_create_filter(&canvas, ff::avfilter_get_by_name("buffer"), "subtitles", args.c_str(),
                                             nullptr, graph);
  if (ret < 0) FailFilters(ret);
  AVFilterContext* fitted = canvas;
  // A canvas sized to the subtitle stream is scaled to the picture's size before overlaying.
  if (subtitles_->Width() != in_.Width || subtitles_->Height() != in_.Height) {
    const std::string size = Format("%d:%d", in_.Width, in_.Height);
    ret = ff::avfilter_graph_create_filter(&fitted, ff::avfilter_get_by_name("scale"), "subtitles_scale", size.c_str(),
                                           nullptr, graph);
    // The short-circuit keeps the first failing code for the error text.
    if (ret < 0 || (ret = ff::avfilter_link(canvas, 0, fitted, 0)) < 0) FailFilters(ret);
  }
  // A canvas comes with every picture: the overlay never waits for one.
  const std::string options = Format("format=%s:eof_action=pass", OverlayFormat(AVPixelFormat(in_.Format)));
  ret = ff::avfilter_graph_create_filter(&overlay, ff::avfilter_get_by_name("overlay"), "subtitles_overlay",
                                         options.c_str(), nullptr, graph);
  // The picture is overlay input 0 (main), the canvas input 1.
  if (ret < 0 || (ret = ff::avfilter_link(source, 0, overlay, 0)) < 0 ||
      (ret = ff::avfilter_link(fitted, 0, overlay, 1)) < 0)
    FailFilters(ret);
  subtitleSource_ = canvas;
  return overlay;
}

void TVideoPath::AddSubtitle(const AVSubtitle& sub, int64_t startUs, int64_t endUs) {
  // Does nothing when no subtitles are burned in; a refused cue is reported as lack of memory.
  if (subtitles_ && !subtitles_->Add(sub, startUs, endUs)) Raise("Not enough memory");
}

// The unfiltered route: follows input size or format changes, then returns the picture itself, a
// cropped view in cropped_, or a swscale result in scaled_.
AVFrame* TVideoPath::Convert(AVFrame* picture, TInputStreamRun& ist) {
  AVCodecContext* enc = ost_.Enc();
  if (picture->width != inWidth_ || picture->height != inHeight_ || picture->format != inFormat_) {
    job_.Log(llQuiet, Format("Input Stream #%d.%d frame size changed to %dx%d, %s", ist.FileIndex, ist.StreamIndex,
                             picture->width, picture->height,
                             ff::av_get_pix_fmt_name(AVPixelFormat(picture->format))));
    // Crop bands follow the new size, kept even.
    if (crop_) {
      // Bands scale by the new size over the size at setup, rounded down to even: CropTop 10 set
      // at height 480, now 720, gives 720*10/480 = 15, then 14.
      cropTop_ = (picture->height * job_.Options().CropTop / setupHeight_) & ~1;
      cropBottom_ = (picture->height * job_.Options().CropBottom / setupHeight_) & ~1;
      cropLeft_ = (picture->width * job_.Options().CropLeft / setupWidth_) & ~1;
      cropRight_ = (picture->width * job_.Options().CropRight / setupWidth_) & ~1;
    }
    inWidth_ = picture->width;
    inHeight_ = picture->height;
    inFormat_ = picture->format;
    // From here on every picture goes through swscale, even if the size changes back.
    resample_ = true;
  }
  const int w = inWidth_ - cropLeft_ - cropRight_, h = inHeight_ - cropTop_ - cropBottom_;
  // Bands too large for the new size leave nothing to encode.
  if (w <= 0 || h <= 0) Raise("error cropping picture");
  if (!resample_) {
    if (!crop_) return picture;
    // Same size and format after cropping: a view of the picture.
    if (!cropped_) cropped_.reset(ff::av_frame_alloc());
    // The view holds its own reference to the picture's buffers; only its plane pointers and size
    // differ.
    ff::av_frame_unref(cropped_.get());
    if (ff::av_frame_ref(cropped_.get(), picture) < 0) Raise("Not enough memory");
    CropPlanes(picture, cropTop_, cropLeft_, cropped_->data, cropped_->linesize);
    cropped_->width = w;
    cropped_->height = h;
    return cropped_.get();
  }
  const int64_t flags = job_.ScalerFlags();
  const AVPixelFormat inFormat = AVPixelFormat(inFormat_);
  // The scaler is looked up by the whole conversion: cropped source size, format and colour to
  // encoder size, format and colour.
  SwsContext* sws = scaler_.Get({w, h, inFormat, ResolvedColour(inTags_.Picture(), inFormat, w, h), enc->width,
                                 enc->height, enc->pix_fmt,
                                 ResolvedColour(outTags_.Picture(), enc->pix_fmt, enc->width, enc->height), int(flags)});
  if (!sws) Raise("Cannot get resampling context");
  // Allocated once, at the encoder's size and format as they are at the first scale.
  if (!scaled_) {
    scaled_.reset(ff::av_frame_alloc());
    scaled_->format = enc->pix_fmt;
    scaled_->width = enc->width;
    scaled_->height = enc->height;
    if (ff::av_frame_get_buffer(scaled_.get(), 0) < 0) Raise("Cannot allocate temp picture, check pix fmt");
  }
  // The encoder may still hold the last picture: never write into it.
  if (ff::av_frame_make_writable(scaled_.get()) < 0) Raise("Cannot allocate temp picture, check pix fmt");
  uint8_t* src[4];
  int srcStride[4];
  CropPlanes(picture, cropTop_, cropLeft_, src, srcStride);
  ff::sws_scale(sws, src, srcStride, 0, h, scaled_->data, scaled_->linesize);
  // Timestamps and other properties follow the source picture.
  ff::av_frame_copy_props(scaled_.get(), picture);
  return scaled_.get();
}

// With a graph, the canvas for the picture's time goes in before the picture so the overlay has
// both inputs; KEEP_REF leaves the caller's picture intact, and every frame the sink has ready is
// then encoded.
void TVideoPath::Encode(TInputStreamRun& ist, AVFrame* picture) {
  if (graph_) {
    picture->pts = ist.Pts;  // the source counts in microseconds
    if (subtitleSource_) {
      AVFrame* canvas = subtitles_->CanvasAt(picture->pts);
      if (!canvas) Raise("Not enough memory");
      if (ff::av_buffersrc_add_frame_flags(subtitleSource_, canvas, 0) < 0) Raise("Error while filtering");
    }
    if (ff::av_buffersrc_add_frame_flags(source_, picture, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) Raise("Error while filtering");
    for (;;) {
      const int ret = ff::av_buffersink_get_frame(sink_, filtered_.get());
      if (ret < 0) break;
      EncodePicture(filtered_.get());
      ff::av_frame_unref(filtered_.get());
    }
    return;
  }
  EncodePicture(Convert(picture, ist));
}

// Sync method 0 is neither constant nor variable and gives false; 2 is variable; a negative method
// is variable when the output format allows variable frame rates. Every other method is constant.
bool TVideoPath::ConstantRate() const {
  const int method = job_.Options().VideoSyncMethod;
  const bool variable = method == 2 || (method < 0 && (ost_.File->Ctx->oformat->flags & AVFMT_VARIABLE_FPS));
  return method != 0 && !variable;
}

void TVideoPath::EncodePicture(AVFrame* picture) {
  const TOptionState& opt = job_.Options();
  AVCodecContext* enc = ost_.Enc();
  const double tb = av_q2d(enc->time_base);
  // Input time of the picture in output frame units, less the gaps dropped.
  const int64_t inputUs = graph_ && picture->pts != AV_NOPTS_VALUE ? picture->pts : ost_.Sync->Pts;
  // Example: time base 1/25, picture at 2,000,000 us, start 0, no gap shift: 2 / 0.04 gives frame
  // 50.
  double syncIpts = double(inputUs - opt.StartTime) / AV_TIME_BASE / tb - gapShift_;
  // A gap is dropped only when the picture is more than 0.6 frames ahead and its time passes
  // FillLimit; gapShift_ then moves this and every later picture back by the gap.
  if (syncIpts - double(ost_.NextPts) > 0.6 && syncIpts * tb > job_.FillLimit(ost_)) {
    // Too far ahead to fill with copies or to jump to: the gap is dropped.
    const double gap = syncIpts - double(ost_.NextPts);
    gapShift_ += gap;
    syncIpts -= gap;
    job_.GapDropped(ost_, gap * tb);
  }
  // The picture holds until the next one; the last one keeps its own length.
  lastEnd_ = syncIpts + double(ost_.Sync->NextPts - ost_.Sync->Pts) / AV_TIME_BASE / tb;
  int copies = 1;
  // With delta the input frame minus the next output frame: below -1.1 the picture drops; at a
  // variable rate it also drops from -0.6, and above 0.6 the output clock jumps to it; at a
  // constant rate above 1.1 it repeats, e.g. delta 3.2 gives 3 copies. Anything else is sent once.
  if (opt.VideoSyncMethod != 0) {
    const double delta = syncIpts - double(ost_.NextPts);
    const bool variable = !ConstantRate();
    if (delta < -1.1) {
      copies = 0;
    } else if (variable) {
      if (delta <= -0.6)
        copies = 0;
      else if (delta > 0.6)
        ost_.NextPts = std::llrint(syncIpts);
    } else if (delta > 1.1) {
      copies = int(std::lrint(delta));
    }
    if (copies == 0) {
      job_.CountDroppedPicture();
      if (opt.Verbose > 2) job_.Log(llVerbose, "*** drop!");
    } else if (copies > 1) {
      job_.CountDuplicatedPictures(copies - 1);
      if (opt.Verbose > 2) job_.Log(llVerbose, Format("*** %d dup!", copies - 1));
    }
  } else {
    // Method 0 passes timestamps: the output clock catches up with the input and the picture is
    // sent once.
    ost_.NextPts = std::max<int64_t>(ost_.NextPts, std::llrint(syncIpts));  // never back in time
  }
  SendCopies(picture, copies);
}

// Sends the copies at consecutive output frame numbers, stopping early on a stop request.
void TVideoPath::SendCopies(AVFrame* picture, int copies) {
  const TOptionState& opt = job_.Options();
  AVCodecContext* enc = ost_.Enc();
  // Example: MaxFrames[0] 100, FrameNumber 98, 5 copies asked: 2 are sent.
  copies = int(std::min<int64_t>(copies, int64_t(opt.MaxFrames[0]) - ost_.FrameNumber));
  if (copies <= 0) return;
  // Kept for the last picture's full length at the end; the scaled picture
  // stays in its buffer anyway (a reference would make every scale copy it).
  if (ConstantRate() && picture != last_.get()) {
    if (picture != scaled_.get()) {
      ff::av_frame_unref(last_.get());
      if (ff::av_frame_ref(last_.get(), picture) < 0) Raise("Not enough memory");
    }
    // lastPicture_ points at scaled_ or last_; when Flush passes it back, the test above leaves it
    // as it is.
    lastPicture_ = picture == scaled_.get() ? scaled_.get() : last_.get();
  }
  const AVCodecContext* vset = job_.CodecOptions(AVMEDIA_TYPE_VIDEO);
  for (int i = 0; i < copies && !job_.StopRequested(); ++i) {
    picture->pts = ost_.NextPts;
    picture->pict_type = AV_PICTURE_TYPE_NONE;  // the encoder decides its own picture types
    outTags_.Stamp(picture);  // the preview reads its colours by them
    // Field order is set only when the video codec options ask for interlaced coding; -1 keeps the
    // picture's own.
    if (vset->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME))
      picture->top_field_first = opt.TopFieldFirst == -1 ? picture->top_field_first : opt.TopFieldFirst;
    // A fixed quantiser reaches the encoder as lambda.
    if (opt.VideoQScale > 0) picture->quality = int(std::lrint(FF_QP2LAMBDA * opt.VideoQScale));
    const int ret = ff::avcodec_send_frame(enc, picture);
    if (ret < 0) Raise("Video encoding failed");
    if (job_.Preparer().PreviewFlags())
      job_.Preparer().Preview(picture, ff::av_rescale_q(ost_.NextPts, enc->time_base, AV_TIME_BASE_Q));
    ReceivePackets();
    ++ost_.NextPts;
    ++ost_.FrameNumber;
  }
}

// Moves every packet the encoder has ready to the muxer, ending when it needs more input or is
// fully flushed.
void TVideoPath::ReceivePackets() {
  AVCodecContext* enc = ost_.Enc();
  for (;;) {
    const int ret = ff::avcodec_receive_packet(enc, packet_.get());
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return;
    if (ret < 0) Raise("Video encoding failed");
    size_t sideSize = 0;
    // The side data starts with a 32-bit little-endian quality in lambda units, kept divided by
    // FF_QP2LAMBDA.
    if (const uint8_t* q = ff::av_packet_get_side_data(packet_.get(), AV_PKT_DATA_QUALITY_STATS, &sideSize);
        q && sideSize >= 4)
      ost_.LastQuality = double(q[0] | (q[1] << 8) | (q[2] << 16) | (uint32_t(q[3]) << 24)) / FF_QP2LAMBDA;
    if (ost_.PassLog && enc->stats_out) std::fputs(enc->stats_out, ost_.PassLog);
    // The size is taken before the packet is handed on and unreferenced.
    const int size = packet_->size;
    ff::av_packet_rescale_ts(packet_.get(), enc->time_base, ost_.St()->time_base);
    job_.CountEncodedBytes(AVMEDIA_TYPE_VIDEO, size);
    job_.WritePacket(ost_, packet_.get());
    ff::av_packet_unref(packet_.get());
    if (!job_.Options().VStatsFileName.empty()) WriteStats(size);
  }
}

// Time is the frame count times the time base; br treats the packet as one frame, so 5000 bytes at
// 1/25 gives 5000*8*25/1000 = 1000 kbits/s; avg_br uses all video bytes so far.
void TVideoPath::WriteStats(int size) {
  FILE* stats = job_.VideoStatsFile();
  const AVCodecContext* enc = ost_.Enc();
  const double time = double(ost_.FrameNumber) * av_q2d(enc->time_base);
  const double bytes = double(job_.EncodedVideoBytes());
  std::fprintf(stats, "frame= %5d q= %2.1f ", int(ost_.FrameNumber), ost_.LastQuality);
  std::fprintf(stats, "f_size= %6d ", size);
  std::fprintf(stats, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ", bytes / 1024,
               time, time > 0 ? size * 8 / av_q2d(enc->time_base) / 1000.0 : 0.0,
               time > 0 ? bytes * 8 / time / 1000.0 : 0.0);
  std::fputs("\n", stats);
}

void TVideoPath::Flush() {
  // End of input for the filters, then what they still hold.
  if (subtitleSource_ && ff::av_buffersrc_add_frame_flags(subtitleSource_, nullptr, 0) < 0) Raise("Error while filtering");
  // If the main source refuses end-of-input, its pending frames are not drained.
  if (graph_ && source_ && ff::av_buffersrc_add_frame_flags(source_, nullptr, 0) >= 0) {
    while (ff::av_buffersink_get_frame(sink_, filtered_.get()) >= 0) {
      EncodePicture(filtered_.get());
      ff::av_frame_unref(filtered_.get());
    }
  }
  // At a constant rate the last picture lasts as long as it did in the input
  // (up to the end of the recording time).
  if (lastPicture_ && ConstantRate()) {
    const TOptionState& opt = job_.Options();
    double end = lastEnd_;
    if (opt.RecordingTime != INT64_MAX)
      end = std::min(end, double(opt.RecordingTime) / AV_TIME_BASE / av_q2d(ost_.Enc()->time_base));
    // Example: lastEnd_ 120.0 and NextPts 118 give 2 more copies of the last picture.
    const int64_t copies = std::llrint(end - double(ost_.NextPts));
    if (copies > 0) SendCopies(lastPicture_, int(std::min<int64_t>(copies, INT32_MAX)));
  }
  // A null frame starts the encoder's draining; if it refuses, no packets are collected.
  if (ff::avcodec_send_frame(ost_.Enc(), nullptr) < 0) return;
  ReceivePackets();
}

}  // namespace tavo

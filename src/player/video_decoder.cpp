// The video thread: decodes pictures, passes them through the filter graph
// into YUV 4:2:0 overlays, runs the hook and queues them with their due time.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "media/ffapi.h"
#include "media/filter_chain.h"
#include "media/logger.h"
#include "player/player_engine.h"
#include "probe/head_filters.h"

namespace tavo {
namespace {

double Now() { return double(ff::av_gettime_relative()) / 1e6; }

// Seconds: a decoder passing pictures over to keep pace still hands one on
// at least this often.
constexpr double kLongestWithoutPicture = 0.25;

}  // namespace

void TPlayerEngine::VideoThread() {
  decoded_.reset(ff::av_frame_alloc());
  filtered_.reset(ff::av_frame_alloc());
  skippedBeforeTarget_.reset(ff::av_frame_alloc());
  if (!decoded_ || !filtered_ || !skippedBeforeTarget_) return;
  for (;;) {
    while (paused_.load() && !abortRequest_.load() && !pausedAtSeek_.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (abortRequest_.load() || videoQ_.Aborted()) break;
    if (videoNeedPacket_) {
      TQueuedPacket packet;
      if (videoQ_.Get(packet, true) < 0) break;
      ++progress_;
      if (packet.Flush) {
        HandleVideoFlush(packet);
        continue;
      }
      const bool drain = !packet.Packet->data;
      const int ret = ff::avcodec_send_packet(videoCodec_.get(), drain ? nullptr : packet.Packet.get());
      if (ret < 0 && ret != AVERROR_EOF && ret != AVERROR(EAGAIN)) continue;
      videoNeedPacket_ = false;
    }
    const int ret = ff::avcodec_receive_frame(videoCodec_.get(), decoded_.get());
    if (ret == AVERROR_EOF && videoDoneSerial_.load() != decoderSerial_) {
      // A seek to the very end shows the last picture rather than none.
      if (videoSeekTarget_ >= 0 && skippedBeforeTarget_->data[0]) {
        videoSeekTarget_ = -1;
        OutputSkippedPicture();
        ClearPausedAtSeek();
      }
      ff::av_frame_unref(skippedBeforeTarget_.get());
      videoDoneSerial_ = decoderSerial_;
    }
    if (ret < 0) {
      videoNeedPacket_ = true;
      continue;
    }
    int64_t ts;
    if (TPlayerShared::kDecoderReorder == 1)
      ts = decoded_->pts;
    else if (TPlayerShared::kDecoderReorder == 0)
      ts = decoded_->pkt_dts;
    else
      ts = decoded_->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = decoded_->pts != AV_NOPTS_VALUE ? decoded_->pts : decoded_->pkt_dts;
    decoded_->pts = ts;
    const int64_t pos = decoded_->pkt_pos;
    const double time = ts == AV_NOPTS_VALUE ? std::nan("") : double(ts) * av_q2d(videoSt_->time_base);
    if (!PassPicture(time)) {
      ff::av_frame_unref(decoded_.get());
      continue;
    }
    if (!ConfigureFilters(decoded_.get()) ||
        ff::av_buffersrc_add_frame_flags(filterIn_, decoded_.get(), AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
      ff::av_frame_unref(decoded_.get());
      continue;
    }
    ff::av_frame_unref(decoded_.get());
    while (!abortRequest_.load() && ff::av_buffersink_get_frame_flags(filterOut_, filtered_.get(), 0) >= 0) {
      headTags_.Stamp(filtered_.get());  // the display, hooks and captures convert by them
      const double pts = FilteredTime(filtered_.get());
      // After an exact seek the pictures before the target are decoded only.
      if (videoSeekTarget_ >= 0) {
        const double frame = FrameDuration();
        if (pts < videoSeekTarget_ - frame / 2) {
          ff::av_frame_unref(skippedBeforeTarget_.get());
          ff::av_frame_move_ref(skippedBeforeTarget_.get(), filtered_.get());
          continue;
        }
        // A gap in the pictures: the one before it is on screen at the target.
        if (pts > videoSeekTarget_ + frame / 2 && skippedBeforeTarget_->data[0]) OutputSkippedPicture();
        videoSeekTarget_ = -1;
        ff::av_frame_unref(skippedBeforeTarget_.get());
      }
      OutputPicture(filtered_.get(), pts, pos);
      ff::av_frame_unref(filtered_.get());
      ClearPausedAtSeek();
      {
        std::lock_guard lock(seekMutex_);
        if (!seekRequest_) player_.Seeking = false;
      }
    }
  }
  graph_.reset();
}

// Seconds; NaN when the picture carries no time.
double TPlayerEngine::FilteredTime(const AVFrame* frame) const {
  if (frame->pts == AV_NOPTS_VALUE) return std::nan("");
  return double(frame->pts) * av_q2d(ff::av_buffersink_get_time_base(filterOut_));
}

double TPlayerEngine::FrameDuration() const {
  const AVRational rate = ff::av_guess_frame_rate(ic_, videoSt_, nullptr);
  return rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0.04;
}

// Whether a decoded picture goes on to the filters, the hook and the queue.
// Behind, the decoder passes on every SkipFrames-th picture only, and none
// that the sound has already left behind by far more than the display shows
// a late picture; however far behind, one goes on
// every so often, so a decoder or hook that cannot keep up shows fewer
// pictures, never none.
bool TPlayerEngine::PassPicture(double time) {
  const bool byAudio = audioStream_ >= 0 && !audio_.Idle() && audio_.ClockSerial() == decoderSerial_;
  const double audioClock = byAudio ? audio_.Clock() : 0;
  std::lock_guard lock(pictq_.Mutex);
  ++counts_.Decoded;
  if (Now() - lastQueued_ >= kLongestWithoutPicture) return true;
  skipFramesIndex_ += 1;
  const bool due = skipFramesIndex_ >= skipFrames_;
  if (due) skipFramesIndex_ -= std::max(skipFrames_, 1.0f);
  if (!due) {
    ++counts_.Skipped;
    return false;
  }
  const bool seeking = videoSeekTarget_ >= 0 || pausedAtSeek_.load();
  if (TPlayerShared::kFrameDrop && byAudio && !seeking && !std::isnan(time) && !realTime_ &&
      audioClock - time >= 2 * std::max(FrameDuration(), kLateShown)) {
    ++counts_.Overtaken;
    return false;
  }
  return true;
}

// The last picture an exact seek passed over goes on screen after all.
void TPlayerEngine::OutputSkippedPicture() {
  AVFrame* frame = skippedBeforeTarget_.get();
  OutputPicture(frame, FilteredTime(frame), frame->pkt_pos);
}

void TPlayerEngine::SetTextSubtitleFilter(const std::string& filter) {
  std::lock_guard lock(textSubtitleMutex_);
  textSubtitleFilter_ = filter;
  textSubtitleChanged_ = true;
}

bool TPlayerEngine::ConfigureFilters(const AVFrame* frame) {
  const bool subtitlesChanged = textSubtitleChanged_.exchange(false);
  if (graph_ && !subtitlesChanged && frame->width == graphWidth_ && frame->height == graphHeight_ &&
      frame->format == graphFormat_ && av_cmp_q(frame->sample_aspect_ratio, graphAspect_) == 0)
    return true;
  if (headFromFirstPicture_) {
    headFromFirstPicture_ = false;
    TakePictureHdr(headPicture_.Colour, frame);
    headChain_ = HeadFilters(headPicture_, true, TColourTarget::Sdr);
  }
  // Text subtitles are drawn on the upright picture, in the file's own times.
  std::string subtitles;
  {
    std::lock_guard lock(textSubtitleMutex_);
    subtitles = textSubtitleFilter_;
  }
  if (!subtitles.empty() && BuildFilterGraph(frame, headChain_.empty() ? subtitles : headChain_ + "," + subtitles))
    return true;
  // Subtitles that cannot be drawn never cost the picture.
  return BuildFilterGraph(frame, headChain_);
}

bool TPlayerEngine::BuildFilterGraph(const AVFrame* frame, const std::string& chain) {
  graph_.reset(ff::avfilter_graph_alloc());
  filterIn_ = filterOut_ = nullptr;
  if (!graph_) return false;
  // Tone mapping is work for every core; turning and scaling is not.
  graph_->nb_threads = toneMaps_ ? 0 : 1;
  graph_->scale_sws_opts = ff::av_strdup(Format("flags=%d", TPlayerShared::kScalerFlags).c_str());
  const AVRational tb = videoSt_->time_base;
  const AVRational sar = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : AVRational{0, 1};
  const std::string args = Format("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", frame->width,
                                  frame->height, frame->format, tb.num, tb.den, sar.num, std::max(sar.den, 1));
  if (ff::avfilter_graph_create_filter(&filterIn_, ff::avfilter_get_by_name("buffer"), "ffplay_input", args.c_str(),
                                       nullptr, graph_.get()) < 0 ||
      ff::avfilter_graph_create_filter(&filterOut_, ff::avfilter_get_by_name("buffersink"), "ffplay_output",
                                       nullptr, nullptr, graph_.get()) < 0) {
    graph_.reset();
    return false;
  }
  const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
  if (ff::av_opt_set_bin(filterOut_, "pix_fmts", reinterpret_cast<const uint8_t*>(formats), sizeof(formats[0]),
                         AV_OPT_SEARCH_CHILDREN) < 0 ||
      LinkFilterChain(graph_.get(), filterIn_, filterOut_, chain) < 0 ||
      ff::avfilter_graph_config(graph_.get(), nullptr) < 0) {
    graph_.reset();
    return false;
  }
  graphWidth_ = frame->width;
  graphHeight_ = frame->height;
  graphFormat_ = frame->format;
  graphAspect_ = frame->sample_aspect_ratio;
  return true;
}

// The first picture after the latest seek has been queued: a paused player
// may idle again (unless another seek waits).
void TPlayerEngine::ClearPausedAtSeek() {
  std::lock_guard lock(seekMutex_);
  if (!seekRequest_ && decoderSerial_ == seekSerial_.load()) pausedAtSeek_ = false;
}

void TPlayerEngine::HandleVideoFlush(const TQueuedPacket& flush) {
  ff::avcodec_flush_buffers(videoCodec_.get());
  decoderSerial_ = flush.Serial;
  videoSeekTarget_ = flush.SeekTarget;
  videoNeedPacket_ = true;
  std::unique_lock lock(pictq_.Mutex);
  // The pictures from before the seek go first (the display drops them).
  pictq_.Cond.wait(lock, [this] { return pictq_.Size == 0 || abortRequest_.load() || videoQ_.Aborted(); });
  currentPos_ = -1;
  // Pictures without a time continue from the seek's target, not from where
  // the last seek's pictures ended.
  videoClock_ = flush.SeekTarget >= 0 ? flush.SeekTarget : double(startTime_) / AV_TIME_BASE;
  lastFramePtsKnown_ = false;
  lastFrameDelay_ = 0;
  frameTimer_ = Now();
  skipFrames_ = 1;
  skipFramesIndex_ = 0;
  lastQueued_ = 0;
}

void TPlayerEngine::OutputPicture(AVFrame* frame, double pts, int64_t pos) {
  {
    std::lock_guard lock(pictq_.Mutex);
    // A picture without a time takes the video clock (a time of 0 is a time).
    if (std::isnan(pts))
      pts = videoClock_;
    else
      videoClock_ = pts;
    const double d = FrameDuration();
    videoClock_ += d + frame->repeat_pict * d * 0.5;
  }
  QueuePicture(frame, pts, pos);
}

bool TPlayerEngine::QueuePicture(AVFrame* frame, double pts, int64_t pos) {
  {
    std::unique_lock lock(pictq_.Mutex);
    if (pictq_.Size >= TPictureQueue::kSize && !refreshPending_.load())
      skipFrames_ = std::max(skipFrames_ * 0.95f, 0.95f);
    pictq_.Cond.wait(lock, [this] {
      return pictq_.Size < TPictureQueue::kSize || abortRequest_.load() || videoQ_.Aborted();
    });
    if (abortRequest_.load() || videoQ_.Aborted()) return false;
  }
  TPictureSlot& slot = pictq_.Slots[pictq_.WriteIndex];
  ff::av_frame_unref(slot.Overlay.get());
  ff::av_frame_move_ref(slot.Overlay.get(), frame);
  slot.Width = std::max(slot.Overlay->width & ~1, std::min(slot.Overlay->width, 1));
  slot.Height = std::max(slot.Overlay->height & ~1, std::min(slot.Overlay->height, 1));
  slot.SampleAspect = slot.Overlay->sample_aspect_ratio;
  slot.SubtitleBlended = false;
  slot.Serial = decoderSerial_;
  slot.Pts = pts;
  slot.Pos = pos;
  if (player_.Hook.load() && player_.Owner.OnHook) RunHook(slot);
  std::lock_guard lock(pictq_.Mutex);
  slot.Target = ComputeTargetTime(pts);
  lastQueued_ = Now();
  pictq_.WriteIndex = (pictq_.WriteIndex + 1) % TPictureQueue::kSize;
  ++pictq_.Size;
  return true;
}

// Under pictq_.Mutex.
double TPlayerEngine::ComputeTargetTime(double pts) {
  double delay = pts - lastFramePts_;
  if (!lastFramePtsKnown_ || delay <= 0 || delay >= 10)
    delay = lastFrameDelay_;
  else
    lastFrameDelay_ = delay;
  lastFramePts_ = pts;
  lastFramePtsKnown_ = true;
  // Sound that has run out (shorter than the picture, or not started yet)
  // gives no time: the pictures keep their own pace then. Neither does sound
  // from before the latest seek: its clock still tells the old place.
  if (audioStream_ >= 0 && !audio_.Idle() && audio_.ClockSerial() == decoderSerial_) {
    // Due when the sound reaches the picture's time (the sound plays at its
    // own pace, so its clock now tells when that will be). Nudging the timer
    // by whole frame delays let the picture drift a frame from the sound.
    const double ahead = pts - audio_.Clock();
    if (std::fabs(ahead) < 10) {
      frameTimer_ = std::max(frameTimer_, Now() + ahead);
      return frameTimer_;
    }
  }
  frameTimer_ += delay;
  return frameTimer_;
}

void TPlayerEngine::RunHook(TPictureSlot& slot) {
  AVFrame* overlay = slot.Overlay.get();
  TFrameConverter& converter = player_.HookConverter;
  const TPictureColour colour = FrameColour(overlay);
  if (!FrameToBitmap(converter, overlay->data, overlay->linesize, AV_PIX_FMT_YUV420P, slot.Height, slot.Width,
                     colour)) {
    player_.Log(llError, "Cannot initialize the toRGB conversion context");
    return;
  }
  FrameBitmap& bitmap = *converter.Bitmap;
  bool changed = true;
  {
    std::lock_guard lock(bitmap.Lock());
    try {
      if (auto handler = player_.Owner.OnHook.Get())
        handler(player_.Owner, bitmap, std::llround(slot.Pts * 1e6) - startTime_);
    } catch (const std::exception& e) {
      player_.Log(llError, std::string("Error occurs OnHook: ") + e.what());
      changed = false;
    } catch (...) {
      player_.Log(llError, "Error occurs OnHook: unknown error");
      changed = false;
    }
  }
  // A handler that resized the bitmap leaves the picture as decoded.
  if (!changed || bitmap.Width() != slot.Width || bitmap.Height() != slot.Height) return;
  if (ff::av_frame_make_writable(overlay) < 0) return;
  if (!BitmapToFrame(converter, bitmap, overlay->data, overlay->linesize, AV_PIX_FMT_YUV420P, colour, hookRGB_))
    player_.Log(llError, "Cannot initialize the fromRGB conversion context");
}

}  // namespace tavo

/*
 * Runs the reading side of one open file and the clocks that pictures follow. Open starts a read
 * thread that opens the input, picks and opens the audio, video and subtitle streams, and then
 * fills three packet queues until abortRequest_ is set; Open blocks on verdict_ until that thread
 * reports success or failure. Close sets abortRequest_, which ends the loops and, through
 * InterruptCallback, any blocking read, then wakes every queue waiter and joins the threads.
 * Pausing is handed to the demuxer by the read loop, while TogglePause shifts the picture timing
 * under pictq_.Mutex so that playing resumes without a jump.
 */
#include "player/player_engine.h"

#include <chrono>
#include <cmath>
#include <system_error>

#include "media/ffapi.h"
#include "media/loader.h"
#include "media/main_thread.h"
#include "media/text_utils.h"
#include "media/unicode_io.h"
#include "player/sound_system.h"
#include "probe/head_filters.h"
#include "probe/video_description.h"

namespace tavo {
namespace {

// Reading waits while all three queues together hold more than 15 MiB, or while none is short. A
// stream is short when its queue is at or under these limits: bytes for audio, packets for video
// and subtitles. For example, a video queue at 5 packets is short and reading goes on; at 6, with
// the audio above its limit and no subtitles, the loop sleeps 10 ms.
constexpr int64_t kMaxQueueBytes = 15 * 1024 * 1024;
constexpr int64_t kMinAudioBytes = 0x50000;
constexpr int kMinPackets = 5;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
// Seconds on a monotonic clock (av_gettime_relative counts microseconds), so the differences taken
// for timing are not moved by changes to the wall clock.
double Now() { return double(ff::av_gettime_relative()) / 1e6; }

}  // namespace

// Each picture slot gets its overlay frame once, here, for the engine's whole life; shown_ holds
// the picture on screen for CaptureShown.
TPlayerEngine::TPlayerEngine(TPlayerShared& player, std::string fileName)
    : player_(player), fileName_(std::move(fileName)), audio_(*this) {
  for (auto& slot : pictq_.Slots) slot.Overlay.reset(ff::av_frame_alloc());
  shown_.reset(ff::av_frame_alloc());
}

// Close joins the read thread, which closes the subtitle stream and joins its thread, so no thread
// still uses the subpicture slots when they are freed.
TPlayerEngine::~TPlayerEngine() {
  Close();
  for (auto& slot : subpq_.Slots) FreeSubpicture(slot);
}

bool TPlayerEngine::Open() {
  try {
    // std::thread throws std::system_error when the system cannot start a thread.
    readThread_ = std::thread([this] { ReadThread(); });
  } catch (const std::system_error&) {
    player_.SetLastErrMsg("SDL_CreateThread() failed.");
    return false;
  }
  // ReadThread sets verdict_ with readThreadStarted_ at 1 before its loop, or at -1 after its
  // cleanup, so a false return comes only once the input is closed.
  WaitServingBlockedCalls([this] { return verdict_.IsSet(); });
  return readThreadStarted_.load() == 1;
}

bool TPlayerEngine::StartRefreshThread() {
  try {
    refreshThread_ = std::thread([this] { RefreshThread(); });
    return true;
  } catch (const std::system_error&) {
    player_.SetLastErrMsg("SDL_CreateThread() failed.");
    return false;
  }
}

// A decoding thread; false (logged) when the system has none to give.
bool TPlayerEngine::StartThread(std::thread& thread, void (TPlayerEngine::*body)()) {
  try {
    thread = std::thread(body, this);
    return true;
  } catch (const std::system_error&) {
    player_.Log(llError, "SDL_CreateThread() failed.");
    return false;
  }
}

void TPlayerEngine::Close() {
  abortRequest_ = true;
  // Aborting the queues and setting abortRequest_ makes every thread leave its loop;
  // InterruptCallback also cuts short a read or an open that is blocked inside libavformat.
  audioQ_.Abort();
  videoQ_.Abort();
  subtitleQ_.Abort();
  {
    // Taking and releasing the mutex before notifying means that a waiter which checked the abort
    // under the lock is already waiting, so the wake-up is not lost.
    std::lock_guard lock(pictq_.Mutex);
  }
  pictq_.Cond.notify_all();
  {
    std::lock_guard lock(subpq_.Mutex);
  }
  subpq_.Cond.notify_all();
  // The read thread is joined first: its cleanup closes the streams, which joins the video and
  // subtitle threads.
  if (readThread_.joinable()) readThread_.join();
  if (refreshThread_.joinable()) refreshThread_.join();
}

// libavformat polls this during blocking I/O; a nonzero return makes the operation fail at once.
int TPlayerEngine::InterruptCallback(void* self) {
  return static_cast<TPlayerEngine*>(self)->abortRequest_.load() ? 1 : 0;
}

void TPlayerEngine::ReadThread() {
  const bool opened = OpenFile();
  if (opened) {
    readThreadStarted_ = 1;
    verdict_.Set();
    ReadLoop();
  }
  // Closing: audio first, then video, then subtitles.
  if (audioStream_ >= 0) CloseStream(audioStream_);
  if (videoStream_ >= 0) CloseStream(videoStream_);
  if (subtitleStream_ >= 0) CloseStream(subtitleStream_);
  if (ic_) {
    // The callback is cleared so that, with abortRequest_ already set, closing the input is not
    // interrupted.
    ic_->interrupt_callback.callback = nullptr;
    CloseInput(&ic_);
  }
  TSoundSystem::ThreadEnds();
  if (!opened) {
    readThreadStarted_ = -1;
    verdict_.Set();
  }
}

bool TPlayerEngine::OpenFile() {
  // Every failure below sets LastErrMsg and leaves whatever is in ic_ to ReadThread's cleanup.
  ic_ = ff::avformat_alloc_context();
  if (!ic_) {
    player_.SetLastErrMsg("av_mallocz() failed.");
    return false;
  }
  ic_->interrupt_callback.callback = &TPlayerEngine::InterruptCallback;
  ic_->interrupt_callback.opaque = this;
  TDictionary options;
  const int fw = player_.FrameWidth.load(), fh = player_.FrameHeight.load();
  // Passed only when both sizes are positive: 640 and 480 give "640x480".
  if (fw > 0 && fh > 0) options.Set("video_size", (std::to_string(fw) + "x" + std::to_string(fh)).c_str());
  std::string url;
  try {
    url = FileNameToURL(fileName_);
  } catch (const std::exception&) {
    // The context is freed here because it was never handed to OpenInput.
    ff::avformat_free_context(ic_);
    ic_ = nullptr;
    player_.SetLastErrMsg(ErrorText(fileName_, AVERROR(ENAMETOOLONG)));
    return false;
  }
  int err = OpenInput(&ic_, url, nullptr, options.Ptr());
  if (err < 0) {
    player_.SetLastErrMsg(ErrorText(fileName_, err));
    return false;
  }
  if (ff::avformat_find_stream_info(ic_, nullptr) < 0) {
    player_.SetLastErrMsg(Format("%s: could not find codec parameters", fileName_.c_str()));
    return false;
  }
  // The analysis may have read a short file to its end.
  if (ic_->pb) ic_->pb->eof_reached = 0;
  // An unknown start counts as 0, so the clocks measure from the file's start; an unknown duration
  // is -1.
  startTime_ = ic_->start_time != AV_NOPTS_VALUE ? ic_->start_time : 0;
  duration_ = ic_->duration != AV_NOPTS_VALUE ? ic_->duration : -1;
  fileSize_ = ic_->pb ? ff::avio_size(ic_->pb) : -1;
  // avio_size returns a negative error code when the size is unknown; every such code is reported
  // as -1.
  if (fileSize_ < 0) fileSize_ = -1;
  bitRate_ = ic_->bit_rate;
  const std::string formatName = ic_->iformat && ic_->iformat->name ? ic_->iformat->name : "";
  // Reaching the end of an image sequence is not logged; v4l2 and x11grab inputs are marked as
  // live.
  imageSequence_ = formatName == "image2";
  realTime_ = formatName == "video4linux2,v4l2" || formatName == "x11grab";

  // Every stream starts discarded, so the demuxer drops its packets; OpenStream sets
  // AVDISCARD_DEFAULT only on a stream that opens.
  for (unsigned i = 0; i < ic_->nb_streams; ++i) ic_->streams[i]->discard = AVDISCARD_ALL;
  const bool noVideo = player_.DisableVideo.load() || player_.DisableDisplay.load();
  // Audio and subtitles are chosen as related to the chosen video stream; with no video, -1 leaves
  // that choice free.
  const int video = noVideo ? -1 : ff::av_find_best_stream(ic_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int audio =
      player_.DisableAudio.load() ? -1 : ff::av_find_best_stream(ic_, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
  const int subtitle = noVideo ? -1 : ff::av_find_best_stream(ic_, AVMEDIA_TYPE_SUBTITLE, -1, video, nullptr, 0);
  if (audio >= 0) OpenStream(audio);
  if (video >= 0) OpenStream(video);
  if (subtitle >= 0) OpenStream(subtitle);
  if (audio >= 0 && audioStream_ < 0 && videoStream_ < 0 && !audio_.DeviceError().empty()) {
    // Sound alone and no device to play it: its waveform is still shown, in
    // silence; without a display there is nothing to play.
    if (player_.DisableDisplay.load()) {
      player_.SetLastErrMsg(Format("%s: could not open the sound device: %s", fileName_.c_str(),
                                   audio_.DeviceError().c_str()));
      return false;
    }
    player_.Log(llWarning, Format("%s: no sound device, the sound is shown without being heard", fileName_.c_str()));
    OpenStream(audio, true);
  }
  // With sound but no picture stream and with the display on, the sound's waveform is drawn, and
  // RefreshThread ticks at the waveform interval.
  if (videoStream_ < 0 && !player_.DisableDisplay.load() && audioStream_ >= 0) waveformMode_ = true;
  if (audioStream_ < 0 && videoStream_ < 0) {
    player_.SetLastErrMsg(Format("%s: could not open codecs, no stream to play.", fileName_.c_str()));
    return false;
  }
  return true;
}

// Returns 0 when the stream opens and -1 otherwise; a stream that fails stays discarded and its
// index is not recorded.
int TPlayerEngine::OpenStream(int index, bool silent) {
  if (index < 0 || unsigned(index) >= ic_->nb_streams) return -1;
  AVStream* st = ic_->streams[index];
  const AVCodec* codec = ff::avcodec_find_decoder(st->codecpar->codec_id);
  // codec may be null when no decoder is known; that case is caught only at avcodec_open2.
  TCodecContextPtr ctx(ff::avcodec_alloc_context3(codec));
  if (!ctx || ff::avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) {
    player_.Log(llError, "avcodec_open() failed.");
    return -1;
  }
  ctx->pkt_timebase = st->time_base;
  ctx->debug = 0;
  ctx->workaround_bugs = FF_BUG_AUTODETECT;
  ctx->lowres = 0;
  ctx->idct_algo = FF_IDCT_AUTO;
  ctx->skip_frame = AVDISCARD_DEFAULT;
  ctx->skip_idct = AVDISCARD_DEFAULT;
  ctx->skip_loop_filter = AVDISCARD_DEFAULT;
  ctx->err_recognition = AV_EF_CAREFUL;
  ctx->error_concealment = 3;
  // Large pictures decode on every core: one alone cannot keep pace with
  // them at high rates (1080p at 60) while the display converts them. Small
  // ones decode far faster than they play on one, where more threads only
  // add delay and overhead.
  const bool large = int64_t(ctx->width) * ctx->height >= 1280 * 720;
  ctx->thread_count = ctx->codec_type == AVMEDIA_TYPE_VIDEO && large ? 0 : 1;
  ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  {
    // Codec contexts are opened and freed only under CodecLock, here and in CloseStream.
    std::lock_guard lock(CodecLock());
    if (!codec || ff::avcodec_open2(ctx.get(), codec, nullptr) < 0) {
      player_.Log(llError, "avcodec_open() failed.");
      return -1;
    }
  }
  switch (ctx->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
      // The queue and the output start only after the audio output has accepted the context; on
      // failure the context is freed under the lock.
      if (silent ? !audio_.OpenSilent(ctx.get(), st) : !audio_.Open(ctx.get(), st)) {
        std::lock_guard lock(CodecLock());
        ctx.reset();
        return -1;
      }
      st->discard = AVDISCARD_DEFAULT;
      audioStream_ = index;
      audioSt_ = st;
      audioCodec_ = std::move(ctx);
      audioQ_.Start();
      audio_.Start();
      break;
    case AVMEDIA_TYPE_VIDEO:
      st->discard = AVDISCARD_DEFAULT;
      videoStream_ = index;
      videoSt_ = st;
      {
        // Pictures are shown (and handed to hooks and captures) as the
        // display matrix turns them, HDR tone-mapped as conversions to SDR do.
        const TVideoDescription picture = DescribeVideoStream(st);
        videoWidth_ = picture.Width;
        videoHeight_ = picture.Height;
        headChain_ = HeadFilters(picture, true, TColourTarget::Sdr);
        headTags_ = HeadTags(picture, TColourTarget::Sdr);
        toneMaps_ = ToneMaps(picture.Colour, TColourTarget::Sdr);
        // The graph gives YUV 4:2:0: a full-range ("J") format becomes
        // limited on the way, an RGB picture takes the matrix of its size.
        if (FullRangeFormat(picture.Colour.PixelFormat)) headTags_.Range = AVCOL_RANGE_MPEG;
        if (!toneMaps_ && picture.Colour.Rgb) {
          TColourTags yuv = headTags_;
          yuv.Range = AVCOL_RANGE_MPEG;
          const std::string convert =
              ColourConversionFilter(headTags_, picture.Colour.PixelFormat, yuv, AV_PIX_FMT_YUV420P);
          if (!convert.empty()) headChain_ += (headChain_.empty() ? "" : ",") + convert;
          headTags_ = yuv;
        }
        // The peak light may be stated by the pictures only.
        headPicture_ = picture;
        headFromFirstPicture_ = toneMaps_ && picture.Colour.StatedPeak() <= 0;
      }
      videoCodec_ = std::move(ctx);
      videoQ_.Start();
      // CloseStream runs while videoStream_ still equals index, so it takes the video branch; only
      // afterwards is the index cleared.
      if (!StartThread(videoThread_, &TPlayerEngine::VideoThread)) {
        CloseStream(index);
        videoStream_ = -1;
        return -1;
      }
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      st->discard = AVDISCARD_DEFAULT;
      subtitleStream_ = index;
      subtitleSt_ = st;
      subtitleCodec_ = std::move(ctx);
      subtitleQ_.Start();
      if (!StartThread(subtitleThread_, &TPlayerEngine::SubtitleThread)) {
        CloseStream(index);
        subtitleStream_ = -1;
        return -1;
      }
      break;
    default: {
      std::lock_guard lock(CodecLock());
      ctx.reset();
      return -1;
    }
  }
  return 0;
}

// Each branch aborts its queue first so that the thread blocked on it returns, joins that thread,
// and then flushes the packets left behind; the codec context is freed last, once nothing decodes
// with it. An index that matches no open stream does nothing.
void TPlayerEngine::CloseStream(int index) {
  TCodecContextPtr* codec = nullptr;
  if (index == audioStream_) {
    audioQ_.Abort();
    audio_.Close();
    audioQ_.Flush();
    codec = &audioCodec_;
  } else if (index == videoStream_) {
    videoQ_.Abort();
    {
      std::lock_guard lock(pictq_.Mutex);
    }
    pictq_.Cond.notify_all();
    if (videoThread_.joinable()) videoThread_.join();
    videoQ_.Flush();
    codec = &videoCodec_;
  } else if (index == subtitleStream_) {
    subtitleQ_.Abort();
    {
      std::lock_guard lock(subpq_.Mutex);
    }
    subpq_.Cond.notify_all();
    if (subtitleThread_.joinable()) subtitleThread_.join();
    subtitleQ_.Flush();
    subtitleStreamChanged_ = true;
    codec = &subtitleCodec_;
  } else {
    return;
  }
  ic_->streams[index]->discard = AVDISCARD_ALL;
  std::lock_guard lock(CodecLock());
  codec->reset();
}

void TPlayerEngine::ReadLoop() {
  while (!abortRequest_.load()) {
    const bool paused = paused_.load();
    // The demuxer is told only when the pause state changes; the result of av_read_pause is kept
    // for TogglePause, which treats AVERROR(ENOSYS) differently.
    if (paused != lastPaused_) {
      lastPaused_ = paused;
      if (paused)
        readPauseResult_ = ff::av_read_pause(ic_);
      else
        ff::av_read_play(ic_);
    }
    bool seek;
    {
      std::lock_guard lock(seekMutex_);
      seek = seekRequest_;
    }
    // A pending seek comes before everything else, and the loop restarts so the queue checks see
    // the state after the seek.
    if (seek) {
      ExecuteSeek();
      continue;
    }
    const bool audioShort = audioStream_ >= 0 && audioQ_.Bytes() <= kMinAudioBytes;
    const bool videoShort = videoStream_ >= 0 && videoQ_.Packets() <= kMinPackets;
    const bool subtitleShort = subtitleStream_ >= 0 && subtitleQ_.Packets() <= kMinPackets;
    const int64_t total = audioQ_.Bytes() + videoQ_.Bytes() + subtitleQ_.Bytes();
    if (total > kMaxQueueBytes || !(audioShort || videoShort || subtitleShort)) {
      SleepMs(10);
      continue;
    }
    if (endOfInput_.load()) {
      // The empty packets go out once, so that each decoder hands out what it still holds.
      if (!emptyPacketQueued_) {
        // Decoders hand out the pictures and sound they still hold.
        if (videoStream_ >= 0) videoQ_.PutEmpty(videoStream_);
        if (audioStream_ >= 0) audioQ_.PutEmpty(audioStream_);
        emptyPacketQueued_ = true;
      }
      SleepMs(10);
      // Video is done once the decoder has reported its last picture under the current seek
      // serial.
      const bool videoDone = videoStream_ < 0 || videoDoneSerial_.load() == seekSerial_.load();
      // The last picture has been decoded: a seek or pause waiting for one
      // returns once it is shown, or at once when none came (the sound may
      // still be queued: a paused player never drains it).
      if (videoStream_ >= 0 && videoDone) NoPictureToCome();
      // drained_ needs empty queues and finished video; PlayedToEnd also waits for the sound to go
      // idle and the picture queue to empty.
      if (!drained_.load() && audioQ_.Packets() == 0 && videoQ_.Packets() == 0 && subtitleQ_.Packets() == 0 &&
          videoDone)
        drained_ = true;
      continue;
    }
    TPacketPtr packet(ff::av_packet_alloc());
    if (!packet) {
      SleepMs(10);
      continue;
    }
    const int ret = ReadPacket(packet.get());
    if (ret < 0) {
      if (ret == AVERROR(EAGAIN)) {
        SleepMs(10);
        continue;
      }
      // A read that fails because Close is under way leaves the loop without being logged or
      // marked as the end of input.
      if (abortRequest_.load()) break;
      if (!endLogged_ && !imageSequence_) {
        endLogged_ = true;
        if (ret == AVERROR_EOF)
          player_.Log(llInfo, Format("reach end of file: %s", fileName_.c_str()));
        else
          player_.Log(llError, Format("error #%d while reading file: %s", ret, fileName_.c_str()));
      }
      // A file that cannot be read further ends like one read to its end.
      endOfInput_ = true;
      SleepMs(10);
      continue;
    }
    QueuePacket(std::move(packet));
  }
}

int TPlayerEngine::ReadPacket(AVPacket* packet) {
  const int ret = ff::av_read_frame(ic_, packet);
  // Only successful reads count: a waiting seek tells a slow seek from a stuck one by whether this
  // grows.
  if (ret >= 0) ++progress_;
  return ret;
}

// A packet of a stream in use goes to its queue; others are dropped.
void TPlayerEngine::QueuePacket(TPacketPtr packet) {
  if (packet->stream_index == audioStream_)
    audioQ_.Put(std::move(packet));
  else if (packet->stream_index == videoStream_)
    videoQ_.Put(std::move(packet));
  else if (packet->stream_index == subtitleStream_)
    subtitleQ_.Put(std::move(packet));
}

void TPlayerEngine::RefreshThread() {
  while (!abortRequest_.load()) {
    // The exchange keeps at most one peRefresh posted; the play thread clears the flag through
    // ClearRefreshPending.
    if (!refreshPending_.exchange(true)) player_.PostPlayEvent(peRefresh);
    SleepMs(audioStream_ >= 0 && waveformMode_.load() ? TPlayerShared::kWaveformIntervalMs : 5);
  }
}

void TPlayerEngine::TogglePause() {
  // Waits up to 250 ms for a seek under way, then sets the event itself if it is still unset;
  // abortRequest_ is checked after each wait because Close may have begun meanwhile.
  if (!player_.SeekDoneEvent.WaitFor(250)) player_.SeekDoneEvent.Set();
  if (abortRequest_.load()) return;
  if (paused_.load()) {
    {
      std::lock_guard lock(pictq_.Mutex);
      const double now = Now();
      // frameTimer_ moves on by the time spent paused. With currentPts_ at 10.0 timed at 100 s,
      // the drift is -90; resuming at 103 s adds 3. Without AVERROR(ENOSYS) currentPts_ becomes 13
      // and the drift stays -90; with ENOSYS currentPts_ stays 10 and the drift becomes -93.
      frameTimer_ += now + currentPtsDrift_ - currentPts_;
      if (readPauseResult_.load() != AVERROR(ENOSYS)) currentPts_ = currentPtsDrift_ + now;
      currentPtsDrift_ = currentPts_ - now;
    }
    paused_ = false;
  } else {
    if (videoStream_ >= 0) {
      if (!player_.FrameEvent.WaitFor(250)) player_.FrameEvent.Set();
      if (abortRequest_.load()) return;
    }
    paused_ = true;
  }
}

void TPlayerEngine::StartPaused() {
  // The first picture of serial 0, the opening, is still shown even though the player starts
  // paused.
  pausedAtSeek_ = true;
  showSerial_ = 0;
  paused_ = true;
}

bool TPlayerEngine::PlayedToEnd() const {
  if (!drained_.load()) return false;
  if (audioStream_ >= 0 && !audio_.Idle()) return false;
  // The picture queue is read under its mutex because the video thread fills it.
  std::lock_guard lock(pictq_.Mutex);
  return pictq_.Size == 0;
}

TPictureCounts TPlayerEngine::PictureCounts() const {
  std::lock_guard lock(pictq_.Mutex);
  return counts_;
}

double TPlayerEngine::AudioClock() const { return audio_.Clock(); }

double TPlayerEngine::VideoClock() const {
  std::lock_guard lock(pictq_.Mutex);
  return VideoClockLocked();
}

double TPlayerEngine::VideoClockLocked() const {
  // Paused, the clock stays at the last picture's time; playing, it runs on from the drift; with
  // no drift yet it is the start time in seconds, so 1400000 microseconds gives 1.4.
  if (paused_.load()) return currentPts_;
  if (currentPtsDrift_ != 0) return currentPtsDrift_ + Now();
  return double(startTime_) / AV_TIME_BASE;
}

// Pictures follow the sound whenever there is an audio stream, and their own clock otherwise.
double TPlayerEngine::MasterClock() const { return audioStream_ >= 0 ? AudioClock() : VideoClock(); }

}  // namespace tavo

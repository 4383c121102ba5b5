#pragma once
// One open file of a player (the video state): reading, the video and
// subtitle decoders, picture timing against the audio clock, the display of
// pictures on the host surface, and the sound (audio_output.h).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/ff_ptr.h"
#include "media/frame_bitmap.h"
#include "player/audio_output.h"
#include "player/packet_queue.h"
#include "probe/video_description.h"
#include "player/picture_queue.h"
#include "player/manual_event.h"
#include "player/player_shared.h"

namespace tavo {

class TPlayerEngine {
 public:
  TPlayerEngine(TPlayerShared& player, std::string fileName);
  ~TPlayerEngine();
  TPlayerEngine(const TPlayerEngine&) = delete;
  TPlayerEngine& operator=(const TPlayerEngine&) = delete;

  // Starts the read thread and waits for its verdict (draining main-thread
  // calls on the main thread). False with the player's LastErrMsg set.
  bool Open();
  bool StartRefreshThread();
  // Stops every thread and closes the file.
  void Close();

  // Control, from the caller's thread.
  void TogglePause();
  void RequestSeek(int64_t target, int64_t relation, int flags);
  bool Paused() const { return paused_.load(); }
  // Opened paused: the first picture is still decoded and shown.
  void StartPaused();

  // Clocks in seconds.
  double AudioClock() const;
  double VideoClock() const;
  double MasterClock() const;

  // Play thread.
  void Refresh(bool advance);  // RefreshEvent, and resize/expose while paused
  void Redraw();               // the current picture again
  void ClearRefreshPending() { refreshPending_ = false; }
  // The picture on screen at the video size (black before the first one) for
  // CurrentFrame. pts: microseconds from the start, -1 without video.
  void CaptureShown(TFrameConverter& converter, int64_t& pts);

  // What the component reports.
  const std::string& FileName() const { return fileName_; }
  bool HasVideo() const { return videoStream_ >= 0; }
  bool HasAudio() const { return audioStream_ >= 0; }
  int64_t StartTime() const { return startTime_; }  // microseconds, 0 when unknown
  int64_t Duration() const { return duration_; }    // microseconds, -1 unknown
  int64_t FileSize() const { return fileSize_; }
  int64_t BitRate() const { return bitRate_; }
  int64_t CurrentPos() const { return currentPos_.load(); }
  int VideoWidth() const { return videoWidth_; }
  int VideoHeight() const { return videoHeight_; }
  bool IsImageSequence() const { return imageSequence_; }
  bool IsRealTime() const { return realTime_; }
  bool EndReported() const { return endReported_.load(); }
  void SetEndReported(bool value) { endReported_ = value; }
  int64_t AudioStreamDuration() const { return audio_.StreamDuration(); }
  // Everything has been read, decoded, shown and heard.
  bool PlayedToEnd() const;
  int64_t Progress() const { return progress_.load(); }
  TPictureCounts PictureCounts() const;
  // Microseconds from the start to where the pictures and sound played so
  // far end: the last picture shown plus its frame, or the sound's clock.
  int64_t EndOfPlay() const;
  AVFormatContext* FormatContext() const { return ic_; }
  // Draws text subtitles into the pictures through this filter text (empty:
  // none); taken by the video thread at its next picture.
  void SetTextSubtitleFilter(const std::string& filter);

  // Used by the audio output.
  TPacketQueue& AudioQueue() { return audioQ_; }
  bool WaveformMode() const { return waveformMode_.load(); }
  TPlayerShared& Player() { return player_; }

 private:
  // Read thread (player_engine.cpp).
  void ReadThread();
  bool OpenFile();
  // silent: sound without a device (audio_output.h).
  int OpenStream(int index, bool silent = false);
  void CloseStream(int index);
  void ReadLoop();
  int ReadPacket(AVPacket* packet);  // av_read_frame, marked as a read in progress
  void QueuePacket(TPacketPtr packet);
  void NoPictureToCome();

  // Seeking (seek.cpp).
  void ExecuteSeek();
  std::vector<TPacketPtr> LandBeforeKeyPicture(int64_t target, int flags);
  void RefreshThread();
  static int InterruptCallback(void* self);
  bool StartThread(std::thread& thread, void (TPlayerEngine::*body)());
  double VideoClockLocked() const;

  // Video thread (video_decoder.cpp).
  void VideoThread();
  bool BuildFilterGraph(const AVFrame* frame, const std::string& chain);
  bool ConfigureFilters(const AVFrame* frame);
  void HandleVideoFlush(const TQueuedPacket& flush);
  double FilteredTime(const AVFrame* frame) const;
  double FrameDuration() const;
  bool PassPicture(double time);
  void OutputSkippedPicture();
  // pts: seconds, NaN when the picture has no time.
  void OutputPicture(AVFrame* frame, double pts, int64_t pos);
  bool QueuePicture(AVFrame* frame, double pts, int64_t pos);
  void ClearPausedAtSeek();
  double ComputeTargetTime(double pts);
  void RunHook(TPictureSlot& slot);

  // Subtitle thread (subtitle_decoder.cpp).
  void SubtitleThread();
  void BlendSubtitle(TPictureSlot& picture);

  // Display (display.cpp).
  // Seconds a picture may be late and still be shown, at any picture rate.
  static constexpr double kLateShown = 0.04;
  void ShowPicture(TPictureSlot& slot);
  void DropHead(int64_t& count);
  void DrawWaveformNow();
  void ExpireSubtitles(double pts);
  bool ShowOnSurface();

  TPlayerShared& player_;
  const std::string fileName_;

  AVFormatContext* ic_ = nullptr;
  std::atomic<int> readThreadStarted_{0};  // 0 not yet, 1 running, -1 failed
  TManualEvent verdict_{false};            // set with 1 or -1 above
  std::thread readThread_, videoThread_, subtitleThread_, refreshThread_;

  int audioStream_ = -1, videoStream_ = -1, subtitleStream_ = -1;
  AVStream* audioSt_ = nullptr;
  AVStream* videoSt_ = nullptr;
  AVStream* subtitleSt_ = nullptr;
  TCodecContextPtr audioCodec_, videoCodec_, subtitleCodec_;
  int64_t startTime_ = 0;
  int64_t duration_ = -1;
  bool imageSequence_ = false;
  bool realTime_ = false;
  int64_t fileSize_ = -1;
  int64_t bitRate_ = 0;
  int videoWidth_ = 0, videoHeight_ = 0;  // as displayed
  std::string headChain_;                  // turns the pictures as displayed, tone-maps HDR
  TColourTags headTags_;                   // of the pictures the head gives
  bool toneMaps_ = false;
  TVideoDescription headPicture_;
  bool headFromFirstPicture_ = false;      // the chain waits for the first picture's side data
  std::mutex textSubtitleMutex_;           // guards textSubtitleFilter_
  std::string textSubtitleFilter_;
  std::atomic<bool> textSubtitleChanged_{false};

  TPacketQueue audioQ_, videoQ_, subtitleQ_;
  mutable TPictureQueue pictq_;
  TSubpictureQueue subpq_;
  TAudioOutput audio_;

  // Video timing, under pictq_.Mutex.
  double frameTimer_ = 0;
  double lastFramePts_ = 0;
  bool lastFramePtsKnown_ = false;
  double lastFrameDelay_ = 0.04;
  double videoClock_ = 0;
  double currentPts_ = 0;
  double currentPtsDrift_ = 0;
  float skipFrames_ = 1;
  float skipFramesIndex_ = 0;
  double lastQueued_ = 0;  // when the last picture was queued
  TPictureCounts counts_;
  std::atomic<int64_t> currentPos_{-1};

  // Video thread only.
  TFilterGraphPtr graph_;
  AVFilterContext* filterIn_ = nullptr;
  AVFilterContext* filterOut_ = nullptr;
  int graphWidth_ = 0, graphHeight_ = 0, graphFormat_ = -1;
  AVRational graphAspect_{0, 1};
  TFramePtr decoded_;
  TFramePtr filtered_;
  TFramePtr skippedBeforeTarget_;  // the last picture an exact seek passed over
  bool videoNeedPacket_ = true;
  int decoderSerial_ = 0;
  double videoSeekTarget_ = -1;
  std::vector<uint8_t> hookRGB_;

  // Control flags.
  std::atomic<bool> paused_{false};
  bool lastPaused_ = false;  // read thread only
  std::atomic<int> readPauseResult_{0};
  std::atomic<bool> abortRequest_{false};
  std::mutex seekMutex_;  // guards the seek request fields
  bool seekRequest_ = false;
  int64_t seekTarget_ = 0;
  int64_t seekRelation_ = 0;
  int seekFlags_ = 0;
  // Every executed seek starts a serial; pictures of older serials are dropped.
  std::atomic<int> seekSerial_{0};
  std::atomic<bool> pausedAtSeek_{false};  // a paused player decodes until the seek's first picture
  std::atomic<int> showSerial_{-1};         // its first picture is shown at once, even paused
  std::atomic<bool> endOfInput_{false};
  bool endLogged_ = false;
  bool emptyPacketQueued_ = false;
  std::atomic<bool> drained_{false};
  // The seek after which the decoder handed out its last picture (-1 none).
  std::atomic<int> videoDoneSerial_{-1};
  // Packets read and decoded so far: a waiting seek tells a slow seek from a
  // stuck one by it.
  std::atomic<int64_t> progress_{0};
  std::atomic<bool> endReported_{false};
  std::atomic<bool> refreshPending_{false};
  std::atomic<bool> waveformMode_{false};
  std::atomic<bool> subtitleStreamChanged_{false};

  // Play thread only.
  FrameBitmap display_;
  std::vector<uint8_t> displayBuffer_;  // for widths the scaler cannot fill in place
  TColourScaler displayScaler_;
  bool hasShown_ = false;
  // The picture on screen, for CurrentFrame.
  mutable std::mutex shownMutex_;
  TFramePtr shown_;
  int shownWidth_ = 0, shownHeight_ = 0;
  double shownPts_ = 0;
  AVRational shownAspect_{0, 1};
  TPictureColour shownColour_;
};

}  // namespace tavo

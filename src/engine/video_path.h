#pragma once
// One encoded video output stream: frame duplication and dropping for the
// output's frame rate, cropping and scaling (or the stream's filter graph),
// encoding, preview and statistics.
#include <cstdint>
#include <memory>

#include "engine/head_filter.h"
#include "engine/picture_subtitles.h"
#include "media/ff_ptr.h"
#include "media/picture_colour.h"

namespace tavo {

class IPathJob;
struct TInputStreamRun;
struct TOutputStreamRun;

class TVideoPath {
 public:
  TVideoPath(IPathJob& job, TOutputStreamRun& ost);
  ~TVideoPath();
  TVideoPath(const TVideoPath&) = delete;
  TVideoPath& operator=(const TVideoPath&) = delete;

  // Decides cropping, scaling and filters for the decoder's pictures; throws
  // FFmpegException. Called before the encoder is opened.
  void Setup(const AVCodecContext* dec);
  // Encodes one prepared picture as often as the frame rate asks.
  void Encode(TInputStreamRun& ist, AVFrame* picture);
  // Drains the encoder at the end.
  void Flush();
  // A decoded subtitle of the stream drawn into the pictures, shown from
  // startUs to endUs (INT64_MAX: until the next one), input timeline.
  void AddSubtitle(const AVSubtitle& sub, int64_t startUs, int64_t endUs);

 private:
  AVFrame* Convert(AVFrame* picture, TInputStreamRun& ist);
  bool ConfigureFilters();
  void BuildFilters(const TColourTags& outTags);
  // Feeds the pictures' first filter: the overlay of the subtitles, or the source.
  AVFilterContext* OverlayHead(AVFilterContext* source);
  void EncodePicture(AVFrame* picture);
  // Encodes the picture that many times (up to the frame limit).
  void SendCopies(AVFrame* picture, int copies);
  bool ConstantRate() const;  // pictures repeated or dropped to the output's rate
  void ReceivePackets();
  void WriteStats(int size);

  IPathJob& job_;
  TOutputStreamRun& ost_;
  TPictureFormat in_;  // the pictures given (after the input's head filters)
  // Cropping and scaling without filters.
  int cropTop_ = 0, cropBottom_ = 0, cropLeft_ = 0, cropRight_ = 0;
  bool crop_ = false;
  bool resample_ = false;
  int inWidth_ = 0, inHeight_ = 0, inFormat_ = -1;  // what the scaler was made for (before cropping)
  int setupWidth_ = 0, setupHeight_ = 0;            // size the crop bands were given for
  TColourScaler scaler_;
  TColourTags inTags_;   // of the pictures given
  TColourTags outTags_;  // of the pictures encoded
  TFramePtr scaled_;
  TFramePtr cropped_;
  // With filters.
  TFilterGraphPtr graph_;
  AVFilterContext* source_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  TFramePtr filtered_;
  // Picture subtitles drawn in: their canvases and the graph's second source.
  std::unique_ptr<TPictureSubtitles> subtitles_;
  AVFilterContext* subtitleSource_ = nullptr;
  TPacketPtr packet_;
  int64_t lastSize_ = 0;
  double gapShift_ = 0;               // output frames of dropped gaps
  double lastEnd_ = 0;                // where the last picture ends, output frames
  TFramePtr last_;                    // the last picture, unless it is scaled_
  AVFrame* lastPicture_ = nullptr;    // last_ or scaled_
};

}  // namespace tavo

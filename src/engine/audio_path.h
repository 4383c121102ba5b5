#pragma once
// One encoded audio output stream: keeps the sample count in step with the
// input timestamps (drop, silence or resampler drift compensation), converts
// layout, rate and sample format, collects whole encoder frames and encodes.
#include <cstdint>

#include "media/ff_ptr.h"

struct AVAudioFifo;

namespace tavo {

class IPathJob;
struct TInputStreamRun;
struct TOutputStreamRun;

class TAudioPath {
 public:
  TAudioPath(IPathJob& job, TOutputStreamRun& ost);
  ~TAudioPath();
  TAudioPath(const TAudioPath&) = delete;
  TAudioPath& operator=(const TAudioPath&) = delete;

  // Called after the encoder is open (its frame size is known).
  void Setup();
  void Encode(TInputStreamRun& ist, const AVFrame* samples);
  // Silence until the output's sound reaches endSample (encoder samples),
  // after what the FIFO and the resampler still hold.
  void PadTo(int64_t endSample);
  // Encodes what the FIFO still holds as a last frame, then drains the encoder.
  void Flush();

 private:
  void Resampler(const AVFrame* samples);
  void Push(const uint8_t* const* data, int count);
  void Silence(int64_t count);
  // Keeps the default sync (method 0) in step; returns input samples to skip.
  int KeepInStep(double wanted, const AVFrame* samples);
  // Silence over a hole of that many encoder samples, unless it reaches too
  // far; then the hole is dropped (false).
  bool FillGap(double samples);
  double Held() const;  // samples queued or in the resampler, encoder rate
  void EncodeFrames(bool last);
  void SendFrame(AVFrame* frame);

  IPathJob& job_;
  TOutputStreamRun& ost_;
  TSwrPtr swr_;
  bool resample_ = false;
  bool compensating_ = false;
  bool started_ = false;  // the first block has set the output's start
  double gapShift_ = 0;   // encoder samples of dropped gaps
  AVAudioFifo* fifo_ = nullptr;
  TFramePtr frame_;
  TPacketPtr packet_;
  // What the resampler was made for.
  int inRate_ = 0, inFormat_ = -1;
  AVChannelLayout inLayout_{};
};

}  // namespace tavo

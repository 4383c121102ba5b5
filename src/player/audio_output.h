#pragma once
// The sound of the open file: SDL's audio device fed from the audio packet
// queue, decoded and converted to signed 16-bit, with mute and volume; the
// audio clock; the samples played for the waveform.
#include <SDL2/SDL_audio.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/ff_ptr.h"
#include "player/packet_queue.h"
#include "player/waveform.h"

namespace tavo {

class TPlayerEngine;

class TAudioOutput {
 public:
  static constexpr int kBufferBytes = 288000;
  static constexpr int kSilenceBytes = 1024;

  explicit TAudioOutput(TPlayerEngine& engine);
  ~TAudioOutput();
  TAudioOutput(const TAudioOutput&) = delete;
  TAudioOutput& operator=(const TAudioOutput&) = delete;

  // Opens the device for the opened decoder. False (logged, the reason in
  // DeviceError) when the device cannot be opened.
  bool Open(AVCodecContext* codec, AVStream* stream);
  // Without a device: the sound is decoded and timed as if it played, silently.
  bool OpenSilent(AVCodecContext* codec, AVStream* stream);
  const std::string& DeviceError() const { return deviceError_; }
  void Start();
  // Stops and closes the device; the queue must be aborted first.
  void Close();

  // Seconds of the sound handed to SDL so far.
  double Clock() const;
  int Channels() const { return channels_; }
  int SampleRate() const { return sampleRate_; }
  int64_t StreamDuration() const { return streamDuration_; }
  // The seek that the sound behind Clock() was decoded after: until the
  // first callback after a seek, Clock() still tells the old place.
  int ClockSerial() const {
    std::lock_guard lock(clockMutex_);
    return handedSerial_;
  }
  // Everything decoded has been handed to the device.
  bool Idle() const {
    std::lock_guard lock(clockMutex_);
    return silentBuffer_;
  }

  // The ring position where a waveform of width columns starts now.
  int WaveformStart(int width, bool paused);
  const TWaveformRing& Ring() const { return ring_; }

 private:
  // The sound's format for the decoder; false when it has no sample rate.
  bool Prepare(AVCodecContext* codec, AVStream* stream, SDL_AudioSpec& wanted);
  static void SDLCALL Callback(void* self, Uint8* stream, int length);
  // Without a device: takes a device buffer of sound at the device's pace.
  void SilentClock();
  void Fill(uint8_t* stream, int length);
  // Bytes of signed 16-bit sound in decoded_, or -1 when none is ready.
  int DecodeAudio();
  int Convert(const AVFrame* frame);
  int SkipLeading(const AVFrame* frame, int bytes);

  TPlayerEngine& engine_;
  SDL_AudioDeviceID device_ = 0;
  std::string deviceError_;
  bool silent_ = false;
  std::thread silentThread_;
  std::atomic<bool> silentStop_{false};
  AVCodecContext* codec_ = nullptr;  // owned by the engine
  AVRational timeBase_{1, 1};
  int channels_ = 0;
  int sampleRate_ = 0;
  int64_t streamDuration_ = -1;  // microseconds

  // Audio thread only.
  TSwrPtr converter_;
  AVSampleFormat sourceFormat_ = AV_SAMPLE_FMT_S16;
  AVChannelLayout sourceLayout_{};
  int sourceRate_ = 0;
  TFramePtr frame_;
  bool needPacket_ = true;
  std::vector<uint8_t> decoded_;
  std::vector<uint8_t> silence_;
  const uint8_t* current_ = nullptr;
  double skipBefore_ = -1;  // sound before (s) is dropped after a seek
  int decoderSerial_ = 0;   // audio callback only

  // Read by other threads (clock, waveform).
  mutable std::mutex clockMutex_;
  double audioClock_ = 0;  // end of the sound decoded so far
  int bufferSize_ = 0;
  int bufferIndex_ = 0;
  bool silentBuffer_ = false;  // filler, not sound of the stream
  // What the last callback handed to the device, published together at its
  // end so that the clock never sees a callback half done: the stream time
  // at the end of what was handed out, and its length.
  double handedEnd_ = 0;
  int handedOut_ = 0;  // bytes of the stream's sound
  int bufferSerial_ = 0;  // the seek the buffered sound was decoded after
  int handedSerial_ = 0;
  int64_t handedAt_ = 0;  // system time, microseconds
  int lastWaveStart_ = 0;  // play thread only

  TWaveformRing ring_;
};

}  // namespace tavo

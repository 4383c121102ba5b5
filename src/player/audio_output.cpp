/*
 * Decodes the audio stream into signed 16-bit sound and hands it either to an SDL device callback
 * or, with no device, to a thread that takes it at the device's pace; it also keeps the audio
 * clock that other threads read. Prepare sets the format and resets the clock state, Open or
 * OpenSilent picks the sink, and Start begins the pulls. Each pull runs Fill, which calls
 * DecodeAudio, which reads packets from the engine's audio queue and passes frames through Convert
 * and SkipLeading. Fill publishes what it handed out under clockMutex_, and Clock, ClockSerial,
 * Idle and WaveformStart read that state from other threads.
 */
#include "player/audio_output.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

#include "media/ffapi.h"
#include "player/player_engine.h"
#include "player/sound_system.h"

namespace tavo {

TAudioOutput::TAudioOutput(TPlayerEngine& engine)
    : engine_(engine), frame_(ff::av_frame_alloc()), silence_(kSilenceBytes, 0) {
  // Reserving up front spares Convert a reallocation inside the callback for any frame up to
  // kBufferBytes.
  decoded_.reserve(kBufferBytes);
}

TAudioOutput::~TAudioOutput() {
  Close();
  // Convert may leave a copied layout in sourceLayout_; it is released only after Close has
  // stopped every caller of Convert.
  ff::av_channel_layout_uninit(&sourceLayout_);
}

bool TAudioOutput::Prepare(AVCodecContext* codec, AVStream* stream, SDL_AudioSpec& wanted) {
  const int codecChannels = codec->ch_layout.nb_channels;
  wanted = SDL_AudioSpec{};
  wanted.freq = codec->sample_rate;
  wanted.format = AUDIO_S16SYS;
  // Mono and stereo are kept as they are. Any other count asks for stereo, and Convert's resampler
  // mixes down to it; for example, 5.1 becomes 2 channels.
  wanted.channels = Uint8(codecChannels == 1 || codecChannels == 2 ? codecChannels : 2);
  wanted.silence = 0;
  wanted.samples = 1024;
  wanted.callback = &TAudioOutput::Callback;
  wanted.userdata = this;
  // The check comes after wanted is filled but before any member is touched, so a failure leaves
  // the previous state intact.
  if (wanted.freq <= 0) return false;
  codec_ = codec;
  timeBase_ = stream->time_base;
  channels_ = wanted.channels;
  sampleRate_ = wanted.freq;
  // With the converter cleared, the first frame that cannot be copied directly builds a new one.
  sourceFormat_ = AV_SAMPLE_FMT_S16;
  converter_.reset();
  streamDuration_ = stream->duration != AV_NOPTS_VALUE
                        ? ff::av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000000})
                        : -1;
  {
    std::lock_guard lock(clockMutex_);
    bufferSize_ = 0;
    bufferIndex_ = 0;
    audioClock_ = 0;
    handedEnd_ = 0;
    handedOut_ = 0;
    bufferSerial_ = handedSerial_ = decoderSerial_ = 0;
  }
  // The first DecodeAudio sends a packet before it tries to receive a frame.
  needPacket_ = true;
  return true;
}

bool TAudioOutput::Open(AVCodecContext* codec, AVStream* stream) {
  SDL_AudioSpec wanted;
  if (!Prepare(codec, stream, wanted)) {
    engine_.Player().Log(llError, "SDL_OpenAudio() failed: invalid sample rate");
    return false;
  }
  // Nothing may be changed: SDL converts to what the device takes.
  SDL_AudioSpec obtained{};
  const SDL_AudioDeviceID device = ff::SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device == 0) {
    deviceError_ = ff::SDL_GetError();
    engine_.Player().Log(llError, "SDL_OpenAudio() failed: " + deviceError_);
    return false;
  }
  device_ = device;
  return true;
}

bool TAudioOutput::OpenSilent(AVCodecContext* codec, AVStream* stream) {
  SDL_AudioSpec wanted;
  // silent_ is set only when Prepare succeeds, and Start uses it to decide whether to run
  // SilentClock.
  silent_ = Prepare(codec, stream, wanted);
  return silent_;
}

void TAudioOutput::Start() {
  if (device_) ff::SDL_PauseAudioDevice(device_, 0);
  // The joinable check keeps a repeated Start from launching a second thread.
  if (silent_ && !silentThread_.joinable()) {
    silentStop_ = false;
    try {
      silentThread_ = std::thread([this] { SilentClock(); });
    } catch (const std::system_error&) {
      engine_.Player().Log(llError, "SDL_CreateThread() failed.");
    }
  }
}

void TAudioOutput::Close() {
  if (silentThread_.joinable()) {
    silentStop_ = true;
    // The thread is joined before anything else is torn down, so Fill is no longer running when
    // converter_ is reset.
    silentThread_.join();
  }
  silent_ = false;
  if (device_) {
    ff::SDL_CloseAudioDevice(device_);  // returns once the callback has finished
    device_ = 0;
  }
  converter_.reset();
}

void TAudioOutput::SilentClock() {
  // One device buffer is 1024 frames of 2-byte samples; for stereo that is 4096 bytes.
  const int bytes = 1024 * channels_ * 2;
  std::vector<uint8_t> buffer(size_t(bytes), 0);
  // For 48000 Hz the period is 1024 * 1000000 / 48000 = 21333 µs.
  const auto period = std::chrono::microseconds(int64_t(1024) * 1000000 / sampleRate_);
  // Sleeping until an accumulated deadline keeps the average pace even when Fill itself takes
  // time.
  auto due = std::chrono::steady_clock::now();
  while (!silentStop_.load()) {
    Fill(buffer.data(), bytes);
    due += period;
    std::this_thread::sleep_until(due);
  }
  TSoundSystem::ThreadEnds();
}

// The end of what was decoded, less what SDL has not taken yet, less what
// the device holds from the last callback and has not played since.
double TAudioOutput::Clock() const {
  const int64_t now = ff::av_gettime_relative();
  std::lock_guard lock(clockMutex_);
  const double bytesPerSecond = double(sampleRate_) * channels_ * 2;
  // Before Prepare the rate is 0, so the raw decode clock is returned and no division by zero
  // occurs.
  if (bytesPerSecond <= 0) return audioClock_;
  const double held = handedOut_ / bytesPerSecond;
  // Worked example: handedEnd_ 10.0, 19200 bytes held at 48000 Hz stereo (0.1 s), 40 ms since the
  // callback gives 10.0 - 0.1 + 0.04 = 9.94. The min stops the clock at handedEnd_.
  return handedEnd_ - held + std::min(double(now - handedAt_) / 1e6, held);
}

void SDLCALL TAudioOutput::Callback(void* self, Uint8* stream, int length) {
  static_cast<TAudioOutput*>(self)->Fill(stream, length);
}

void TAudioOutput::Fill(uint8_t* stream, int length) {
  TPlayerShared& player = engine_.Player();
  player.LastAudioCallback = ff::av_gettime_relative();
  // SDL hands the buffer over as it was: what is not filled must be silence.
  std::memset(stream, 0, size_t(length));
  int sound = 0;
  int size, index;
  {
    std::lock_guard lock(clockMutex_);
    // Local copies let decoding run without holding the lock.
    size = bufferSize_;
    index = bufferIndex_;
  }
  while (length > 0) {
    if (index >= size) {
      const int decoded = DecodeAudio();
      // On abort, Fill returns at once: the rest of the stream stays silent and nothing is
      // published.
      if (engine_.AudioQueue().Aborted()) return;
      // With no sound ready, a silence buffer fills the gap. silentBuffer_ makes Idle report true
      // and keeps this filler out of the clock's arithmetic.
      if (decoded < 0) {
        current_ = silence_.data();
        size = kSilenceBytes;
      } else {
        current_ = decoded_.data();
        size = decoded;
        // Append is given int16 samples, so the byte count is halved.
        if (engine_.WaveformMode())
          ring_.Append(reinterpret_cast<const int16_t*>(decoded_.data()), decoded / 2);
      }
      index = 0;
      std::lock_guard lock(clockMutex_);
      bufferSize_ = size;
      bufferIndex_ = 0;
      silentBuffer_ = decoded < 0;
    }
    const int n = std::min(size - index, length);
    // Only the stream's own bytes are counted; the count becomes handedOut_.
    if (current_ != silence_.data()) sound += n;
    // While muted, index still advances, so the clock keeps moving. Mixing into the zeroed stream
    // applies the volume.
    if (!player.Mute.load())
      ff::SDL_MixAudioFormat(stream, current_ + index, AUDIO_S16SYS, Uint32(n), player.AudioVolume.load());
    index += n;
    length -= n;
    stream += n;
    std::lock_guard lock(clockMutex_);
    // The index is published on every step so WaveformStart sees what is still unplayed.
    bufferIndex_ = index;
  }
  std::lock_guard lock(clockMutex_);
  // The end of decoded sound, minus what is left in the current buffer. For example, audioClock_
  // 5.0 with 9600 bytes left at 192000 B/s gives 4.95.
  handedEnd_ = audioClock_;
  if (!silentBuffer_ && sampleRate_ > 0)
    handedEnd_ -= double(bufferSize_ - bufferIndex_) / (double(sampleRate_) * channels_ * 2);
  handedOut_ = sound;
  handedAt_ = ff::av_gettime_relative();
  handedSerial_ = bufferSerial_;
}

int TAudioOutput::DecodeAudio() {
  TPlayerShared& player = engine_.Player();
  for (;;) {
    if (!needPacket_) {
      // Frames are received only after a packet was sent. EAGAIN or EOF falls through and sets
      // needPacket_.
      const int ret = ff::avcodec_receive_frame(codec_, frame_.get());
      if (ret >= 0) {
        const int full = Convert(frame_.get());
        const bool hasPts = frame_->pts != AV_NOPTS_VALUE;
        const double pts = hasPts ? double(frame_->pts) * av_q2d(timeBase_) : 0;
        // A Convert failure (-1) is passed through unchanged; with bytes <= 0 the frame is
        // skipped.
        const int bytes = full > 0 ? SkipLeading(frame_.get(), full) : full;
        ff::av_frame_unref(frame_.get());
        if (bytes <= 0) continue;
        const double bytesPerSecond = double(sampleRate_) * channels_ * 2;
        std::lock_guard lock(clockMutex_);
        // A frame with a time sets the clock; others continue it.
        bufferSerial_ = decoderSerial_;
        // pts marks the frame's start, so skipped bytes are added to it. For example, pts 2.0 with
        // 3840 of 7680 bytes skipped at 192000 B/s gives 2.02, then 2.04 after the next line.
        if (hasPts) audioClock_ = pts + double(full - bytes) / bytesPerSecond;
        audioClock_ += double(bytes) / bytesPerSecond;
        return bytes;
      }
      if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) player.Log(llInfo, "avcodec_decode_audio2() failed");
      needPacket_ = true;
    }
    TPacketQueue& queue = engine_.AudioQueue();
    // While paused or aborted, -1 makes Fill play silence rather than wait.
    if (engine_.Paused() || queue.Aborted()) return -1;
    TQueuedPacket packet;
    if (queue.Get(packet, false) <= 0) return -1;
    // A flush packet marks a seek: it resets the decoder, sets the skip target and moves the
    // serial to the new seek.
    if (packet.Flush) {
      ff::avcodec_flush_buffers(codec_);
      skipBefore_ = packet.SeekTarget;  // the sound starts at the seek's target
      decoderSerial_ = packet.Serial;
      continue;
    }
    // A packet without data asks for a drain. Sending nullptr makes the decoder release its
    // remaining frames and then report EOF.
    const bool drain = !packet.Packet->data;
    const int ret = ff::avcodec_send_packet(codec_, drain ? nullptr : packet.Packet.get());
    // A rejected packet is dropped and the next one is read.
    if (ret < 0 && ret != AVERROR_EOF) {
      player.Log(llInfo, "avcodec_decode_audio2() failed");
      continue;
    }
    needPacket_ = false;
  }
}

// Converts the frame into decoded_ as interleaved signed 16-bit at the
// device's channel count; returns its size in bytes, -1 on failure.
int TAudioOutput::Convert(const AVFrame* frame) {
  TPlayerShared& player = engine_.Player();
  const auto format = AVSampleFormat(frame->format);
  // When format, channel count and rate already match the device, the samples are copied as they
  // are.
  const bool direct = format == AV_SAMPLE_FMT_S16 && frame->ch_layout.nb_channels == channels_ &&
                      frame->sample_rate == sampleRate_;
  if (direct) {
    const int bytes = frame->nb_samples * channels_ * 2;
    decoded_.assign(frame->data[0], frame->data[0] + bytes);
    return bytes;
  }
  // The resampler is rebuilt whenever the source format, rate or layout differs from the one it
  // was built for.
  if (!converter_ || format != sourceFormat_ || frame->sample_rate != sourceRate_ ||
      ff::av_channel_layout_compare(&frame->ch_layout, &sourceLayout_) != 0) {
    converter_.reset();
    AVChannelLayout outLayout{};
    ff::av_channel_layout_default(&outLayout, channels_);
    SwrContext* swr = nullptr;
    int ret = ff::swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, sampleRate_, const_cast<AVChannelLayout*>(&frame->ch_layout), format,
                                      frame->sample_rate, 0, nullptr);
    ff::av_channel_layout_uninit(&outLayout);
    if (ret >= 0) ret = ff::swr_init(swr);
    if (ret < 0) {
      ff::swr_free(&swr);
      const char* name = ff::av_get_sample_fmt_name(format);
      player.Log(llError, Format("Cannot convert %s sample format to %s sample format", name ? name : "?",
                                 ff::av_get_sample_fmt_name(AV_SAMPLE_FMT_S16)));
      return -1;
    }
    converter_.reset(swr);
    sourceFormat_ = format;
    sourceRate_ = frame->sample_rate;
    ff::av_channel_layout_uninit(&sourceLayout_);
    ff::av_channel_layout_copy(&sourceLayout_, &frame->ch_layout);
  }
  // The output room is the resampler's estimate plus a 32-sample margin.
  const int room = ff::swr_get_out_samples(converter_.get(), frame->nb_samples) + 32;
  decoded_.resize(size_t(room) * size_t(channels_) * 2);
  uint8_t* out[1] = {decoded_.data()};
  const int samples = ff::swr_convert(converter_.get(), out, room, const_cast<const uint8_t**>(frame->extended_data),
                                      frame->nb_samples);
  if (samples < 0) {
    player.Log(llError, "av_audio_convert() failed");
    return -1;
  }
  const int bytes = samples * channels_ * 2;
  decoded_.resize(size_t(bytes));
  return bytes;
}

// After an exact seek: drops the sound before the target. Returns the bytes
// left at the front of decoded_, -1 when the whole frame lies before it.
int TAudioOutput::SkipLeading(const AVFrame* frame, int bytes) {
  const double target = skipBefore_;
  // A negative skipBefore_ means no seek is pending.
  if (target < 0 || frame->pts == AV_NOPTS_VALUE) return bytes;
  const double start = double(frame->pts) * av_q2d(timeBase_);
  const int frameBytes = channels_ * 2;
  // The skip is truncated to whole frames, then turned into bytes, so it never splits a sample
  // frame. For example, target 10.5, start 10.48, 48000 Hz stereo gives 960 frames, which is 3840
  // bytes.
  const int skip = int((target - start) * sampleRate_) * frameBytes;
  if (skip <= 0) {
    skipBefore_ = -1;
    return bytes;
  }
  // When the whole frame lies before the target, skipBefore_ is kept so the next frame is checked
  // too.
  if (skip >= bytes) return -1;
  decoded_.erase(decoded_.begin(), decoded_.begin() + skip);
  skipBefore_ = -1;
  return bytes - skip;
}

int TAudioOutput::WaveformStart(int width, bool paused) {
  // While paused, the last start is returned so the waveform holds still.
  if (paused || channels_ <= 0) return lastWaveStart_;
  int unplayed;
  {
    std::lock_guard lock(clockMutex_);
    unplayed = bufferSize_ - bufferIndex_;
  }
  const int64_t elapsed = ff::av_gettime_relative() - engine_.Player().LastAudioCallback.load();
  // The delay is measured in frames: the unplayed frames, minus the frames played since the last
  // callback, plus two widths of history. It never falls below one width.
  int delay = unplayed / (2 * channels_) - int(int64_t(sampleRate_) * elapsed / 1000000) + 2 * width;
  if (delay < width) delay = width;
  // Ring positions count interleaved samples, so frames are multiplied by channels_.
  const int start = TWaveformRing::Wrap(ring_.WritePos() - delay * channels_);
  lastWaveStart_ = SteadyWaveformStart(ring_, start, channels_);
  return lastWaveStart_;
}

}  // namespace tavo

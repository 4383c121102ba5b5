#pragma once
// What the audio and video paths of an output stream need of their job, and
// no more: where their packets go, how far a gap may be filled, the counters
// they keep, and the options they read. The job implements it privately.
#include <cstdint>
#include <cstdio>
#include <string>

#include "media/logger.h"

struct AVCodecContext;
struct AVPacket;

namespace tavo {

class TFramePreparer;
struct TOptionState;
struct TOutputFile;
struct TOutputStreamRun;

class IPathJob {
 public:
  // The job's options, as the option calls left them.
  virtual const TOptionState& Options() const = 0;
  // The generic codec options given for a media type.
  virtual const AVCodecContext* CodecOptions(int mediaType) const = 0;
  // The scaler flags given ("sws_flags").
  virtual int64_t ScalerFlags() const = 0;
  // The outputs' video goes through a filter graph ("vf").
  virtual bool FiltersInUse() const = 0;

  // Muxes an encoded packet of the stream.
  virtual void WritePacket(TOutputStreamRun& ost, AVPacket* pkt) = 0;
  // How far ahead (output seconds) the stream may be filled with repeated
  // pictures or silence before a jump counts as a gap; a gap dropped.
  virtual double FillLimit(const TOutputStreamRun& ost) const = 0;
  virtual void GapDropped(TOutputStreamRun& ost, double seconds) = 0;
  // Where the output file's video ends (seconds), -1 without video.
  virtual double VideoEnd(const TOutputFile* file) const = 0;
  virtual bool StopRequested() const = 0;
  // A stream left out of an output (a subtitle that cannot be drawn): in the
  // log and the job's dropped streams.
  virtual void TellDropped(int output, const std::string& line) = 0;

  // Counters of the progress line and the statistics.
  virtual void CountEncodedBytes(int mediaType, int64_t bytes) = 0;
  virtual void CountDroppedPicture() = 0;
  virtual void CountDuplicatedPictures(int copies) = 0;
  virtual int64_t EncodedVideoBytes() const = 0;
  // The -vstats file, opened on first use (throws FFmpegException when it
  // cannot be).
  virtual FILE* VideoStatsFile() = 0;
  // The preview of encoded pictures.
  virtual TFramePreparer& Preparer() = 0;
  virtual void Log(TLogLevel level, const std::string& text) = 0;

 protected:
  ~IPathJob() = default;
};

}  // namespace tavo

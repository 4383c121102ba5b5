// Progress reports of a run: the report line and the progress callback.
#include <algorithm>
#include <cmath>

#include "engine/ffmpeg.h"

namespace tavo {

// Builds the status line from the first active video output and the bytes written to output 0. It
// then hands the figures to OnProgress or logs the line, and with last set it also logs the byte
// totals.
void TCustomFFmpeg::Report(bool last, int fileIndex) {
  int64_t size = 0;
  if (!outputs_.empty() && outputs_[0]->Ctx->pb) {
    AVIOContext* pb = outputs_[0]->Ctx->pb;
    // What is on disk, or what has been written when more sits in the
    // buffer: a short clip is written whole before its first flush.
    size = std::max<int64_t>(ff::avio_size(pb), ff::avio_seek(pb, 0, SEEK_CUR));
    // Both calls can return a negative error code, which counts as nothing written.
    if (size < 0) size = 0;
  }
  const double elapsed = double(ff::av_gettime_relative() - runStartTime_) / 1e6;
  std::string line;
  int frameNumber = -1, fps = -1;
  float quality = -1.0f;
  bool firstVideo = true;
  for (auto& o : runOutputs_) {
    const TOutputStreamRun& ost = *o;
    if (ost.Setup->MediaType != AVMEDIA_TYPE_VIDEO || !ost.Active) continue;
    const float q = ost.EncodingNeeded ? float(ost.LastQuality) : -1.0f;
    if (!firstVideo) {
      line += Format("q=%2.1f ", q);
      continue;
    }
    firstVideo = false;
    frameNumber = int(ost.FrameNumber);
    // Before the first video frame, only the final report goes out.
    if (frameNumber < 1 && !last) return;
    // Rounded to the nearest whole frame: 249 frames in 10 s give 24.9 + 0.5, so 25. Within the
    // first second it shows 0.
    fps = elapsed > 1 ? int(frameNumber / elapsed + 0.5) : 0;
    quality = q;
    line = Format("frame=%5d fps=%3d q=%3.1f ", frameNumber, fps, quality) + (last ? "L" : "");
  }
  // Takes the earliest positive output time. The 0.01 s floor keeps the bit-rate division finite:
  // 1,250,000 bytes over 10 s give 1000 kbit/s.
  double time = 1e100;
  for (auto& o : runOutputs_) {
    const double t = OutputTime(*o);
    if (t > 0 && t < time) time = t;
  }
  if (time == 1e100 || time < 0.01) time = 0.01;
  const double bitRate = double(size) * 8 / time / 1000;
  if (OnProgress || opt_.Verbose > 0 || last) {
    line += Format("size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s", double(size) / 1024, time, bitRate);
    const int dups = dupCount_, drops = dropCount_;
    if (dups || drops) {
      line += Format(" dup=%d drop=%d", dups, drops);
      if (dupDropChanged_ && opt_.Verbose >= 0 && OnProgress) {
        Log(llVerbose, line);
        dupDropChanged_ = false;
      }
    }
    if (OnProgress)
      OnProgress(*this, last ? -1 : fileIndex, frameNumber, fps, quality, float(bitRate), size,
                 int64_t(time * AV_TIME_BASE), totalDuration_);
    else if (opt_.Verbose >= 0)
      Log(llVerbose, line);
  }
  if (last && opt_.Verbose >= 0) {
    // Overhead is the output size above the stream and header bytes: 1050 kB written for 1000 kB
    // of payload shows 5%.
    const double sum = double(videoBytes_ + audioBytes_ + headerBytes_);
    Log(llVerbose, Format("video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%\r\n",
                          double(videoBytes_) / 1024, double(audioBytes_) / 1024, double(headerBytes_) / 1024,
                          sum > 0 ? (double(size) - sum) * 100 / sum : 0.0));
  }
}

}  // namespace tavo

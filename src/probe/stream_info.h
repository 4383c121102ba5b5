#pragma once
// What the probe tells about a file and its streams. Times are microseconds
// unless named otherwise; -1 (and empty texts) where nothing is known.
#include <cstdint>
#include <string>

#include "probe/video_description.h"

namespace tavo {

struct TFileStreamInfo {
  int64_t StartTime = -1;
  int64_t Duration = -1;
  int32_t BitRate = -1;
  int64_t Timestamp = -1;  // creation time, seconds since 1970-01-01 UTC; 0 when none
  int32_t Year = -1;
  int32_t Track = -1;
  std::string Title;
  std::string Author;
  std::string Copyright;
  std::string Comment;
  std::string Album;
  std::string Genre;
};

// Fields both kinds of stream share.
struct TStreamInfoBase {
  std::string Language;
  std::string CodecName;
  int64_t StartTime = -1;  // stream time base; the libraries' no-value mark when unknown
  int64_t StartTimeUs = -1;
  int64_t Duration = -1;  // stream time base; the no-value mark when unknown
  int64_t DurationUs = -1;
  int32_t BitRate = -1;
};

struct TAudioStreamInfo : TStreamInfoBase {
  int32_t Channels = -1;
  int32_t SampleRate = -1;
  int32_t SampleFormat = -1;
};

struct TVideoStreamInfo : TStreamInfoBase {
  int32_t Height = -1;  // stored picture; layout goes by Picture
  int32_t Width = -1;
  float DisplayAspectRatio = -1.0f;
  int32_t PixelFormat = -1;
  int32_t FrameRateNum = -1;
  int32_t FrameRateDen = -1;
  int64_t FrameCount = -1;  // as the container stores it; -1 when it does not
  TVideoDescription Picture;  // the displayed picture
};

}  // namespace tavo

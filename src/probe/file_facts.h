#pragma once
// The main facts of a media file as short texts, for the file information
// window: name, duration, container, and the first video and audio stream.
#include <cstdint>
#include <string>

#include "probe/av_probe.h"
#include "probe/stream_info.h"

namespace tavo {

struct TFileFacts {
  std::string SourceName;  // ShortDisplayName of the file's name
  bool NameShortened = false;
  std::string FileLength;  // DurationText
  std::string Format;      // short demuxer name
  std::string Resolution;  // displayed: "320x240", "1080x1920 (rotated 90° clockwise)"
  std::string BitRate;     // bits per second
  std::string FrameRate;   // frames per second
  std::string TotalFrame;  // number of frames
  std::string Colour;         // "HDR (PQ), 10-bit 4:2:0", "Dolby Vision, HDR (HLG), 10-bit 4:2:0"
  std::string ColourDetails;  // ColourText, and the HDR side data
  std::string AudioFormat;
  std::string AudioBitRate;
  std::string SampleRate;
  std::string Channel;
};

// Names shorter than 46 characters as they are; longer ones as their first 40
// characters, "..", the extension with its dot and two blanks.
std::string ShortDisplayName(const std::string& name);
// "83.500 Second"; empty for an unknown (negative) duration.
std::string DurationText(int64_t microseconds);
// Frames per second with at most three decimals ("25", "29.97"); empty when unknown.
std::string FramesPerSecondText(int num, int den);
// The stored frame count, else the stream's (or, without one, the file's)
// duration times the frame rate; empty when neither is known.
std::string TotalFrameText(const TVideoStreamInfo& video, int64_t fileDurationUs);
// The codec text of the first "Audio:" line of a probe description, up to its
// first comma.
std::string FirstAudioFormat(const std::string& infoText);
// A positive number in decimal; empty for 0 and the unknown mark.
std::string PositiveNumberText(int64_t value);

// The facts of a loaded file: streams are described from streamProbe (the
// probe of the task that opened the file) when given, else from fileProbe.
TFileFacts DescribeFile(TCustomAVProbe& fileProbe, TCustomAVProbe* streamProbe);

}  // namespace tavo

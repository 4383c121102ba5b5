#pragma once
// The records that describe a job to the engine: one per input file, one per
// output file, and the order in which each becomes options, presets, targets
// and files.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/option_state.h"

namespace tavo {

class TCustomFFmpeg;

struct TInputOptions {
  std::string FileName;    // UTF-8; filled with the opened file's name when empty
  std::string FileFormat;  // forced input format
  int64_t StartTime = kNoTime;  // microseconds
  int ProgramID = -1;           // applied when >= 0
  std::string ExtOptions;       // extra option lines
  int Reserved1 = 0;            // not read by the engine
  int Reserved2 = 0;

  void Reset() { *this = TInputOptions{}; }
  bool operator==(const TInputOptions&) const = default;
};

struct TStreamInfo {
  // Local date-time in days since 1899-12-30: 0 = now, > 0 that date, < 0 unset.
  double Timestamp = -1.0;
  int Year = -1;
  int Track = -1;
  std::string Title;
  std::string Author;
  std::string Copyright;
  std::string Comment;
  std::string Album;
  std::string Genre;
  bool operator==(const TStreamInfo&) const = default;
};

struct TOutputOptions {
  std::string FileName;     // UTF-8; filled with the created file's name when empty
  std::string Description;  // not read by the engine (free text for the caller)
  std::string FileFormat;
  int PacketSize = -1;
  int MuxRate = -1;
  float MuxDelay = -1.0f;
  float MuxPreload = -1.0f;
  std::string AudioCodec;
  std::string AudioPreset;
  bool DisableAudio = false;
  int AudioVolume = -1;
  int AudioChannels = -1;
  int AudioSampleRate = -1;
  int AudioBitrate = -1;
  int AudioBitrateTolerance = -1;
  std::string AudioLanguage;
  int AudioSyncMethod = 0;
  std::string AudioTag;
  std::string VideoCodec;
  std::string VideoPreset;
  bool DisableVideo = false;
  std::string FrameRate;
  std::string FrameSize;
  std::string AspectRatio;
  int CropTop = -1;
  int CropBottom = -1;
  int CropLeft = -1;
  int CropRight = -1;
  int GopSize = -1;
  int VideoBitrate = -1;
  int MaxRate = -1;
  int MinRate = -1;
  int VideoBitrateTolerance = -1;
  int BufSize = -1;
  int VideoSyncMethod = -1;
  std::string VideoTag;
  std::string VideoFilters;
  std::string VideoLanguage;
  std::string SubtitleCodec;
  std::string SubtitlePreset;
  bool DisableSubtitle = false;
  std::string SubtitleLanguage;
  bool InputSync = false;
  bool CopyTimestamps = false;
  int64_t StartTime = kNoTime;
  int64_t Duration = kNoTime;
  TStreamInfo Info;
  int Target = 0;              // 0 none, 1 vcd, 2 svcd, 3 dvd
  int TargetNorm = 0;          // 0 auto, 1 pal, 2 ntsc
  int TargetFallbackNorm = 1;  // 1 pal, else ntsc
  bool CustomHook = false;
  bool Join = false;
  std::string ExtOptions;
  int Reserved1 = 0;  // not read by the engine
  int Reserved2 = 0;

  void Reset() { *this = TOutputOptions{}; }
  bool operator==(const TOutputOptions&) const = default;
};

// One line of an extra options text.
struct TExtOption {
  std::string Name;  // lowercased
  std::string Value;
  bool operator==(const TExtOption&) const = default;
};

// The lines of an extra options text: trimmed, CR LF / CR / "<CRLF>" as line
// breaks, name lowercased up to the first '=', value kept as written. Empty
// lines are dropped.
std::vector<TExtOption> SplitExtOptions(const std::string& text);

// Applies every line through ParseOption except those that add streams or
// choose presets and filters; codec and size lines only when asked to.
void ApplyExtOptions(TCustomFFmpeg& job, const std::string& text, bool includeCodecLines);

// Applies the record and opens the input; the result is AddInputFile's.
// An empty options.FileName takes fileName. Failures of options raise
// FFmpegException, as the engine does.
bool ApplyInputOptions(TCustomFFmpeg& job, TInputOptions& options, const std::string& fileName);

// Applies the record, creates the output and adds the streams its extra
// options ask for. Returns AddOutputFile's result (used slots, or -1 with the
// job's LastErrMsg); when the output cannot be created the record is reset.
// Either way the audio, video and subtitle disable flags end cleared, so they
// never reach the next output.
int ApplyOutputOptions(TCustomFFmpeg& job, TOutputOptions& options, const std::string& fileName);

// Local date-time (days since 1899-12-30, fraction = time of day) to seconds
// since 1970 UTC, by the system's time zone. None for values that are not a
// date between years 1 and 9999.
std::optional<int64_t> DateTimeToUnixTime(double dateTime);
// Seconds since 1970 UTC to a local date-time; none when out of that range.
std::optional<double> UnixTimeToDateTime(int64_t seconds);

}  // namespace tavo

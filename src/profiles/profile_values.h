#pragma once
// The values a profile converts with: the user's values in the settings
// section "formatInfo" + number first, then the profile's default choices
// in the format file, then the fixed fallbacks of a job.
#include <optional>
#include <string>
#include <string_view>

#include "profiles/ini_file.h"
#include "profiles/profile_format.h"

namespace tavo {

// Fallbacks of a job for values neither file gives.
inline constexpr char kJobDefaultVideoSize[] = "null";  // not a size: the user is asked for one
inline constexpr char kJobDefaultVideoBitRate[] = "512";
inline constexpr char kJobDefaultFrameRate[] = "29.97";
inline constexpr char kJobDefaultVideoEncoder[] = "";  // no video
inline constexpr char kJobDefaultZoom[] = "lbox";
inline constexpr char kJobDefaultSampleRate[] = "44100";
inline constexpr char kJobDefaultAudioBitRate[] = "128";
inline constexpr char kJobDefaultAudioOnlyEncoder[] = "libfaac";  // audio-only jobs
inline constexpr char kJobDefaultAudioEncoder[] = "";             // video jobs: no audio
inline constexpr char kJobDefaultChannel[] = "2";
// 256 leaves the volume as it is; a missing value must not change it.
inline constexpr char kJobDefaultVolume[] = "256";

struct TProfileValues {
  std::string VideoSize;
  std::string VideoBitRate;
  std::string FrameRate;
  std::string VideoEncoder;  // empty (after trimming blanks): an audio-only job
  std::string Zoom;
  std::string SampleRate;
  std::string AudioBitRate;
  std::string AudioEncoder;
  std::string Channel;
  std::string Volume;

  bool HasVideo() const;
};

// A value of the profile's settings section; none when the key is missing
// (a key present with an empty value is a value).
std::optional<std::string> StoredProfileValue(const TIniFile& settings, int number, std::string_view key);

// What the profile's default choice stands for as a settings value: the
// entry itself for sizes and rates, the mapped name for encoders, channels
// and volumes. None when the list is disabled, the position lies outside
// it, the entry is empty or it has no mapping.
std::optional<std::string> DefaultProfileValue(const TProfileFormat& format, TOptionList list);

// The stored value, else the default choice, else fallback.
std::string ProfileValue(const TIniFile& settings, const TProfileFormat& format, TOptionList list,
                         std::string_view fallback);

// The list position to show: the stored "i" key when it is an integer,
// else the profile's default position.
int ProfilePosition(const TIniFile& settings, const TProfileFormat& format, TOptionList list);

// Every value of a job for the profile, with the job's fallbacks.
TProfileValues ReadProfileValues(const TIniFile& settings, const TProfileFormat& format);
TProfileValues ReadProfileValues(const TIniFile& settings, const TIniFile& formatFile, int number);

}  // namespace tavo

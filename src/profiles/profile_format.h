#pragma once
// A profile's section of the format file: its container keyword, file
// extension, the choice lists of the option panel with their default
// positions, and the H.264 extras.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "profiles/ini_file.h"

namespace tavo {

inline constexpr char kFormatKeyFormat[] = "Format";
inline constexpr char kFormatKeyFileExt[] = "FileExt";
inline constexpr char kFormatKeyVideoSize[] = "VideoSize";
inline constexpr char kFormatKeyVideoBitRate[] = "VideoBitRate";
inline constexpr char kFormatKeyFrameRate[] = "FrameRate";
inline constexpr char kFormatKeyVideoEncoder[] = "VideoEncoder";
inline constexpr char kFormatKeyAudioBitRate[] = "AudioBitRate";
inline constexpr char kFormatKeySampleRate[] = "SampleRate";
inline constexpr char kFormatKeyAudioEncoder[] = "AudioEncoder";
inline constexpr char kFormatKeyChannel[] = "Channel";
inline constexpr char kFormatKeyVolume[] = "Volume";
// The FourCC an AVI of the profile names its MPEG-4 video by ("DIVX", "XVID").
inline constexpr char kFormatKeyVideoTag[] = "VideoTag";
// The H.264 settings file used instead of the one the Format keyword selects.
inline constexpr char kFormatKeyVideoPreset[] = "VideoPreset";
// "1": the MP4 index goes before the media data (plays while downloading).
inline constexpr char kFormatKeyFastStart[] = "FastStart";
// "1": the frame size turns with the source (portrait stays portrait).
inline constexpr char kFormatKeyKeepOrientation[] = "KeepOrientation";
// "1": 10-bit video that keeps an HDR source HDR; otherwise 8-bit 4:2:0 and
// HDR tone-mapped to SDR.
inline constexpr char kFormatKeyKeepHdr[] = "KeepHDR";

// The value that means "nothing": no container keyword, a disabled list.
inline constexpr char kNullValue[] = "null";
inline constexpr char kDefaultFileExt[] = "mp4";
inline constexpr char kAsSource[] = "as source";

// The nine choice lists, in the order the option panel loads them.
enum TOptionList {
  olVideoSize,
  olVideoBitRate,
  olFrameRate,
  olVideoEncoder,
  olAudioBitRate,
  olSampleRate,
  olAudioEncoder,
  olChannel,
  olVolume,
};
inline constexpr int kOptionListCount = 9;

struct TOptionListKeys {
  std::string_view ListKey;      // format file: the choices
  std::string_view PositionKey;  // both files: a position in the choices
  std::string_view ValueKey;     // settings: the value chosen
  bool EmptyDisables;            // an empty list value disables the box too
};

// Indexed by TOptionList.
extern const std::array<TOptionListKeys, kOptionListCount> kOptionListKeys;

// The seven H.264 extras of a profile.
extern const std::array<std::string_view, 7> kH264ExtraKeys;

// The pieces of a list value: split at every ",", not trimmed, so an empty
// piece between two commas or after a final comma is an empty choice. None
// (a disabled box) for "null", and for an empty value when emptyDisables.
std::optional<std::vector<std::string>> SplitChoiceList(std::string_view value, bool emptyDisables);

struct TChoiceList {
  bool Enabled = false;
  std::vector<std::string> Items;
  int DefaultPosition = 0;  // as stored; may lie outside Items

  // The item at DefaultPosition; none when the list is disabled or the
  // position lies outside it.
  std::optional<std::string> DefaultItem() const;
};

struct TProfileFormat {
  int Number = 0;
  bool SectionFound = false;
  std::string Format;   // kNullValue when missing
  std::string FileExt;  // kDefaultFileExt when missing
  std::string VideoTag;  // empty when missing
  std::string VideoPreset;  // empty when missing
  bool FastStart = false;
  bool KeepOrientation = false;
  bool KeepHdr = false;
  std::array<TChoiceList, kOptionListCount> Lists;
  // Key and value of each extra the section holds, in kH264ExtraKeys order.
  std::vector<std::pair<std::string, std::string>> H264Extras;

  const TChoiceList& List(TOptionList list) const { return Lists[list]; }
};

// Reads section "formatInfo" + number; missing keys give the defaults above.
TProfileFormat ReadProfileFormat(const TIniFile& formatFile, int number);

// Why a job of the profile cannot be built from the format file: the file
// cannot be read, the profile's section is missing, or it lacks a key that
// says what the profile makes (a cut or garbled file). Empty when usable.
std::string ProfileSectionProblem(const TIniFile& formatFile, int number);

// The extras that go into the settings when the H.264 encoder is chosen:
// "paraBitExact" only when "true" (any case), "paraCoder" when its integer
// value is 0 or more, every other one when its integer value is above 0.
std::vector<std::pair<std::string, std::string>> H264ExtrasToCopy(const TProfileFormat& format);

}  // namespace tavo

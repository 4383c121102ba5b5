#pragma once
// What a conversion does with the source's tracks beyond its picture: which
// sound tracks it converts, which subtitles it keeps or burns into the
// picture, and what it leaves out, said for the row.
#include <string>
#include <vector>

#include "profiles/ini_file.h"
#include "profiles/profile_format.h"

struct AVFormatContext;

namespace tavo {

// Per-profile settings keys and their texts, as the option panel shows them.
inline constexpr char kKeyParaSubtitles[] = "paraSubtitles";
inline constexpr char kKeyParaSubtitleLanguage[] = "paraSubtitleLanguage";
inline constexpr char kKeyParaAudioTrack[] = "paraAudioTrack";
inline constexpr char kKeyParaAudioLanguage[] = "paraAudioLanguage";
inline constexpr char kSubtitlesNone[] = "None";
inline constexpr char kSubtitlesKeep[] = "Keep";
inline constexpr char kSubtitlesBurnIn[] = "Burn in";
inline constexpr char kAllTracks[] = "all";

enum class TSubtitleMode { smNone, smKeep, smBurnIn };

struct TTrackSettings {
  TSubtitleMode Subtitles = TSubtitleMode::smKeep;
  // A language ("eng", "fre"...) picks the track; empty: the default (forced
  // for burning) or first track; "all": every track the container takes.
  std::string SubtitleLanguage;
  // Empty: the first sound track (or the preferred language's); "all": every
  // track, where the container holds several; "N": the N-th sound track.
  std::string AudioTrack;
  std::string AudioLanguage;
};

TSubtitleMode SubtitleModeFromText(const std::string& text);  // unknown text: Keep
const char* SubtitleModeText(TSubtitleMode mode);

TTrackSettings ReadTrackSettings(const TIniFile& settings, int profile);
void WriteTrackSettings(TIniFile& settings, int profile, const TTrackSettings& tracks);

// The containers that hold several sound tracks and text subtitles.
bool WritesMp4(const TProfileFormat& format);
bool WritesMatroska(const TProfileFormat& format);  // MKV, not WebM
bool WritesWebM(const TProfileFormat& format);

struct TTrackPlan {
  // Engine options for the output ("audio_streams=...", "scodec=...",
  // "subtitle_streams=...", "sn=1"), one per line; empty when the usual
  // choice stands.
  std::vector<std::pair<std::string, std::string>> Options;
  // A filter drawing the subtitles into the picture, placed before any
  // letterbox pads; empty when none are burned.
  std::string BurnFilter;
  // A subtitle file beside the source kept as a track: the conversion's
  // second input (its stream "1:0"); empty when none.
  std::string SubtitleFile;
  // What is left out, one line each, for the log and the row.
  std::vector<std::string> Dropped;
};

// source: the probed source (null: nothing known, the usual choice stands).
// trimStartUs: where the conversion starts in the source.
TTrackPlan PlanTracks(const AVFormatContext* source, const std::string& sourceFile, const TProfileFormat& format,
                      const TTrackSettings& tracks, bool pictureOut, int64_t trimStartUs);

// The filter that draws a text subtitle file (stream `index` among its
// subtitle streams, -1 for a plain subtitle file) onto pictures whose times
// start `offsetUs` into the file's timeline.
std::string SubtitleBurnFilter(const std::string& file, int index, int64_t offsetUs);

}  // namespace tavo

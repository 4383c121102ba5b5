#pragma once
// The sound and subtitle tracks of a file, as the windows list them for the
// user to choose from.
#include <string>
#include <vector>

struct AVFormatContext;

namespace tavo {

struct TTrackInfo {
  int Stream = -1;      // index in the file
  int Number = 0;       // 1 for the first track of its kind
  std::string Language;  // empty when untold ("und")
  std::string Codec;
  std::string Title;
  int Channels = 0;  // sound
  bool Default = false;
  bool Forced = false;
  bool Picture = false;  // subtitles drawn as pictures (PGS, VobSub)
};

// mediaType: AVMEDIA_TYPE_AUDIO or AVMEDIA_TYPE_SUBTITLE. Null context: none.
std::vector<TTrackInfo> ListTracks(const AVFormatContext* ic, int mediaType);
std::vector<TTrackInfo> SoundTracks(const AVFormatContext* ic);
std::vector<TTrackInfo> SubtitleTracks(const AVFormatContext* ic);

// "2: fre, aac, 2 channels" / "1: eng, subrip, forced".
std::string TrackText(const TTrackInfo& track);

// A subtitle file beside the source with the same stem (.srt, .ass, .ssa,
// .vtt), or empty.
std::string SidecarSubtitle(const std::string& sourceFile);

// The filter that draws the text subtitles of a file (stream `index` among
// its subtitle streams, -1 for a plain subtitle file) onto its pictures,
// with the subtitles' own styles: the loaded FFmpeg's "subtitles" filter.
std::string SubtitleDrawFilter(const std::string& file, int index);

// Lines for the file information window: the sound tracks ("Sound 1: eng,
// aac, 2 channels"), the subtitle tracks and a subtitle file beside the source.
std::string TracksText(const AVFormatContext* ic, const std::string& sourceFile);

}  // namespace tavo

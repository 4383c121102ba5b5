/*
 * Lists a file's sound or subtitle streams as numbered tracks and formats them as text. It also
 * finds a subtitle file beside the source and builds the subtitles filter that draws one.
 * TracksText ties these together: ListTracks for each kind, TrackText for each track, then
 * SidecarSubtitle.
 */
#include "probe/track_list.h"

#include <sys/stat.h>

#include "media/ffapi.h"
#include "probe/stream_kinds.h"

namespace tavo {

std::vector<TTrackInfo> ListTracks(const AVFormatContext* ic, int mediaType) {
  std::vector<TTrackInfo> tracks;
  if (!ic) return tracks;
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    const AVStream* st = ic->streams[i];
    if (st->codecpar->codec_type != mediaType) continue;
    TTrackInfo t;
    t.Stream = int(i);
    // Numbering counts only streams of the requested type, so the second audio stream is track 2
    // even when it is stream 5 of the file.
    t.Number = int(tracks.size()) + 1;
    if (const AVDictionaryEntry* e = ff::av_dict_get(st->metadata, "language", nullptr, 0))
      t.Language = e->value && std::string(e->value) != "und" ? e->value : "";
    if (const AVDictionaryEntry* e = ff::av_dict_get(st->metadata, "title", nullptr, 0)) t.Title = e->value ? e->value : "";
    t.Codec = ff::avcodec_get_name(st->codecpar->codec_id);
    // Channels stays 0 for subtitles, so TrackText leaves the channel count out.
    t.Channels = mediaType == AVMEDIA_TYPE_AUDIO ? st->codecpar->ch_layout.nb_channels : 0;
    t.Default = st->disposition & AV_DISPOSITION_DEFAULT;
    t.Forced = st->disposition & AV_DISPOSITION_FORCED;
    t.Picture = mediaType == AVMEDIA_TYPE_SUBTITLE && IsPictureSubtitle(st->codecpar->codec_id);
    tracks.push_back(t);
  }
  return tracks;
}

std::vector<TTrackInfo> SoundTracks(const AVFormatContext* ic) { return ListTracks(ic, AVMEDIA_TYPE_AUDIO); }
std::vector<TTrackInfo> SubtitleTracks(const AVFormatContext* ic) { return ListTracks(ic, AVMEDIA_TYPE_SUBTITLE); }

std::string TrackText(const TTrackInfo& t) {
  std::string text = std::to_string(t.Number) + ": " + (t.Language.empty() ? "unknown language" : t.Language) + ", " +
                     t.Codec;
  if (t.Channels > 0) text += ", " + std::to_string(t.Channels) + (t.Channels == 1 ? " channel" : " channels");
  if (t.Picture) text += ", pictures";
  if (t.Forced) text += ", forced";
  if (!t.Title.empty()) text += " (" + t.Title + ")";
  return text;
}

std::string SidecarSubtitle(const std::string& sourceFile) {
  const size_t slash = sourceFile.rfind('/');
  const size_t dot = sourceFile.rfind('.');
  // Only a dot after the last slash starts an extension: "/x/movie.mkv" gives the stem "/x/movie",
  // while "/a.b/movie" keeps its whole name.
  const std::string stem =
      dot != std::string::npos && (slash == std::string::npos || dot > slash) ? sourceFile.substr(0, dot) : sourceFile;
  for (const char* ext : {".srt", ".ass", ".ssa", ".vtt"}) {
    struct stat st {};
    const std::string name = stem + ext;
    // A source that is itself, say, "movie.srt" is not returned as its own sidecar. Only regular
    // files count, and the first extension found in the listed order wins.
    if (name != sourceFile && ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return name;
  }
  return {};
}

namespace {

// Escapes a value for a filter option, then for the filter graph text.
std::string FilterQuoted(const std::string& value) {
  std::string level1;
  for (char c : value) {
    // This pass escapes for the option value, and the next for the graph text. Example: "a:b"
    // becomes "a\:b", then "a\\:b".
    if (c == '\\' || c == '\'' || c == ':') level1 += '\\';
    level1 += c;
  }
  std::string level2;
  for (char c : level1) {
    if (c == '\\' || c == '\'' || c == '[' || c == ']' || c == ',' || c == ';') level2 += '\\';
    level2 += c;
  }
  return level2;
}

}  // namespace

std::string SubtitleDrawFilter(const std::string& file, int index) {
  std::string filter = "subtitles=filename=" + FilterQuoted(file);
  // A negative index adds no si option, as for a plain subtitle file.
  if (index >= 0) filter += ":si=" + std::to_string(index);
  return filter;
}

std::string TracksText(const AVFormatContext* ic, const std::string& sourceFile) {
  std::string text;
  const struct {
    int Type;
    const char* Kind;
    const char* None;
  } kinds[] = {{AVMEDIA_TYPE_AUDIO, "Sound", "No sound"}, {AVMEDIA_TYPE_SUBTITLE, "Subtitle", "No subtitles"}};
  for (const auto& k : kinds) {
    const std::vector<TTrackInfo> tracks = ListTracks(ic, k.Type);
    if (tracks.empty()) text += std::string(k.None) + "\n";
    for (const TTrackInfo& t : tracks) text += std::string(k.Kind) + " " + TrackText(t) + "\n";
  }
  const std::string sidecar = SidecarSubtitle(sourceFile);
  if (!sidecar.empty()) text += "Subtitle file: " + sidecar.substr(sidecar.rfind('/') + 1) + "\n";
  // Drops the newline after the last line; each kind adds at least one line, even for a null
  // context.
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace tavo

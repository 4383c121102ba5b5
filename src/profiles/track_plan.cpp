/*
 * Plans what a conversion does with a probed source's sound and subtitle tracks, filling a
 * TTrackPlan with engine options, a burn-in filter, a second input file and lines naming what is
 * left out. PlanTracks is the entry point: it plans sound first through PlanAudio and stops there
 * when no picture is written. It then follows the subtitle mode, handing Keep to PlanKeep and
 * handling burn-in itself by picking one source track or a subtitle file beside the source. Track
 * picking goes through StreamsOf and Preferred, and stream lists use the "input:index" form, with
 * the source as input 0 and the subtitle file as input 1. ReadTrackSettings and WriteTrackSettings
 * store the settings each plan reads, per profile.
 */
#include "profiles/track_plan.h"

#include <strings.h>

#include <cinttypes>
#include <cstdio>

#include "engine/stream_choice.h"
#include "media/ffapi.h"
#include "media/text_utils.h"
#include "probe/stream_kinds.h"
#include "probe/track_list.h"
#include "profiles/settings_file.h"

namespace tavo {
namespace {

// Case-insensitive, so "ENG" matches "eng" and "Burn In" matches the mode text.
bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The stream's "language" metadata tag, or "" when the stream has no such tag.
std::string Language(const AVStream* st) {
  const AVDictionaryEntry* e = ff::av_dict_get(st->metadata, "language", nullptr, 0);
  return e && e->value ? e->value : "";
}

// Log text for a track: kind "sound", stream 2, AAC tagged "eng" gives "sound #2 (aac, eng)"; the
// language part is left out when the stream is untagged.
std::string TrackName(const AVStream* st, const char* kind) {
  const std::string language = Language(st);
  return std::string(kind) + " #" + std::to_string(st->index) + " (" + ff::avcodec_get_name(st->codecpar->codec_id) +
         (language.empty() ? "" : ", " + language) + ")";
}

std::vector<const AVStream*> StreamsOf(const AVFormatContext* ic, AVMediaType type) {
  // Streams of one kind in the source's order, minus those IsCoverPicture marks; positions in this
  // list are what "N" in AudioTrack and the burn filter's index count.
  std::vector<const AVStream*> streams;
  for (unsigned i = 0; i < ic->nb_streams; ++i)
    if (ic->streams[i]->codecpar->codec_type == type && !IsCoverPicture(ic->streams[i]))
      streams.push_back(ic->streams[i]);
  return streams;
}

// The track in the language, else the one marked by the disposition bit,
// else the first; null when there is none.
const AVStream* Preferred(const std::vector<const AVStream*>& streams, const std::string& language, int disposition) {
  // A language match wins over the disposition bit; with an empty language that step is skipped,
  // and the first stream carrying the bit, else the first stream, is taken.
  if (!language.empty())
    for (const AVStream* st : streams)
      if (Same(Language(st), language.c_str())) return st;
  for (const AVStream* st : streams)
    if (st->disposition & disposition) return st;
  return streams.empty() ? nullptr : streams.front();
}

// Stream indices 1 and 3 give "0:1,0:3"; an empty vector gives "".
std::string StreamList(const std::vector<const AVStream*>& streams) {
  std::string list;
  for (const AVStream* st : streams) list += (list.empty() ? "0:" : ",0:") + std::to_string(st->index);
  return list;
}

void PlanAudio(const AVFormatContext* ic, const TProfileFormat& format, const TTrackSettings& tracks, TTrackPlan& plan) {
  // With one sound track or none the plan adds nothing for sound, so the sound settings only
  // matter from two tracks up.
  const std::vector<const AVStream*> audio = StreamsOf(ic, AVMEDIA_TYPE_AUDIO);
  if (audio.size() < 2) return;
  // Only MP4-family and Matroska outputs take several sound tracks; elsewhere "all" falls through
  // to choosing one.
  const bool several = WritesMp4(format) || WritesMatroska(format);
  if (Same(tracks.AudioTrack, kAllTracks) && several) {
    plan.Options.push_back({"audio_streams", StreamList(audio)});
    return;
  }
  const AVStream* chosen = nullptr;
  int number = 0;
  // "N" counts from 1 among this function's sound tracks, not by stream index: with streams #1, #2
  // and #4 being sound, "3" picks #4. Text that is not a number, or a number out of range, leaves
  // chosen null so that language or default disposition decides.
  if (std::sscanf(tracks.AudioTrack.c_str(), "%d", &number) == 1 && number >= 1 && size_t(number) <= audio.size())
    chosen = audio[size_t(number - 1)];
  // Never null here: audio holds at least two streams, so Preferred can fall back to the first.
  if (!chosen) chosen = Preferred(audio, tracks.AudioLanguage, AV_DISPOSITION_DEFAULT);
  plan.Options.push_back({"audio_streams", StreamList({chosen})});
  for (const AVStream* st : audio)
    if (st != chosen)
      plan.Dropped.push_back(TrackName(st, "sound") + ": not chosen" +
                             (several ? "" : " (the container keeps one sound track)"));
}

// What a subtitle file holds, by its extension (the names SidecarSubtitle finds).
AVCodecID SidecarCodec(const std::string& file) {
  // Text after the last dot; with no dot, rfind gives npos and npos + 1 wraps to 0, so the whole
  // name is taken and the file counts as SubRip.
  const std::string ext = file.substr(file.rfind('.') + 1);
  if (Same(ext, "ass") || Same(ext, "ssa")) return AV_CODEC_ID_ASS;
  if (Same(ext, "vtt")) return AV_CODEC_ID_WEBVTT;
  return AV_CODEC_ID_SUBRIP;
}

// Why a subtitle file cannot be a track ("" when it can): it is opened as
// the conversion will open it, and must hold a subtitle stream.
std::string SidecarProblem(const std::string& file) {
  // The file is opened and probed the way a source is, then closed on every path after a
  // successful open; only the first stream is checked, so a file whose first stream is not
  // subtitles counts as holding none.
  AVFormatContext* ic = nullptr;
  if (const int err = ff::avformat_open_input(&ic, file.c_str(), nullptr, nullptr); err < 0)
    return "cannot be read (" + ErrorText("open", err) + ")";
  const bool subtitles = ff::avformat_find_stream_info(ic, nullptr) >= 0 && ic->nb_streams > 0 &&
                         ic->streams[0]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE;
  ff::avformat_close_input(&ic);
  return subtitles ? "" : "holds no subtitles";
}

bool HasLanguage(const std::vector<const AVStream*>& streams, const std::string& language) {
  for (const AVStream* st : streams)
    if (Same(Language(st), language.c_str())) return true;
  return false;
}

// The source's tracks kept; a subtitle file beside the source joins them with
// every track, or stands for the language asked for when the source has none
// in it (or no subtitles at all).
void PlanKeep(const std::vector<const AVStream*>& subtitles, const std::string& sidecar, const TProfileFormat& format,
              const TTrackSettings& tracks, TTrackPlan& plan) {
  std::vector<const AVStream*> chosen;
  // A subtitle file that fails SidecarProblem is reported as dropped and from then on treated as
  // absent.
  bool withSidecar = !sidecar.empty();
  if (withSidecar)
    if (const std::string problem = SidecarProblem(sidecar); !problem.empty()) {
      plan.Dropped.push_back("subtitle file " + sidecar + ": " + problem);
      withSidecar = false;
    }
  // "all" keeps every source subtitle stream, and a readable subtitle file joins them as well.
  if (Same(tracks.SubtitleLanguage, kAllTracks)) {
    chosen = subtitles;
  } else if (withSidecar && (subtitles.empty() || (!tracks.SubtitleLanguage.empty() &&
                                                   !HasLanguage(subtitles, tracks.SubtitleLanguage)))) {
    for (const AVStream* st : subtitles) plan.Dropped.push_back(TrackName(st, "subtitle") + ": not chosen");
  } else if (!subtitles.empty()) {
    // A source track in the asked language, or any source track when no language is asked, wins
    // over the file, so the file is not added.
    withSidecar = false;
    chosen.push_back(Preferred(subtitles, tracks.SubtitleLanguage, AV_DISPOSITION_DEFAULT));
    for (const AVStream* st : subtitles)
      if (st != chosen.front()) plan.Dropped.push_back(TrackName(st, "subtitle") + ": not chosen");
  }  // else only a subtitle file beside that cannot be read: nothing to keep
  // Text into MP4 and MOV as mov_text, into WebM as WebVTT; MKV keeps
  // every kind as it is (text it cannot take as it is becomes SubRip).
  const char* codec = nullptr;
  const char* container = nullptr;
  bool pictures = false;
  // In MKV, a single chosen track whose text codec the muxer refuses, or a subtitle file of such a
  // codec, turns the whole list into SubRip; picture subtitles cannot become SubRip, so they are
  // then dropped below.
  if (WritesMatroska(format)) {
    codec = "copy";
    pictures = true;
    const AVOutputFormat* mkv = ff::av_guess_format("matroska", nullptr, nullptr);
    for (const AVStream* st : chosen)
      if (IsTextSubtitle(st->codecpar->codec_id) && !MuxerTakes(mkv, st->codecpar->codec_id)) codec = "srt";
    if (withSidecar && !MuxerTakes(mkv, SidecarCodec(sidecar))) codec = "srt";
    if (Same(codec, "srt")) pictures = false;
  } else if (WritesWebM(format)) {
    codec = "webvtt";
    container = "WebM";
  } else if (WritesMp4(format)) {
    codec = "mov_text";
    container = "MP4";
  }
  // Picture tracks survive only when MKV copies them; text tracks survive wherever a codec was
  // chosen.
  std::vector<const AVStream*> kept;
  for (const AVStream* st : chosen) {
    const bool text = IsTextSubtitle(st->codecpar->codec_id);
    if (!codec)
      plan.Dropped.push_back(TrackName(st, "subtitle") + ": the " + format.FileExt + " container cannot hold subtitles");
    else if (!text && !pictures)
      plan.Dropped.push_back(TrackName(st, "subtitle") + ": picture subtitles cannot be kept in " +
                             (container ? container : format.FileExt.c_str()) + " (burn them in, or use MKV)");
    else
      kept.push_back(st);
  }
  std::string list = StreamList(kept);
  // As the second input, the file contributes its first stream: kept "0:3" becomes "0:3,1:0".
  if (withSidecar) {
    if (codec) {
      plan.SubtitleFile = sidecar;
      list += list.empty() ? "1:0" : ",1:0";
    } else {
      plan.Dropped.push_back("subtitle file " + sidecar + ": the " + format.FileExt +
                             " container cannot hold subtitles");
    }
  }
  // Nothing is left to keep, so "sn" is set to leave subtitles out instead of letting the usual
  // choice stand.
  if (list.empty()) {
    plan.Options.push_back({"sn", "1"});
    return;
  }
  plan.Options.push_back({"scodec", codec});
  plan.Options.push_back({"subtitle_streams", list});
}

}  // namespace

// "burn" is also read as burn-in; comparisons ignore case.
TSubtitleMode SubtitleModeFromText(const std::string& text) {
  if (Same(text, kSubtitlesNone)) return TSubtitleMode::smNone;
  if (Same(text, kSubtitlesBurnIn) || Same(text, "burn")) return TSubtitleMode::smBurnIn;
  return TSubtitleMode::smKeep;
}

const char* SubtitleModeText(TSubtitleMode mode) {
  // Gives back the texts SubtitleModeFromText reads, so a mode survives a save and a load.
  return mode == TSubtitleMode::smNone ? kSubtitlesNone : mode == TSubtitleMode::smBurnIn ? kSubtitlesBurnIn : kSubtitlesKeep;
}

// Every key lives in the profile's format-info section; missing keys give Keep and empty strings,
// which mean the default track choices.
TTrackSettings ReadTrackSettings(const TIniFile& settings, int profile) {
  const std::string section = FormatInfoSection(profile);
  TTrackSettings t;
  t.Subtitles = SubtitleModeFromText(settings.ReadString(section, kKeyParaSubtitles, kSubtitlesKeep));
  t.SubtitleLanguage = settings.ReadString(section, kKeyParaSubtitleLanguage, "");
  t.AudioTrack = settings.ReadString(section, kKeyParaAudioTrack, "");
  t.AudioLanguage = settings.ReadString(section, kKeyParaAudioLanguage, "");
  return t;
}

void WriteTrackSettings(TIniFile& settings, int profile, const TTrackSettings& tracks) {
  const std::string section = FormatInfoSection(profile);
  settings.WriteString(section, kKeyParaSubtitles, SubtitleModeText(tracks.Subtitles));
  settings.WriteString(section, kKeyParaSubtitleLanguage, tracks.SubtitleLanguage);
  settings.WriteString(section, kKeyParaAudioTrack, tracks.AudioTrack);
  settings.WriteString(section, kKeyParaAudioLanguage, tracks.AudioLanguage);
}

// Either the format keyword or the file extension is enough; "mov", "3gp" and "3g2" appear in both
// lists.
bool WritesMp4(const TProfileFormat& format) {
  for (const char* keyword : {"ipod", "psp", "mov", "3gp", "3g2"})
    if (Same(format.Format, keyword)) return true;
  for (const char* ext : {"mp4", "m4v", "m4a", "mov", "3gp", "3g2"})
    if (Same(format.FileExt, ext)) return true;
  return false;
}

bool WritesMatroska(const TProfileFormat& format) { return Same(format.Format, "matroska") || Same(format.FileExt, "mkv"); }

bool WritesWebM(const TProfileFormat& format) { return Same(format.Format, "webm") || Same(format.FileExt, "webm"); }

// Offset 1500000 gives "setpts=PTS+1.500000/TB,<draw filter>,setpts=PTS-1.500000/TB": frames move
// onto the file's timeline for drawing and back afterwards. A zero offset returns the draw filter
// alone.
std::string SubtitleBurnFilter(const std::string& file, int index, int64_t offsetUs) {
  const std::string filter = SubtitleDrawFilter(file, index);
  if (offsetUs == 0) return filter;
  // The pictures count from the conversion's start; the subtitles from the file's.
  char shift[64];
  std::snprintf(shift, sizeof shift, "%.6f", double(offsetUs) / 1e6);
  return std::string("setpts=PTS+") + shift + "/TB," + filter + ",setpts=PTS-" + shift + "/TB";
}

TTrackPlan PlanTracks(const AVFormatContext* source, const std::string& sourceFile, const TProfileFormat& format,
                      const TTrackSettings& tracks, bool pictureOut, int64_t trimStartUs) {
  TTrackPlan plan;
  // Null source: empty plan, and the usual track choice stands.
  if (!source) return plan;
  PlanAudio(source, format, tracks, plan);
  if (!pictureOut) return plan;  // sound only: subtitles go with the picture

  const std::vector<const AVStream*> subtitles = StreamsOf(source, AVMEDIA_TYPE_SUBTITLE);
  const std::string sidecar = SidecarSubtitle(sourceFile);
  // In mode None, or when there is nothing to keep or burn, "sn" is only needed when the source
  // has subtitle tracks to keep out.
  if (tracks.Subtitles == TSubtitleMode::smNone || (subtitles.empty() && sidecar.empty())) {
    if (!subtitles.empty()) plan.Options.push_back({"sn", "1"});
    return plan;
  }
  if (tracks.Subtitles == TSubtitleMode::smKeep) {
    PlanKeep(subtitles, sidecar, format, tracks, plan);
    return plan;
  }

  // Burn in: the chosen language's track, else the forced one, else the
  // default or first; a subtitle file beside the source when the language
  // matches none of the source's tracks.
  plan.Options.push_back({"sn", "1"});
  // Burned subtitles are never also kept as a track, so "sn" was set first. The forced track is
  // preferred here; when a language is asked, the pick misses it and a subtitle file exists, the
  // file is used instead.
  const AVStream* chosen = Preferred(subtitles, tracks.SubtitleLanguage, AV_DISPOSITION_FORCED);
  if (chosen && !tracks.SubtitleLanguage.empty() && !Same(Language(chosen), tracks.SubtitleLanguage.c_str()) &&
      !sidecar.empty())
    chosen = nullptr;
  // With no language asked and no forced track, Preferred only fell back to the first stream, so
  // the pick is redone by default disposition.
  if (chosen && (chosen->disposition & AV_DISPOSITION_FORCED) == 0 && tracks.SubtitleLanguage.empty())
    chosen = Preferred(subtitles, "", AV_DISPOSITION_DEFAULT);
  for (const AVStream* st : subtitles)
    if (st != chosen) plan.Dropped.push_back(TrackName(st, "subtitle") + ": not chosen (one track is burned in)");
  // Sidecar is never empty here: with no source subtitles the early return needed a file, and a
  // source track is only given up for an existing file. Index -1 marks a plain subtitle file.
  if (!chosen) {
    // A file the filter could not read would fail the whole conversion.
    if (const std::string problem = SidecarProblem(sidecar); !problem.empty())
      plan.Dropped.push_back("subtitle file " + sidecar + ": " + problem);
    else
      plan.BurnFilter = SubtitleBurnFilter(sidecar, -1, trimStartUs);
    return plan;
  }
  if (!IsTextSubtitle(chosen->codecpar->codec_id)) {
    // Pictures are overlaid by the conversion itself, on its own timeline.
    plan.Options.push_back({"burn_subtitle_stream", "0:" + std::to_string(chosen->index)});
    return plan;
  }
  // The filter's index counts among the source's subtitle streams: the second subtitle stream
  // gives 1, whatever its stream index.
  int index = 0;
  for (const AVStream* st : subtitles) {
    if (st == chosen) break;
    ++index;
  }
  // The filter reads the source's own timeline, so both the trim start and the source's start are
  // added: a 10 s trim and a 1.4 s start give 11400000. An unknown start counts as 0.
  const int64_t start = PictureAndSoundStart(source);
  plan.BurnFilter = SubtitleBurnFilter(sourceFile, index, trimStartUs + (start == AV_NOPTS_VALUE ? 0 : start));
  return plan;
}

}  // namespace tavo

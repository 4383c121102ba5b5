#include "engine/job_records.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <initializer_list>
#include <map>

#include "engine/ffmpeg.h"

namespace tavo {

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

// Trimmed, with every kind of line break (CR LF, CR, the written-out
// "<CRLF>" that single-line profile fields use) turned into LF.
std::string NormaliseLines(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  static constexpr char kMarker[] = "<CRLF>";
  static constexpr size_t kMarkerSize = sizeof kMarker - 1;
  std::string out;
  out.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    const char c = text[i];
    if (c == '\r') {
      if (i + 1 < end && text[i + 1] == '\n') ++i;
      out += '\n';
    } else if (c == '<' && end - i >= kMarkerSize && text.compare(i, kMarkerSize, kMarker) == 0) {
      out += '\n';
      i += kMarkerSize - 1;
    } else {
      out += c;
    }
  }
  return out;
}

// Lines that only make sense once an output exists, or whose place in the
// order is fixed by the output record (presets, filters).
bool IsSkippedLine(const std::string& name) {
  return IsOneOf(name, {"newvideo", "newaudio", "newsubtitle", "apre", "vpre", "spre", "vfilters", "vf"});
}

bool IsCodecLine(const std::string& name) { return IsOneOf(name, {"acodec", "vcodec", "scodec", "s"}); }

// The codecs, presets, size and filters of an output: the record's own fields
// first, then the extra option lines that name them. The lines are kept for
// the streams the extra options add after the output exists.
class TCodecList {
 public:
  TCodecList(const TOutputOptions& o, const std::vector<TExtOption>& lines)
      : defaults_{{"acodec", o.AudioCodec},    {"vcodec", o.VideoCodec}, {"scodec", o.SubtitleCodec},
                  {"apre", o.AudioPreset},     {"vpre", o.VideoPreset},  {"spre", o.SubtitlePreset},
                  {"s", o.FrameSize},          {"vf", o.VideoFilters}} {
    for (const TExtOption& line : lines) {
      const std::string name = line.Name == "vfilters" ? std::string("vf") : line.Name;
      if (!defaults_.contains(name) || line.Value.empty()) continue;
      std::string& entry = defaults_[name];
      if (entry.empty()) entry = line.Value;
      pending_.push_back({name, line.Value});
    }
  }

  const std::string& Default(const std::string& name) const { return defaults_.at(name); }

  // The first line of that name not yet used by an added stream, else the
  // output's own value.
  std::string Take(const std::string& name) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (it->Name != name) continue;
      std::string value = std::move(it->Value);
      pending_.erase(it);
      return value;
    }
    return Default(name);
  }

 private:
  std::map<std::string, std::string> defaults_;
  std::vector<TExtOption> pending_;
};

void SetPositive(TCustomFFmpeg& job, const char* name, int value) {
  // Like any generic option from a profile, a name this build does not know
  // is dropped.
  if (value > 0) job.SetIntOption(name, value);
}

void ApplyStreamInfo(TCustomFFmpeg& job, const TStreamInfo& info) {
  if (info.Timestamp == 0) {
    job.OptionState().RecTimestamp = static_cast<int64_t>(std::time(nullptr));
  } else if (info.Timestamp > 0) {
    // A date past year 9999 (or not a number) is as good as unset.
    if (const auto seconds = DateTimeToUnixTime(info.Timestamp)) job.OptionState().RecTimestamp = *seconds;
  }
  if (info.Year > 0) job.AddMetadata("year", std::to_string(info.Year));
  if (info.Track > 0) job.AddMetadata("track", std::to_string(info.Track));
  const std::pair<const char*, const std::string*> texts[] = {
      {"title", &info.Title},     {"author", &info.Author}, {"copyright", &info.Copyright},
      {"comment", &info.Comment}, {"album", &info.Album},   {"genre", &info.Genre}};
  for (const auto& [key, value] : texts)
    if (!value->empty()) job.AddMetadata(key, *value);
}

void ApplyTargetField(TCustomFFmpeg& job, const TOutputOptions& o) {
  static const char* const kTypes[] = {"vcd", "svcd", "dvd"};
  if (o.Target < 1 || o.Target > 3) return;
  const char* norm = o.TargetNorm == 1 ? "pal" : o.TargetNorm == 2 ? "ntsc" : "auto";
  job.ApplyTarget(kTypes[o.Target - 1], norm, o.TargetFallbackNorm == 1 ? "pal" : "ntsc");
}

// The record's own settings, in field order.
void ApplyOutputFields(TCustomFFmpeg& job, const TOutputOptions& o) {
  TOptionState& st = job.OptionState();
  if (!o.FileFormat.empty()) job.SetFormat(o.FileFormat);
  SetPositive(job, "packetsize", o.PacketSize);
  SetPositive(job, "muxrate", o.MuxRate);
  job.SetMuxDelay(o.MuxDelay);
  job.SetMuxPreload(o.MuxPreload);
  if (o.DisableAudio) st.AudioDisable = true;
  job.SetVolume(o.AudioVolume);
  job.SetAudioChannels(o.AudioChannels);
  job.SetAudioSampleRate(o.AudioSampleRate);
  SetPositive(job, "ab", o.AudioBitrate);
  SetPositive(job, "abt", o.AudioBitrateTolerance);
  st.AudioLanguage = o.AudioLanguage;
  job.SetAudioSyncMethod(o.AudioSyncMethod);
  job.SetAudioTag(o.AudioTag);
  if (o.DisableVideo) st.VideoDisable = true;
  job.SetFrameRate(o.FrameRate);
  job.SetAspectRatio(o.AspectRatio);
  job.SetCropTop(o.CropTop);
  job.SetCropBottom(o.CropBottom);
  job.SetCropLeft(o.CropLeft);
  job.SetCropRight(o.CropRight);
  SetPositive(job, "g", o.GopSize);
  SetPositive(job, "vb", o.VideoBitrate);
  SetPositive(job, "maxrate", o.MaxRate);
  SetPositive(job, "minrate", o.MinRate);
  SetPositive(job, "bt", o.VideoBitrateTolerance);
  SetPositive(job, "bufsize", o.BufSize);
  job.SetVideoSyncMethod(o.VideoSyncMethod);
  job.SetVideoTag(o.VideoTag);
  st.VideoLanguage = o.VideoLanguage;
  if (o.DisableSubtitle) st.SubtitleDisable = true;
  st.SubtitleLanguage = o.SubtitleLanguage;
  st.InputSync = o.InputSync;
  if (o.CopyTimestamps) st.CopyTs = true;
  if (o.StartTime != kNoTime) job.SetStartTime(o.StartTime);
  if (o.Duration != kNoTime) job.SetRecordingTime(o.Duration);
  ApplyStreamInfo(job, o.Info);
}

// Streams the extra options add to the output just created; each takes its
// codec, preset, size and filters from the next unused line that names them.
void AddExtraStreams(TCustomFFmpeg& job, const std::vector<TExtOption>& lines, TCodecList& codecs) {
  struct TAddition {
    const char* Line;
    std::vector<const char*> Settings;
  };
  static const TAddition kAdditions[] = {{"newaudio", {"acodec", "apre"}},
                                         {"newvideo", {"vcodec", "vpre", "s", "vf"}},
                                         {"newsubtitle", {"scodec", "spre"}}};
  for (const TExtOption& line : lines) {
    for (const TAddition& addition : kAdditions) {
      if (line.Name != addition.Line) continue;
      for (const char* name : addition.Settings) job.ParseOption(name, codecs.Take(name));
      job.ParseOption(line.Name, line.Value);
    }
  }
}

constexpr int64_t kSecondsPerDay = 86400;

std::chrono::sys_days DateTimeEpoch() {
  using namespace std::chrono;
  return sys_days{year{1899} / December / 30};
}

}  // namespace

std::vector<TExtOption> SplitExtOptions(const std::string& text) {
  const std::string lines = NormaliseLines(text);
  std::vector<TExtOption> result;
  size_t pos = 0;
  while (pos < lines.size()) {
    size_t end = lines.find('\n', pos);
    if (end == std::string::npos) end = lines.size();
    if (end > pos) {
      const size_t eq = lines.find('=', pos);
      if (eq < end)
        result.push_back({AsciiLower(lines.substr(pos, eq - pos)), lines.substr(eq + 1, end - eq - 1)});
      else
        result.push_back({AsciiLower(lines.substr(pos, end - pos)), {}});
    }
    pos = end + 1;
  }
  return result;
}

void ApplyExtOptions(TCustomFFmpeg& job, const std::string& text, bool includeCodecLines) {
  for (const TExtOption& line : SplitExtOptions(text)) {
    if (IsSkippedLine(line.Name)) continue;
    if (IsCodecLine(line.Name) && !includeCodecLines) continue;
    job.ParseOption(line.Name, line.Value);
  }
}

bool ApplyInputOptions(TCustomFFmpeg& job, TInputOptions& options, const std::string& fileName) {
  if (options.FileName.empty()) options.FileName = fileName;
  ApplyExtOptions(job, options.ExtOptions, true);
  if (!options.FileFormat.empty()) job.SetFormat(options.FileFormat);
  if (options.StartTime != kNoTime) job.SetStartTime(options.StartTime);
  if (options.ProgramID >= 0) job.SetProgramId(options.ProgramID);
  return job.AddInputFile(fileName);
}

int ApplyOutputOptions(TCustomFFmpeg& job, TOutputOptions& options, const std::string& fileName) {
  if (options.FileName.empty()) options.FileName = fileName;
  const std::vector<TExtOption> lines = SplitExtOptions(options.ExtOptions);
  TCodecList codecs(options, lines);

  ApplyTargetField(job, options);
  job.SetAudioCodec(codecs.Default("acodec"));
  job.SetVideoCodec(codecs.Default("vcodec"));
  job.SetSubtitleCodec(codecs.Default("scodec"));
  job.ApplyPreset("apre", codecs.Default("apre"));
  job.ApplyPreset("vpre", codecs.Default("vpre"));
  job.ApplyPreset("spre", codecs.Default("spre"));
  ApplyExtOptions(job, options.ExtOptions, false);
  ApplyOutputFields(job, options);
  job.SetFrameSize(codecs.Default("s"));
  job.SetVideoFilters(codecs.Default("vf"));
  // Decided per output: the frames of outputs created while it is set go to
  // the hook, those of the others do not.
  job.SetCustomHook(options.CustomHook);

  int slots = -1;
  try {
    slots = job.AddOutputFile(fileName, options.Join);
  } catch (...) {
    options.Reset();
    throw;
  }
  if (slots < 0) {
    options.Reset();
    return slots;
  }
  AddExtraStreams(job, lines, codecs);
  return slots;
}

std::optional<int64_t> DateTimeToUnixTime(double dateTime) {
  using namespace std::chrono;
  // 0001-01-01 and the day after 9999-12-31.
  constexpr double kFirst = -693593.0, kEnd = 2958466.0;
  if (!std::isfinite(dateTime) || dateTime <= kFirst - 1 || dateTime >= kEnd) return std::nullopt;
  const double whole = std::trunc(dateTime);
  // Before 1899-12-30 the fraction still counts forward from midnight.
  const int64_t secondOfDay = std::llround(std::fabs(dateTime - whole) * kSecondsPerDay);
  const year_month_day date{DateTimeEpoch() + days{static_cast<int64_t>(whole)}};

  std::tm local{};
  local.tm_year = int(date.year()) - 1900;
  local.tm_mon = static_cast<int>(unsigned(date.month())) - 1;
  local.tm_mday = static_cast<int>(unsigned(date.day()));
  local.tm_hour = static_cast<int>(secondOfDay / 3600);
  local.tm_min = static_cast<int>(secondOfDay / 60 % 60);
  local.tm_sec = static_cast<int>(secondOfDay % 60);
  local.tm_isdst = -1;  // whatever the zone's rules say for that date
  local.tm_wday = -1;   // mktime fills it in on success; -1 is also a valid result
  const std::time_t t = std::mktime(&local);
  if (local.tm_wday < 0) return std::nullopt;
  return static_cast<int64_t>(t);
}

std::optional<double> UnixTimeToDateTime(int64_t seconds) {
  using namespace std::chrono;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return std::nullopt;
  const int64_t yearNumber = int64_t{local.tm_year} + 1900;
  if (yearNumber < 1 || yearNumber > 9999) return std::nullopt;
  const year_month_day date{year{static_cast<int>(yearNumber)}, month{static_cast<unsigned>(local.tm_mon + 1)},
                            day{static_cast<unsigned>(local.tm_mday)}};
  const int64_t dayNumber = (sys_days{date} - DateTimeEpoch()).count();
  const double fraction = (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec) / kSecondsPerDay;
  return dayNumber >= 0 ? dayNumber + fraction : dayNumber - fraction;
}

}  // namespace tavo

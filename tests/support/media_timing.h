#pragma once
// Where the decoded pictures and sound of a file lie in time, and how bright
// and how loud they are along the way, as the ffmpeg tools see them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/ffprobe.h"

struct TTimedValue {
  double Time;
  double Value;
};

struct TStreamTimes {
  bool Present = false;
  double Start = std::nan("");  // first frame's time, seconds
  double End = std::nan("");    // where the last frame ends
  double Frame = 0;             // longest coded frame (audio) or usual frame step (video)
  // Per picture its mean brightness (0-255); per 64 samples of sound their
  // peak level in dB.
  std::vector<TTimedValue> Levels;

  // Time of the first level above the threshold, NaN when none.
  double FirstAbove(double threshold, double from = -1e9) const {
    for (const TTimedValue& l : Levels)
      if (l.Time >= from && l.Value > threshold) return l.Time;
    return std::nan("");
  }
  double MaxAfter(double from) const {
    double most = -1e9;
    for (const TTimedValue& l : Levels)
      if (l.Time >= from) most = std::max(most, l.Value);
    return most;
  }
};

struct TMediaTimes {
  TStreamTimes Video, Audio;
};

namespace media_timing_detail {

// "key=value|key=value" lines of ffprobe's compact output.
inline std::vector<std::map<std::string, std::string>> CompactLines(const std::string& text) {
  std::vector<std::map<std::string, std::string>> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::map<std::string, std::string> fields;
    size_t p = pos;
    while (p < nl) {
      size_t bar = text.find('|', p);
      if (bar == std::string::npos || bar > nl) bar = nl;
      const std::string item = text.substr(p, bar - p);
      const size_t eq = item.find('=');
      if (eq != std::string::npos) fields[item.substr(0, eq)] = item.substr(eq + 1);
      p = bar + 1;
    }
    if (!fields.empty()) lines.push_back(std::move(fields));
    pos = nl + 1;
  }
  return lines;
}

inline double ToNumber(const std::map<std::string, std::string>& fields, const std::string& key) {
  const auto it = fields.find(key);
  if (it == fields.end() || it->second.empty() || it->second == "N/A") return std::nan("");
  return std::atof(it->second.c_str());
}

}  // namespace media_timing_detail

// Decodes the first video and the first audio stream of a file.
inline TMediaTimes MeasureTimes(const std::string& file) {
  using namespace media_timing_detail;
  TMediaTimes t;
  const auto streams = CompactLines(RunCommand(
      "ffprobe -v error -show_entries stream=codec_type,sample_rate -of compact=p=0 " + ShellQuote(file)));
  double rate = 0;
  for (const auto& s : streams) {
    const auto it = s.find("codec_type");
    if (it == s.end()) continue;
    if (it->second == "video") t.Video.Present = true;
    if (it->second == "audio" && !t.Audio.Present) {
      t.Audio.Present = true;
      rate = ToNumber(s, "sample_rate");
    }
  }
  if (!t.Video.Present && !t.Audio.Present) return t;
  if (t.Audio.Present) {
    for (const auto& p : CompactLines(RunCommand("ffprobe -v error -select_streams a:0 -show_entries "
                                                 "packet=duration_time -of compact=p=0 " + ShellQuote(file)))) {
      const double d = ToNumber(p, "duration_time");
      if (d > t.Audio.Frame) t.Audio.Frame = d;
    }
  }
  // The movie source names the file inside a filter graph: escape for both.
  std::string escaped;
  for (char c : file) {
    if (c == '\\' || c == '\'' || c == ':' || c == ',' || c == ';' || c == '[' || c == ']') escaped += "\\\\\\";
    escaped += c;
  }
  std::string graph = "movie=" + escaped + ":s=" + std::string(t.Video.Present ? "dv" : "") +
                      (t.Video.Present && t.Audio.Present ? "+" : "") + (t.Audio.Present ? "da" : "");
  if (t.Video.Present && t.Audio.Present)
    graph += "[v][a];[v]signalstats[out0];[a]asetnsamples=n=64,astats=metadata=1:reset=1[out1]";
  else if (t.Video.Present)
    graph += ",signalstats";
  else
    graph += ",asetnsamples=n=64,astats=metadata=1:reset=1";
  const std::string out = RunCommand(
      "ffprobe -v error -f lavfi -i " + ShellQuote(graph) +
      " -show_entries frame=media_type,best_effort_timestamp_time,nb_samples:frame_tags="
      "lavfi.signalstats.YAVG,lavfi.astats.Overall.Peak_level -of compact=p=0");
  std::vector<double> videoTimes;
  for (const auto& f : CompactLines(out)) {
    const auto type = f.find("media_type");
    const double time = ToNumber(f, "best_effort_timestamp_time");
    if (type == f.end() || std::isnan(time)) continue;
    if (type->second == "video") {
      videoTimes.push_back(time);
      t.Video.Levels.push_back({time, ToNumber(f, "tag:lavfi.signalstats.YAVG")});
    } else if (type->second == "audio") {
      const double samples = ToNumber(f, "nb_samples");
      if (std::isnan(t.Audio.Start)) t.Audio.Start = time;
      if (rate > 0) t.Audio.End = time + samples / rate;
      t.Audio.Levels.push_back({time, ToNumber(f, "tag:lavfi.astats.Overall.Peak_level")});
    }
  }
  if (!videoTimes.empty()) {
    std::sort(videoTimes.begin(), videoTimes.end());
    std::vector<double> steps;
    for (size_t i = 1; i < videoTimes.size(); ++i) steps.push_back(videoTimes[i] - videoTimes[i - 1]);
    std::sort(steps.begin(), steps.end());
    t.Video.Frame = steps.empty() ? 0 : steps[steps.size() / 2];
    t.Video.Start = videoTimes.front();
    t.Video.End = videoTimes.back() + t.Video.Frame;
  }
  return t;
}

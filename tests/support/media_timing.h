#pragma once
// Where the decoded pictures and sound of a file lie in time, and how bright
// and how loud they are along the way, as the ffmpeg tools see them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/ffprobe.h"
#include "support/temp_dir.h"

struct TTimedValue {
  double Time;
  double Value;
};

struct TStreamTimes {
  bool Present = false;
  double Start = std::nan("");  // first frame's time, seconds
  double End = std::nan("");    // where the last frame ends
  double Frame = 0;             // longest coded frame (audio) or usual frame step (video)
  double Length = 0;            // sound: its samples over its rate, seconds
  double Rate = 0;              // sound: samples per second
  int Pictures = 0;             // video: decoded pictures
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
  int videoIndex = -1, audioIndex = -1;
  double rate = 0;
  for (const auto& s : CompactLines(RunCommand("ffprobe -v error -show_entries stream=index,codec_type,sample_rate "
                                               "-of compact=p=0 " + ShellQuote(file)))) {
    const auto type = s.find("codec_type");
    if (type == s.end()) continue;
    if (type->second == "video" && videoIndex < 0) videoIndex = int(ToNumber(s, "index"));
    if (type->second == "audio" && audioIndex < 0) {
      audioIndex = int(ToNumber(s, "index"));
      rate = ToNumber(s, "sample_rate");
    }
  }
  t.Video.Present = videoIndex >= 0;
  t.Audio.Present = audioIndex >= 0 && rate > 0;
  t.Audio.Rate = rate;
  if (!t.Video.Present && !t.Audio.Present) return t;
  if (t.Audio.Present) {
    // The longest packet, by its duration or by the step to the next one.
    std::vector<double> times;
    for (const auto& p : CompactLines(RunCommand("ffprobe -v error -select_streams a:0 -show_entries "
                                                 "packet=pts_time,duration_time -of compact=p=0 " + ShellQuote(file)))) {
      t.Audio.Frame = std::max(t.Audio.Frame, ToNumber(p, "duration_time"));
      if (!std::isnan(ToNumber(p, "pts_time"))) times.push_back(ToNumber(p, "pts_time"));
    }
    std::sort(times.begin(), times.end());
    std::vector<double> steps;
    for (size_t i = 1; i < times.size(); ++i) steps.push_back(times[i] - times[i - 1]);
    std::sort(steps.begin(), steps.end());
    if (!steps.empty()) t.Audio.Frame = std::max(t.Audio.Frame, steps[steps.size() * 9 / 10]);
  }
  // When each decoded frame starts; then the decoded data itself, in the same
  // order: pictures as 8x8 grey, sound as one 16-bit channel.
  std::vector<double> pictures;
  std::vector<std::pair<double, int>> blocks;  // start, samples
  for (const auto& f : CompactLines(RunCommand("ffprobe -v error -show_entries frame=stream_index,"
                                               "best_effort_timestamp_time,nb_samples -of compact=p=0 " +
                                               ShellQuote(file)))) {
    const int index = int(ToNumber(f, "stream_index"));
    const double time = ToNumber(f, "best_effort_timestamp_time");
    if (std::isnan(time)) continue;
    if (index == videoIndex) pictures.push_back(time);
    if (index == audioIndex && t.Audio.Present) blocks.push_back({time, int(ToNumber(f, "nb_samples"))});
  }
  const TTempDir scratch;  // never beside the file: other tests may read it at the same time
  const std::string luma = scratch / "luma", pcm = scratch / "pcm";
  std::string command = "ffmpeg -nostdin -v error -y -i " + ShellQuote(file);
  if (t.Video.Present)
    command += " -map 0:v:0 -vsync passthrough -vf scale=8:8,format=gray -f rawvideo " + ShellQuote(luma);
  if (t.Audio.Present) command += " -map 0:a:0 -ac 1 -f s16le " + ShellQuote(pcm);
  RunCommand(command);
  const std::string lumaBytes = ReadBytes(luma), pcmBytes = ReadBytes(pcm);

  t.Video.Pictures = int(lumaBytes.size() / 64);
  for (size_t i = 0; i < pictures.size() && (i + 1) * 64 <= lumaBytes.size(); ++i) {
    double sum = 0;
    for (size_t k = 0; k < 64; ++k) sum += uint8_t(lumaBytes[i * 64 + k]);
    t.Video.Levels.push_back({pictures[i], sum / 64});
  }
  if (!pictures.empty()) {
    std::vector<double> sorted = pictures, steps;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 1; i < sorted.size(); ++i) steps.push_back(sorted[i] - sorted[i - 1]);
    std::sort(steps.begin(), steps.end());
    t.Video.Frame = steps.empty() ? 0 : steps[steps.size() / 2];
    t.Video.Start = sorted.front();
    t.Video.End = sorted.back() + t.Video.Frame;
  }
  const size_t samples = pcmBytes.size() / 2;
  auto sample = [&](size_t i) { return int16_t(uint8_t(pcmBytes[2 * i]) | (uint8_t(pcmBytes[2 * i + 1]) << 8)); };
  size_t at = 0;
  for (const auto& [start, count] : blocks) {
    if (std::isnan(t.Audio.Start)) t.Audio.Start = start;
    t.Audio.End = start + count / rate;
    t.Audio.Length += count / rate;
    for (int j = 0; j < count && at < samples; j += 64) {
      int peak = 0;
      for (int k = j; k < std::min(count, j + 64) && at < samples; ++k, ++at) peak = std::max(peak, std::abs(int(sample(at))));
      t.Audio.Levels.push_back({start + j / rate, peak > 0 ? 20 * std::log10(peak / 32768.0) : -200.0});
    }
  }
  return t;
}

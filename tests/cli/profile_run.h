#pragma once
// Converting rows with output profiles through QueueRowJob and the task
// component, and what to look for in the files they make.
#include <gtest/gtest.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "engine/task_component.h"
#include "media/loader.h"
#include "profiles/profile_choices.h"
#include "profiles/profile_values.h"
#include "profiles/queue_row_job.h"
#include "profiles/settings_file.h"
#include "support/ffprobe.h"
#include "support/prompt_recorder.h"
#include "support/task_run.h"
#include "support/temp_dir.h"

namespace tavo::test {

// The shipped format file, copied beside the built executables.
inline std::string FormatFilePath() {
  return (std::filesystem::path(TAVO_CLI).parent_path() / "nuvramp4format.ini").string();
}

inline void MakeClip(const std::string& path, const std::string& size = "320x180") {
  int status = -1;
  RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=" + size +
                 ":rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 -c:v libx264 -preset ultrafast "
                 "-pix_fmt yuv420p -c:a aac -ac 2 " + ShellQuote(path) + " 2>&1",
             &status);
  ASSERT_EQ(status, 0) << path;
}

inline void MakeTone(const std::string& path) {
  int status = -1;
  RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=44100 "
             "-t 1 -ac 2 -c:a pcm_s16le " + ShellQuote(path) + " 2>&1",
             &status);
  ASSERT_EQ(status, 0) << path;
}

// ffprobe's name of the container a file extension stands for.
inline std::string ContainerOfExtension(const std::string& ext) {
  static const std::map<std::string, std::string> kContainers = {
      {"mp4", "mov,mp4,m4a,3gp,3g2,mj2"}, {"mov", "mov,mp4,m4a,3gp,3g2,mj2"}, {"3gp", "mov,mp4,m4a,3gp,3g2,mj2"},
      {"m4a", "mov,mp4,m4a,3gp,3g2,mj2"}, {"avi", "avi"},       {"wmv", "asf"},     {"wma", "asf"},
      {"flv", "flv"},                     {"mkv", "matroska,webm"},                 {"mpg", "mpeg"},
      {"ts", "mpegts"},                   {"dv", "dv"},         {"swf", "swf"},     {"mp3", "mp3"},
      {"aac", "aac"},                     {"ac3", "ac3"},       {"ogg", "ogg"},     {"wav", "wav"},
      {"webm", "matroska,webm"},          {"opus", "ogg"},      {"flac", "flac"},   {"gif", "gif"}};
  const auto it = kContainers.find(ext);
  return it == kContainers.end() ? "unknown extension " + ext : it->second;
}

inline bool ParseSize(const std::string& text, int& w, int& h) {
  const size_t x = text.rfind('x');
  if (x == std::string::npos || x == 0 || x + 1 == text.size()) return false;
  w = std::atoi(text.substr(0, x).c_str());
  h = std::atoi(text.substr(x + 1).c_str());
  return w > 0 && h > 0;
}

// The frame size a profile's default choice gives a srcW x srcH source, when
// the user answers "yes" to the question about a size of the wrong form.
inline std::pair<int, int> ExpectedFrameSize(const TProfileValues& v, int srcW, int srcH) {
  if (v.VideoSize == kAsSource) return {srcW, srcH};
  int w, h;
  if (!ParseSize(v.VideoSize, w, h)) return {320, 240};
  if (strcasecmp(JobVideoCodec(v.VideoEncoder).c_str(), "h263") == 0) {
    if (w > 352) return {704, 576};
    if (w > 176) return {352, 288};
  }
  return {w, h};
}

inline double Seconds(const std::map<std::string, std::string>& probe) {
  const auto it = probe.find("format.duration");
  return it == probe.end() || it->second == "N/A" ? -1.0 : std::atof(it->second.c_str());
}

// Containers that store no duration (SWF) are measured by counting the
// video frames.
inline double Seconds(const std::string& file) {
  const double stored = Seconds(FFprobe(file));
  if (stored >= 0) return stored;
  const std::string out = RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                     "stream=nb_read_frames,r_frame_rate -of default=nw=1 " + ShellQuote(file));
  int frames = 0, num = 0, den = 0;
  for (size_t pos = 0; pos < out.size();) {
    size_t nl = out.find('\n', pos);
    if (nl == std::string::npos) nl = out.size();
    const std::string line = out.substr(pos, nl - pos);
    pos = nl + 1;
    if (line.rfind("nb_read_frames=", 0) == 0) frames = std::atoi(line.c_str() + 15);
    if (line.rfind("r_frame_rate=", 0) == 0) std::sscanf(line.c_str() + 13, "%d/%d", &num, &den);
  }
  return num > 0 && den > 0 ? frames * double(den) / num : -1.0;
}

// The first stream of a kind: its index, -1 when there is none.
inline int StreamOf(const std::map<std::string, std::string>& probe, const std::string& kind) {
  for (int i = 0; i < 8; ++i) {
    const auto it = probe.find("streams.stream." + std::to_string(i) + ".codec_type");
    if (it != probe.end() && it->second == kind) return i;
  }
  return -1;
}

inline std::string Field(const std::map<std::string, std::string>& probe, int stream, const std::string& key) {
  const auto it = probe.find("streams.stream." + std::to_string(stream) + "." + key);
  return it == probe.end() ? "" : it->second;
}

// Rows queued with the shipped format file into tmp/out, run by a task
// component of their own.
class TProfileRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrMsg();
  }

  void SetUp() override {
    settings_ = std::make_unique<TSettingsFile>(tmp_ / "settings.ini");
    ASSERT_TRUE(settings_->SetOutPutDir(tmp_ / "out"));
    ASSERT_TRUE(std::filesystem::is_regular_file(FormatFilePath())) << FormatFilePath();
  }

  TQueuedRow Queue(const std::string& source, int profile, TlvFilesRecord* edited = nullptr) {
    TlvFilesRecord row;
    if (edited) row = *edited;
    row.SourceFile = source;
    TQueuedRow r = QueueRowJob(row, profile, component_, *settings_, formatFile_, prompt_, given_);
    if (edited) *edited = row;
    return r;
  }

  // Runs the queued tasks, two at a time; the outcome of each by index.
  std::map<int, TTerminateInfo> Run() { return RunTasks(component_, 2); }

  TTempDir tmp_;
  std::unique_ptr<TSettingsFile> settings_;
  TIniFile formatFile_{FormatFilePath()};
  TPromptRecorder prompt_{true};
  std::set<std::string> given_;
  TDOdiduZER component_;
};

}  // namespace tavo::test

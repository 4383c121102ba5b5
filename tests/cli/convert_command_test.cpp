// Converting with output profiles: every profile's default choices through
// QueueRowJob and the task component, and tavo-cli convert as a user runs it.
#include <gtest/gtest.h>
#include <strings.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/context/global_object.h"
#include "engine/task_component.h"
#include "media/loader.h"
#include "media/main_thread.h"
#include "profiles/profile_catalogue.h"
#include "profiles/profile_choices.h"
#include "profiles/profile_format.h"
#include "profiles/profile_values.h"
#include "profiles/queue_row_job.h"
#include "profiles/settings_file.h"
#include "support/ffprobe.h"
#include "support/fixtures.h"
#include "support/prompt_recorder.h"
#include "support/task_run.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace tavo;

namespace {

constexpr double kSourceSeconds = 1.0;

// The shipped format file, copied beside the built executables.
std::string FormatFilePath() { return (fs::path(TAVO_CLI).parent_path() / "nuvramp4format.ini").string(); }

void MakeClip(const std::string& path, const std::string& size = "320x180") {
  int status = -1;
  RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=" + size +
                 ":rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 -c:v libx264 -preset ultrafast "
                 "-pix_fmt yuv420p -c:a aac -ac 2 " + ShellQuote(path) + " 2>&1",
             &status);
  ASSERT_EQ(status, 0) << path;
}

void MakeTone(const std::string& path) {
  int status = -1;
  RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=44100 "
             "-t 1 -ac 2 -c:a pcm_s16le " + ShellQuote(path) + " 2>&1",
             &status);
  ASSERT_EQ(status, 0) << path;
}

// ffprobe's name of the container a file extension stands for.
std::string ContainerOfExtension(const std::string& ext) {
  static const std::map<std::string, std::string> kContainers = {
      {"mp4", "mov,mp4,m4a,3gp,3g2,mj2"}, {"mov", "mov,mp4,m4a,3gp,3g2,mj2"}, {"3gp", "mov,mp4,m4a,3gp,3g2,mj2"},
      {"m4a", "mov,mp4,m4a,3gp,3g2,mj2"}, {"avi", "avi"},       {"wmv", "asf"},     {"wma", "asf"},
      {"flv", "flv"},                     {"mkv", "matroska,webm"},                 {"mpg", "mpeg"},
      {"ts", "mpegts"},                   {"dv", "dv"},         {"swf", "swf"},     {"mp3", "mp3"},
      {"aac", "aac"},                     {"ac3", "ac3"},       {"ogg", "ogg"},     {"wav", "wav"}};
  const auto it = kContainers.find(ext);
  return it == kContainers.end() ? "unknown extension " + ext : it->second;
}

bool ParseSize(const std::string& text, int& w, int& h) {
  const size_t x = text.rfind('x');
  if (x == std::string::npos || x == 0 || x + 1 == text.size()) return false;
  w = std::atoi(text.substr(0, x).c_str());
  h = std::atoi(text.substr(x + 1).c_str());
  return w > 0 && h > 0;
}

// The frame size a profile's default choice gives a srcW x srcH source, when
// the user answers "yes" to the question about a size of the wrong form.
std::pair<int, int> ExpectedFrameSize(const TProfileValues& v, int srcW, int srcH) {
  if (v.VideoSize == kAsSource) return {srcW, srcH};
  int w, h;
  if (!ParseSize(v.VideoSize, w, h)) return {320, 240};
  if (strcasecmp(JobVideoCodec(v.VideoEncoder).c_str(), "h263") == 0) {
    if (w > 352) return {704, 576};
    if (w > 176) return {352, 288};
  }
  return {w, h};
}

double Seconds(const std::map<std::string, std::string>& probe) {
  const auto it = probe.find("format.duration");
  return it == probe.end() || it->second == "N/A" ? -1.0 : std::atof(it->second.c_str());
}

// Containers that store no duration (SWF) are measured by counting the
// video frames.
double Seconds(const std::string& file) {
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
int StreamOf(const std::map<std::string, std::string>& probe, const std::string& kind) {
  for (int i = 0; i < 8; ++i) {
    const auto it = probe.find("streams.stream." + std::to_string(i) + ".codec_type");
    if (it != probe.end() && it->second == kind) return i;
  }
  return -1;
}

std::string Field(const std::map<std::string, std::string>& probe, int stream, const std::string& key) {
  const auto it = probe.find("streams.stream." + std::to_string(stream) + "." + key);
  return it == probe.end() ? "" : it->second;
}

class QueueRowJobTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrMsg();
  }

  void SetUp() override {
    settings_ = std::make_unique<TSettingsFile>(tmp_ / "settings.ini");
    ASSERT_TRUE(settings_->SetOutPutDir(tmp_ / "out"));
    ASSERT_TRUE(fs::is_regular_file(FormatFilePath())) << FormatFilePath();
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

TEST_F(QueueRowJobTest, EveryProfileConvertsWithItsDefaultChoices) {
  const std::string clip = tmp_ / "wide.mp4", tone = tmp_ / "tone.wav";
  MakeClip(clip);
  MakeTone(tone);

  struct TExpected {
    int Profile;
    std::string Output;
    std::string Container;
    bool Video;
    std::pair<int, int> Size;
  };
  std::vector<TExpected> expected;  // by task index
  for (int profile : AllProfileNumbers()) {
    const TProfileFormat format = ReadProfileFormat(formatFile_, profile);
    const TProfileValues values = ReadProfileValues(settings_->Ini(), format);
    const TQueuedRow r = Queue(values.HasVideo() ? clip : tone, profile);
    ASSERT_EQ(r.Task, int(expected.size())) << profile << " " << ProfileName(profile) << ": " << r.Error;
    expected.push_back({profile, r.OutputFile, ContainerOfExtension(format.FileExt), values.HasVideo(),
                        ExpectedFrameSize(values, 320, 180)});
  }
  ASSERT_EQ(expected.size(), size_t(kProfileCount));

  const std::map<int, TTerminateInfo> ends = Run();
  std::set<std::string> outputs;
  for (size_t i = 0; i < expected.size(); ++i) {
    const TExpected& e = expected[i];
    SCOPED_TRACE("profile " + std::to_string(e.Profile) + " " + std::string(ProfileName(e.Profile)) + " -> " +
                 e.Output);
    EXPECT_TRUE(outputs.insert(e.Output).second) << "output name given twice";
    const auto end = ends.find(int(i));
    ASSERT_NE(end, ends.end()) << "no end reported";
    EXPECT_TRUE(end->second.Finished && !end->second.Exception) << end->second.ExceptionMsg;
    const auto probe = FFprobe(e.Output);
    EXPECT_EQ(probe.count("format.format_name") ? probe.at("format.format_name") : "", e.Container);
    EXPECT_NEAR(Seconds(e.Output), kSourceSeconds, 0.2);
    EXPECT_GE(StreamOf(probe, "audio"), 0) << "no audio";
    const int video = StreamOf(probe, "video");
    if (!e.Video) {
      EXPECT_EQ(video, -1) << "an audio-only profile made video";
      continue;
    }
    ASSERT_GE(video, 0) << "no video";
    EXPECT_EQ(Field(probe, video, "width") + "x" + Field(probe, video, "height"),
              std::to_string(e.Size.first) + "x" + std::to_string(e.Size.second));
  }
}

TEST_F(QueueRowJobTest, TrimLengthEndsTheOutput) {
  const std::string clip = tmp_ / "long.mp4";
  MakeClip(clip);
  const struct {
    int64_t TrimStart, TrimLength;
    double Seconds;
  } cases[] = {{0, 0, 1.0}, {0, 500000, 0.5}, {300000, 400000, 0.4}, {400000, 0, 0.6}};
  for (const auto& c : cases) {
    TlvFilesRecord row;
    row.TrimStart = c.TrimStart;
    row.TrimLength = c.TrimLength;
    ASSERT_GE(Queue(clip, 1, &row).Task, 0) << component_.LastErrMsg();
  }
  const std::map<int, TTerminateInfo> ends = Run();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("trim " + std::to_string(cases[i].TrimStart) + "+" + std::to_string(cases[i].TrimLength));
    ASSERT_TRUE(ends.count(int(i)) && ends.at(int(i)).Finished) << ends.at(int(i)).ExceptionMsg;
    const std::string out = component_.Tasks().Item(int(i)).OutputOptions(0)->FileName;
    EXPECT_NEAR(Seconds(FFprobe(out)), cases[i].Seconds, 0.15) << out;
  }
}

TEST_F(QueueRowJobTest, SourcesSharingABaseNameGetDifferentOutputs) {
  fs::create_directories(tmp_ / "a");
  fs::create_directories(tmp_ / "b");
  MakeClip(tmp_ / "a/clip.mp4");
  MakeClip(tmp_ / "b/clip.mp4");
  const TQueuedRow first = Queue(tmp_ / "a/clip.mp4", 1), second = Queue(tmp_ / "b/clip.mp4", 1);
  ASSERT_GE(first.Task, 0);
  ASSERT_GE(second.Task, 0);
  EXPECT_EQ(first.OutputFile, tmp_ / "out/clip_(new).mp4");
  EXPECT_EQ(second.OutputFile, tmp_ / "out/clip_(new_1).mp4");
}

TEST_F(QueueRowJobTest, ASourceThatCannotBeOpenedQueuesNothing) {
  const std::string text = tmp_ / "notes.mp4";
  WriteBytes(text, "This is a text file, not a movie.\n");
  fs::create_directories(tmp_ / "folder.mp4");
  const struct {
    std::string Source;
    std::string Reason;
  } cases[] = {{tmp_ / "gone.mp4", "No such file or directory"},
               {text, "Invalid data found when processing input"},
               {tmp_ / "folder.mp4", "folder"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Source);
    const TQueuedRow r = Queue(c.Source, 1);
    EXPECT_EQ(r.Task, -1);
    EXPECT_NE(r.Error.find(c.Reason), std::string::npos) << r.Error;
    EXPECT_EQ(component_.TaskCount(), 0);
  }
  EXPECT_TRUE(given_.empty()) << "a skipped row takes no output name";
}

TEST_F(QueueRowJobTest, ZoomModeComesFromTheProfileAndDecorationsTurnTheHookOn) {
  const std::string clip = tmp_ / "clip.mp4";
  MakeClip(clip, "320x240");
  ASSERT_TRUE(settings_->WriteFormatInfo(2, kKeyParaZoom, "full"));
  const struct {
    int Profile;
    const char* Zoom;  // the row's, before
    void (*Edit)(TlvFilesRecord&);
    std::string ZoomAfter;
    bool Hook;
  } cases[] = {
      {1, "full", [](TlvFilesRecord&) {}, "lbox", false},
      {2, "pan", [](TlvFilesRecord&) {}, "full", false},
      {1, "lbox", [](TlvFilesRecord& r) { r.Brightness = 200; }, "lbox", true},
      {1, "lbox", [](TlvFilesRecord& r) { r.Contrast = 10; }, "lbox", true},
      {1, "lbox", [](TlvFilesRecord& r) { r.Saturation = 0; }, "lbox", true},
      {1, "lbox", [](TlvFilesRecord& r) { r.Exposure = -5; }, "lbox", true},
      {1, "lbox", [](TlvFilesRecord& r) { r.MarkText = "hello"; }, "lbox", true},
      {1, "lbox", [](TlvFilesRecord& r) { r.MarkImageFile = "/nowhere/logo.png"; }, "lbox", true},
      {1, "lbox", [](TlvFilesRecord& r) { r.MarkImageAlpha = 10; }, "lbox", false},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(index);
    TlvFilesRecord row;
    row.ZoomMode = c.Zoom;
    c.Edit(row);
    const TQueuedRow r = Queue(clip, c.Profile, &row);
    ASSERT_EQ(r.Task, index++) << r.Error;
    EXPECT_EQ(row.ZoomMode, c.ZoomAfter);
    const TOutputOptions* out = component_.Tasks().Item(r.Task).OutputOptions(0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->CustomHook, c.Hook);
    EXPECT_EQ(out->FileName, r.OutputFile);
    const TInputOptions* in = component_.Tasks().Item(r.Task).InputOptions(0);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->FileName, clip);
    EXPECT_EQ(in->StartTime, 0);
  }
  EXPECT_EQ(component_.AVProbe().FormatContext(), nullptr) << "the probe's file is closed again";
}

// ---- tavo-cli convert ------------------------------------------------------------

struct TResult {
  int Status = -1;
  std::string Out, Err;
};

// Runs a copy of tavo-cli in a folder of its own, so that the settings file
// beside it is the test's and not the build's.
class ConvertCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp_ / "bin");
    fs::copy_file(TAVO_CLI, cli_);
    fs::copy_file(FormatFilePath(), tmp_ / "bin/nuvramp4format.ini");
  }

  TResult Run(const std::string& args) {
    TResult r;
    const std::string out = tmp_ / "stdout", err = tmp_ / "stderr";
    RunCommand("cd " + ShellQuote(tmp_.Path()) + " && " + ShellQuote(cli_) + " convert " + args +
                   " </dev/null >" + ShellQuote(out) + " 2>" + ShellQuote(err),
               &r.Status);
    r.Out = ReadBytes(out);
    r.Err = ReadBytes(err);
    return r;
  }

  TTempDir tmp_;
  std::string cli_ = tmp_ / "bin/tavo-cli";
};

TEST_F(ConvertCommandTest, UsageErrorsExitWithTwo) {
  MakeClip(tmp_ / "clip.mp4");
  const struct {
    std::string Args;
    std::string Message;
  } cases[] = {
      {"", "a profile is needed"},
      {"clip.mp4", "a profile is needed"},
      {"--profile 1", "no file to convert"},
      {"--profile 99999 clip.mp4", "unknown profile number '99999'"},
      {"--profile 57 clip.mp4", "unknown profile number '57'"},
      {"--profile -1 clip.mp4", "unknown profile number '-1'"},
      {"--profile one clip.mp4", "unknown profile number 'one'"},
      {"--profile-name 'No Such Profile' clip.mp4", "unknown profile name 'No Such Profile'"},
      {"--profile 1 --profile 2 clip.mp4", "give one profile only"},
      {"--profile 1 --parallel 0 clip.mp4", "--parallel"},
      {"--profile 1 --parallel many clip.mp4", "a number of 1 or more, or auto"},
      {"--profile 1 --colour red clip.mp4", "unknown option '--colour'"},
      {"--profile 1 clip.mp4 --out", "option '--out' needs a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args);
    const TResult r = Run(c.Args);
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("usage: tavo-cli convert"), std::string::npos) << r.Err;
  }
  EXPECT_FALSE(fs::exists(tmp_ / "out"));
}

TEST_F(ConvertCommandTest, AMissingFileIsNamedWhileTheOtherConverts) {
  MakeClip(tmp_ / "clip.mp4");
  const TResult r = Run("--profile 1 --out out missing.mp4 clip.mp4");
  EXPECT_EQ(r.Status, 1) << r.Err;
  EXPECT_NE(r.Err.find("missing.mp4: No such file or directory"), std::string::npos) << r.Err;
  EXPECT_EQ(r.Out, tmp_ / "out/clip_(new).mp4\n");
  const auto probe = FFprobe(tmp_ / "out/clip_(new).mp4");
  EXPECT_NEAR(Seconds(probe), kSourceSeconds, 0.2);
  EXPECT_FALSE(fs::exists(tmp_ / (std::string("bin/") + kSettingsFileBaseName))) << "--out writes no settings";
}

TEST_F(ConvertCommandTest, SourcesWithTheSameBaseNameGetDifferentOutputs) {
  fs::create_directories(tmp_ / "a");
  fs::create_directories(tmp_ / "b");
  MakeClip(tmp_ / "a/take.mp4");
  MakeClip(tmp_ / "b/take.mp4", "320x240");
  const TResult r = Run("--profile-name 'iPod Video H.264 (*.mp4)' --parallel 2 --out out a/take.mp4 b/take.mp4");
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, tmp_ / "out/take_(new).mp4\n" + tmp_ / "out/take_(new_1).mp4\n");
  for (const char* name : {"out/take_(new).mp4", "out/take_(new_1).mp4"}) {
    SCOPED_TRACE(name);
    EXPECT_NEAR(Seconds(FFprobe(tmp_ / name)), kSourceSeconds, 0.2);
  }
}

TEST_F(ConvertCommandTest, AutomaticFilesAtOnceConvertsEveryFile) {
  MakeClip(tmp_ / "a.mp4");
  MakeClip(tmp_ / "b.mp4", "320x240");
  MakeClip(tmp_ / "c.mp4");
  const TResult r = Run("--profile 1 --parallel auto --out out a.mp4 b.mp4 c.mp4");
  EXPECT_EQ(r.Status, 0) << r.Err;
  // Listed in the order given, whichever ended first.
  EXPECT_EQ(r.Out, tmp_ / "out/a_(new).mp4\n" + tmp_ / "out/b_(new).mp4\n" + tmp_ / "out/c_(new).mp4\n");
  for (const char* name : {"out/a_(new).mp4", "out/b_(new).mp4", "out/c_(new).mp4"})
    EXPECT_NEAR(Seconds(FFprobe(tmp_ / name)), kSourceSeconds, 0.2) << name;
}

TEST_F(ConvertCommandTest, OutputFolderComesFromTheSettingsWithoutOut) {
  MakeClip(tmp_ / "clip.mp4");
  TSettingsFile settings(tmp_ / (std::string("bin/") + kSettingsFileBaseName));
  ASSERT_TRUE(settings.SetOutPutDir(tmp_ / "stored"));
  const TResult r = Run("--profile 1 clip.mp4");
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, tmp_ / "stored/clip_(new).mp4\n");
  EXPECT_TRUE(fs::is_regular_file(tmp_ / "stored/clip_(new).mp4"));
}

}  // namespace

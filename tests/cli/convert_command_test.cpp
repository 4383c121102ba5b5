// Converting with output profiles: rows through QueueRowJob and the task
// component, and tavo-cli convert as a user runs it.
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

#include "context/global_object.h"
#include "cli/profile_run.h"
#include "profiles/settings_file.h"
#include "support/ffprobe.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace tavo;

namespace {

constexpr double kSourceSeconds = 1.0;

using namespace tavo::test;

// Adds nothing to TProfileRunTest; the tests below use its tmp_, component_, settings_ and given_,
// and its Queue and Run helpers.
class QueueRowJobTest : public TProfileRunTest {};

// The cases show that trim values are in microseconds and that a zero length means "to the end":
// 500000 gives 0.5 s, 300000+400000 gives 0.4 s, and 400000+0 gives the 0.6 s left of the
// one-second clip.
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
    // Every row is queued before Run, so all of them convert in one pass. The loop below relies on
    // the task numbers following queue order from 0, so case i is task i.
    ASSERT_GE(Queue(clip, 1, &row).Task, 0) << component_.LastErrMsg();
  }
  // Run returns one entry per ended task, keyed by task number. A task with no entry did not end.
  const std::map<int, TTerminateInfo> ends = Run();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("trim " + std::to_string(cases[i].TrimStart) + "+" + std::to_string(cases[i].TrimLength));
    ASSERT_TRUE(ends.count(int(i)) && ends.at(int(i)).Finished) << ends.at(int(i)).ExceptionMsg;
    const std::string out = component_.Tasks().Item(int(i)).OutputOptions(0)->FileName;
    // The tolerance of 0.15 s allows for frame and audio-packet rounding at the cut.
    EXPECT_NEAR(Seconds(FFprobe(out)), cases[i].Seconds, 0.15) << out;
  }
}

TEST_F(QueueRowJobTest, ALetterboxedCropConvertsThePartOfThePictureItKeeps) {
  // 10 pixels off the top and the left of a 480x270 clip, letterboxed into
  // the PSP's 320x240: 470x260 shown 320x176 between bars of 32.
  const std::string source = Fixture("src_aac_cut.mp4");
  // Only the top and left are cropped. This makes the ffmpeg reference below crop=470:260:10:10:
  // 480-10 by 270-10, starting at x=10, y=10.
  TlvFilesRecord row;
  row.FrameCropTop = row.FrameCropLeft = 10;
  const TQueuedRow r = Queue(source, 400, &row);
  ASSERT_GE(r.Task, 0) << r.Error;
  // Queue writes the profile's zoom mode back into the row. The pad geometry in the reference
  // assumes letterboxing.
  ASSERT_EQ(row.ZoomMode, "lbox");
  const std::map<int, TTerminateInfo> ends = Run();
  ASSERT_TRUE(ends.count(0) && ends.at(0).Finished && !ends.at(0).Exception) << ends.at(0).ExceptionMsg;
  const auto probe = FFprobe(r.OutputFile);
  EXPECT_EQ(Field(probe, 0, "width") + "x" + Field(probe, 0, "height"), "320x240");
  // A 1:1 sample aspect means the bars are real pixels in the 320x240 frame, not a display
  // stretch.
  EXPECT_EQ(Field(probe, 0, "sample_aspect_ratio"), "1:1");
  // The first picture against the ffmpeg CLI's crop of the source's first
  // (its positional order is w:h:x:y).
  const auto firstPicture = [](const std::string& file, const std::string& filter) {
    // Gray raw output is one byte per pixel, so one frame is exactly width*height bytes. The two
    // size checks depend on this.
    return RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(file) + (filter.empty() ? "" : " -vf " + filter) +
                      " -frames:v 1 -f rawvideo -pix_fmt gray -");
  };
  const std::string ours = firstPicture(r.OutputFile, ""),
                    reference = firstPicture(source, "crop=470:260:10:10,scale=320:176,pad=320:240:0:32");
  ASSERT_EQ(ours.size(), 320u * 240u);
  ASSERT_EQ(reference.size(), ours.size());
  // The sum is a mean absolute difference per pixel. It is divided by 76800 (320*240) in the check
  // below.
  double difference = 0;
  for (size_t i = 0; i < ours.size(); ++i)
    difference += std::abs(int(static_cast<unsigned char>(ours[i])) - int(static_cast<unsigned char>(reference[i])));
  // About 5 for the same picture through the encoder; a wrong corner is near 100.
  EXPECT_LT(difference / ours.size(), 12.0);
}

TEST_F(QueueRowJobTest, DvPadsSoundThatEndsBeforeThePicture) {
  // Without padding the DV muxer stops at the sound's end ("Insufficient
  // audio data") and the row fails.
  const std::string source = Fixture("src_short_sound.mp4");
  // Each case pairs a profile with the frame size its DV output must have.
  const struct {
    int Profile;
    const char* Size;
  } cases[] = {{2308, "720x480"}, {2309, "720x576"}};
  std::vector<std::string> outputs;
  for (const auto& c : cases) {
    // No row is passed, so the source converts with a fresh row's settings.
    const TQueuedRow r = Queue(source, c.Profile);
    ASSERT_GE(r.Task, 0) << c.Profile << ": " << r.Error;
    outputs.push_back(r.OutputFile);
  }
  const std::map<int, TTerminateInfo> ends = Run();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Profile);
    ASSERT_TRUE(ends.count(int(i)));
    EXPECT_TRUE(ends.at(int(i)).Finished && !ends.at(int(i)).Exception) << ends.at(int(i)).ExceptionMsg;
    const auto probe = FFprobe(outputs[i]);
    // A negative index means the probe found no stream of that kind; the next two asserts stop the
    // case there.
    const int video = StreamOf(probe, "video"), audio = StreamOf(probe, "audio");
    ASSERT_GE(video, 0);
    ASSERT_GE(audio, 0);
    EXPECT_EQ(Field(probe, video, "width") + "x" + Field(probe, video, "height"), cases[i].Size);
    // Sound in the DV output is 16-bit PCM whatever the source carried.
    EXPECT_EQ(Field(probe, audio, "codec_name"), "pcm_s16le");
    // The picture's 1.5 s must come through. Output that stopped at the sound's end would be
    // shorter.
    EXPECT_NEAR(Seconds(probe), 1.5, 0.1) << "the whole picture";
  }
}

TEST_F(QueueRowJobTest, SourcesSharingABaseNameGetDifferentOutputs) {
  fs::create_directories(tmp_ / "a");
  fs::create_directories(tmp_ / "b");
  MakeClip(tmp_ / "a/clip.mp4");
  MakeClip(tmp_ / "b/clip.mp4");
  // Both rows are queued before either runs. The second name can only differ because queueing
  // reserves the first name.
  const TQueuedRow first = Queue(tmp_ / "a/clip.mp4", 1), second = Queue(tmp_ / "b/clip.mp4", 1);
  ASSERT_GE(first.Task, 0);
  ASSERT_GE(second.Task, 0);
  // Outputs go to tmp_/out, and the "_(new)" suffix gains "_1" on a clash.
  EXPECT_EQ(first.OutputFile, tmp_ / "out/clip_(new).mp4");
  EXPECT_EQ(second.OutputFile, tmp_ / "out/clip_(new_1).mp4");
}

TEST_F(QueueRowJobTest, ASourceThatCannotBeOpenedQueuesNothing) {
  const std::string text = tmp_ / "notes.mp4";
  WriteBytes(text, "This is a text file, not a movie.\n");
  fs::create_directories(tmp_ / "folder.mp4");
  // Three sources that fail in different ways: a missing path, a file with no media in it, and a
  // directory whose name looks like a clip. Each is matched by a piece of its error text.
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
    // This is checked after every case, so no failed row may leave a task behind.
    EXPECT_EQ(component_.TaskCount(), 0);
  }
  EXPECT_TRUE(given_.empty()) << "a skipped row takes no output name";
}

TEST_F(QueueRowJobTest, ZoomModeComesFromTheProfileAndDecorationsTurnTheHookOn) {
  const std::string clip = tmp_ / "clip.mp4";
  MakeClip(clip, "320x240");
  // Profile 2's stored zoom becomes "full", so the second case shows the row's "pan" being
  // replaced by the profile's value.
  ASSERT_TRUE(settings_->WriteFormatInfo(2, kKeyParaZoom, "full"));
  // ZoomAfter is the zoom the row must hold after queueing. Profile 1 gives "lbox" and profile 2
  // gives the stored "full". Hook is whether the output's CustomHook is set: each picture edit or
  // mark turns it on, even a logo path that does not exist. MarkImageAlpha alone leaves it off.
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
    // Tasks are numbered from 0 in queue order across the loop. One failed queue would shift every
    // later expected number.
    ASSERT_EQ(r.Task, index++) << r.Error;
    EXPECT_EQ(row.ZoomMode, c.ZoomAfter);
    const TOutputOptions* out = component_.Tasks().Item(r.Task).OutputOptions(0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->CustomHook, c.Hook);
    EXPECT_EQ(out->FileName, r.OutputFile);
    const TInputOptions* in = component_.Tasks().Item(r.Task).InputOptions(0);
    ASSERT_NE(in, nullptr);
    // The input is the clip itself with StartTime 0, as a fresh row has no trim.
    EXPECT_EQ(in->FileName, clip);
    EXPECT_EQ(in->StartTime, 0);
  }
  // After queueing, the component's probe holds no open format context. The last source it looked
  // at is not left open.
  EXPECT_EQ(component_.AVProbe().FormatContext(), nullptr) << "the probe's file is closed again";
}

// ---- tavo-cli convert ------------------------------------------------------------

struct TResult {
  // Stays -1 unless RunCommand fills it in.
  int Status = -1;
  std::string Out, Err;
};

// Runs a copy of tavo-cli in a folder of its own, so that the settings file
// beside it is the test's and not the build's.
class ConvertCommandTest : public ::testing::Test {
 protected:
  // The binary and the shipped format file are copied fresh for each test. Tests that rewrite
  // bin/nuvramp4format.ini or write the settings file beside the binary therefore leave the
  // build's copies and other tests alone.
  void SetUp() override {
    fs::create_directories(tmp_ / "bin");
    fs::copy_file(TAVO_CLI, cli_);
    fs::copy_file(FormatFilePath(), tmp_ / "bin/nuvramp4format.ini");
  }

  // Args are pasted into the shell line unquoted, so quotes inside them, as in 'No Such Profile',
  // are parsed by the shell. Relative names resolve in tmp_. Stdin is empty. Stdout and stderr are
  // captured through files and read back after the run.
  TResult Run(const std::string& args) {
    TResult r;
    const std::string out = tmp_ / "stdout", err = tmp_ / "stderr";
    // HOME: the default output folder of a run that falls back to it.
    RunCommand("cd " + ShellQuote(tmp_.Path()) + " && HOME=" + ShellQuote(tmp_.Path()) + " " + ShellQuote(cli_) +
                   " convert " + args +
                   " </dev/null >" + ShellQuote(out) + " 2>" + ShellQuote(err),
               &r.Status);
    r.Out = ReadBytes(out);
    r.Err = ReadBytes(err);
    return r;
  }

  TTempDir tmp_;
  // This is initialised from tmp_, so it must stay declared after tmp_. Members are built in
  // declaration order.
  std::string cli_ = tmp_ / "bin/tavo-cli";
};

// Each case must exit 2 and show both its own message and the usage line. Bad profile numbers such
// as 57 and -1 are rejected as unknown, the same as 99999 or a word.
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
      {"--profile 1 --watermark nothere.bmp clip.mp4", "cannot use the watermark picture nothere.bmp"},
      {"--profile 1 --watermark clip.mp4 clip.mp4", "cannot use the watermark picture clip.mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args);
    const TResult r = Run(c.Args);
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("usage: tavo-cli convert"), std::string::npos) << r.Err;
  }
  // No case may create the output folder, even though several name a clip that exists.
  EXPECT_FALSE(fs::exists(tmp_ / "out"));
}

// A file that cannot be opened is a failed file, not a usage error. It gives exit 1, while the
// other file still converts. Stdout lists only what was written, one path per line.
TEST_F(ConvertCommandTest, AMissingFileIsNamedWhileTheOtherConverts) {
  MakeClip(tmp_ / "clip.mp4");
  const TResult r = Run("--profile 1 --out out missing.mp4 clip.mp4");
  EXPECT_EQ(r.Status, 1) << r.Err;
  EXPECT_NE(r.Err.find("missing.mp4: No such file or directory"), std::string::npos) << r.Err;
  EXPECT_EQ(r.Out, tmp_ / "out/clip_(new).mp4\n");
  const auto probe = FFprobe(tmp_ / "out/clip_(new).mp4");
  EXPECT_NEAR(Seconds(probe), kSourceSeconds, 0.2);
  // An output folder given with --out is not stored in the settings file beside the binary.
  EXPECT_FALSE(fs::exists(tmp_ / (std::string("bin/") + kSettingsFileBaseName))) << "--out writes no settings";
}

TEST_F(ConvertCommandTest, SourcesWithTheSameBaseNameGetDifferentOutputs) {
  fs::create_directories(tmp_ / "a");
  fs::create_directories(tmp_ / "b");
  MakeClip(tmp_ / "a/take.mp4");
  MakeClip(tmp_ / "b/take.mp4", "320x240");
  // The profile is chosen by name, and two files convert at once. The outputs are still numbered
  // in the order the sources were given.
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
  // With --parallel auto, the command picks how many files run together. Every source must still
  // produce an output.
  const TResult r = Run("--profile 1 --parallel auto --out out a.mp4 b.mp4 c.mp4");
  EXPECT_EQ(r.Status, 0) << r.Err;
  // Listed in the order given, whichever ended first.
  EXPECT_EQ(r.Out, tmp_ / "out/a_(new).mp4\n" + tmp_ / "out/b_(new).mp4\n" + tmp_ / "out/c_(new).mp4\n");
  for (const char* name : {"out/a_(new).mp4", "out/b_(new).mp4", "out/c_(new).mp4"})
    EXPECT_NEAR(Seconds(FFprobe(tmp_ / name)), kSourceSeconds, 0.2) << name;
}

// A watermark picture is blended into the top left of every frame, as the
// watermark window does, and nowhere else.
TEST_F(ConvertCommandTest, AWatermarkIsBlendedIntoEveryFrame) {
  MakeClip(tmp_ / "clip.mp4");
  // Makes a 64x32 all-white BMP to use as the mark.
  RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i color=c=white:s=64x32 -frames:v 1 -pix_fmt bgr24 " +
             ShellQuote(tmp_ / "mark.bmp"));
  // The same clip converted without a mark, into its own folder, is the baseline. Both outputs are
  // named clip_(new).mp4.
  ASSERT_EQ(Run("--profile 1 --out plain clip.mp4").Status, 0);
  const TResult r = Run("--profile 1 --watermark mark.bmp --out marked clip.mp4");
  ASSERT_EQ(r.Status, 0) << r.Err;
  // The first and the last picture of each output as grey bytes, and how far
  // the two outputs are apart in the top left and the bottom right quarter.
  auto grey = [&](const std::string& file, const char* select) {
    // The select string is quoted for the shell. Its escaped comma keeps ffmpeg from splitting the
    // filter at eq(n,0).
    return RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(file) + " -vf " + ShellQuote(select) +
                      " -frames:v 1 -f rawvideo -pix_fmt gray -");
  };
  const auto size = FFprobe(tmp_ / "plain/clip_(new).mp4");
  // The output's size comes from ffprobe's flattened keys for stream 0 of the unmarked output.
  const int width = std::atoi(size.at("streams.stream.0.width").c_str());
  const int height = std::atoi(size.at("streams.stream.0.height").c_str());
  ASSERT_GT(width * height, 0);
  // select=eq(n,0) picks the first frame. reverse plays the clip backwards, so its first frame out
  // is the source's last.
  for (const char* select : {"select=eq(n\\,0)", "reverse"}) {
    SCOPED_TRACE(select);
    const std::string plain = grey(tmp_ / "plain/clip_(new).mp4", select);
    const std::string marked = grey(tmp_ / "marked/clip_(new).mp4", select);
    ASSERT_EQ(plain.size(), size_t(width) * size_t(height));
    ASSERT_EQ(marked.size(), plain.size());
    // Mean absolute difference over the quarter starting at (x0, y0). For a 320x240 output that is
    // 160x120, or 19200 pixels.
    auto apart = [&](int x0, int y0) {
      double sum = 0;
      for (int y = y0; y < y0 + height / 2; ++y)
        for (int x = x0; x < x0 + width / 2; ++x) {
          const size_t at = size_t(y) * size_t(width) + size_t(x);
          sum += std::abs(int(uint8_t(marked[at])) - int(uint8_t(plain[at])));
        }
      return sum / (width / 2) / (height / 2);
    };
    // The mark must change the top-left quarter by more than 5 on average. The bottom-right
    // quarter must stay within 2, which allows for encoder noise.
    EXPECT_GT(apart(0, 0), 5) << "no mark in the top left";
    EXPECT_LT(apart(width / 2, height / 2), 2) << "the rest of the picture changed";
  }
}

TEST_F(ConvertCommandTest, OutputFolderComesFromTheSettingsWithoutOut) {
  MakeClip(tmp_ / "clip.mp4");
  // The settings file beside the copied binary sets the stored output folder. This run passes no
  // --out, so that folder is used instead of the HOME fallback.
  TSettingsFile settings(tmp_ / (std::string("bin/") + kSettingsFileBaseName));
  ASSERT_TRUE(settings.SetOutPutDir(tmp_ / "stored"));
  const TResult r = Run("--profile 1 clip.mp4");
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, tmp_ / "stored/clip_(new).mp4\n");
  EXPECT_TRUE(fs::is_regular_file(tmp_ / "stored/clip_(new).mp4"));
}

TEST_F(ConvertCommandTest, AnOutputFolderThatCannotBeMadeFailsTheCommand) {
  MakeClip(tmp_ / "clip.mp4");
  // A regular file named "file" makes "file/sub" impossible to create as a folder.
  WriteBytes(tmp_ / "file", "not a folder");
  const TResult r = Run("--profile 1 --out file/sub clip.mp4");
  // Exit 2, the same as a usage error, and nothing is converted.
  EXPECT_EQ(r.Status, 2) << r.Err;
  EXPECT_NE(r.Err.find("cannot create the output folder file/sub"), std::string::npos) << r.Err;
  EXPECT_EQ(r.Out, "") << "nothing converted elsewhere";
  // The run's HOME is tmp_, so a fallback folder would have appeared here. It must not.
  EXPECT_FALSE(fs::exists(tmp_ / "videoconverter"));
}

TEST_F(ConvertCommandTest, AFormatFileWithoutTheProfileRefusesItByName) {
  MakeClip(tmp_ / "clip.mp4");
  const std::string shipped = ReadBytes(FormatFilePath());
  // The shipped file's own text is the base. The "cut" case keeps everything before profile 400's
  // VideoEncoder= key, so the section is present but lacks that key.
  const size_t psp = shipped.find("[formatInfo400]");
  ASSERT_NE(psp, std::string::npos);
  const struct {
    const char* Name;
    std::string Content;
    const char* Reason;
  } cases[] = {
      {"empty", "", "has no section [formatInfo400]"},
      {"cut inside the section", shipped.substr(0, shipped.find("VideoEncoder=", psp)),
       "lacks \"VideoEncoder\" in section [formatInfo400]"},
      {"garbage", std::string("\x7f" "ELF\x01\x02\0\0[formatInfo", 16) + "\xff\xfe\n=\n",
       "has no section [formatInfo400]"},
  };
  // This is the copy SetUp placed beside the binary. Each case overwrites it before its run.
  const std::string formatFile = tmp_ / "bin/nuvramp4format.ini";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteBytes(formatFile, c.Content);
    const TResult r = Run("--profile 400 --out out clip.mp4");
    // A refused profile counts as a failed file (exit 1), not a usage error. The message names the
    // profile, the format file and the reason.
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("profile 400 (PSP MPEG-4 Excellent Quality (*.mp4)) cannot be used: the format file " +
                         formatFile + " " + c.Reason),
              std::string::npos)
        << r.Err;
    // is_empty would throw if the folder were missing, so the folder is made but nothing is
    // written into it.
    EXPECT_TRUE(fs::is_empty(tmp_ / "out")) << "a refused file leaves nothing";
  }
}

// A profile whose encoder the loaded libraries lack is refused with the
// reason before anything is written; the refusal counts as a failed file.
TEST_F(ConvertCommandTest, AProfileWhoseEncoderIsMissingIsRefusedWithTheReason) {
  MakeClip(tmp_ / "clip.mp4");
  TSettingsFile settings(tmp_ / (std::string("bin/") + kSettingsFileBaseName));
  // A setting stored for profile 2500 names an audio encoder. The test expects the loaded
  // libraries to lack it.
  ASSERT_TRUE(settings.Ini().WriteString("formatInfo2500", "paraAudioEncoder", "libfdk_aac"));
  const TResult r = Run("--profile 2500 --out out clip.mp4");
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("clip.mp4: profile 2500 (HEVC H.265 Video 1080p (*.mp4)) cannot be used: it needs the audio "
                       "encoder libfdk_aac, which the loaded FFmpeg libraries do not have"),
            std::string::npos)
      << r.Err;
  // Stdout stays empty because no output was written.
  EXPECT_EQ(r.Out, "");
  EXPECT_TRUE(fs::is_empty(tmp_ / "out")) << "a refused file leaves nothing";
}

TEST_F(ConvertCommandTest, EveryNameOfTheSourceLeavesItAsItWas) {
  // The source is reached by several names: relative, with "./", through "..", by a symlink, by a
  // hard link, by a link sitting at an output name, and by its absolute path. Each run writes into
  // the source's own folder.
  fs::create_directories(tmp_ / "v/sub");
  const std::string source = tmp_ / "v/clip.mp4";
  MakeClip(source);
  const std::string bytes = ReadBytes(source);
  fs::create_symlink("clip.mp4", tmp_ / "v/link.mp4");
  fs::create_hard_link(source, tmp_ / "v/hard.mp4");
  // Links at the first output names, to the source itself and to nowhere
  // outside the folder, are names taken.
  fs::create_symlink("clip.mp4", tmp_ / "v/clip_(new).mp4");
  fs::create_symlink("../outside.mp4", tmp_ / "v/clip_(new_1).mp4");
  const std::string names[] = {"v/clip.mp4", "./v/clip.mp4", "v/sub/../clip.mp4", "v/link.mp4",
                               "v/hard.mp4", "v/clip_(new).mp4", source};
  std::set<std::string> outputs;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const TResult r = Run("--profile 1 --out v " + ShellQuote(name));
    EXPECT_EQ(r.Status, 0) << r.Err;
    ASSERT_FALSE(r.Out.empty());
    // Stdout holds one path followed by a newline, and the newline is dropped here.
    const std::string output = r.Out.substr(0, r.Out.size() - 1);
    // Each run adds a file to v, so every name must yield a path no earlier run used.
    EXPECT_TRUE(outputs.insert(output).second) << output << " written twice";
    EXPECT_FALSE(fs::is_symlink(output));
    EXPECT_NEAR(Seconds(FFprobe(output)), kSourceSeconds, 0.2);
    EXPECT_TRUE(ReadBytes(source) == bytes) << "the source changed";
  }
  EXPECT_EQ(fs::read_symlink(tmp_ / "v/clip_(new).mp4"), "clip.mp4");
  EXPECT_EQ(fs::read_symlink(tmp_ / "v/clip_(new_1).mp4"), "../outside.mp4");
  EXPECT_FALSE(fs::exists(tmp_ / "outside.mp4")) << "written through the link";
  // A count of 2 (the source and hard.mp4) shows no output replaced or was written through the
  // source's inode.
  EXPECT_EQ(fs::hard_link_count(source), 2u);
  // The libraries' file prefix is no name of a source here: refused.
  const size_t files = std::distance(fs::directory_iterator(tmp_ / "v"), fs::directory_iterator());
  // With the "unicode:utf8:" prefix, the name is taken literally as a path. No such file exists,
  // so the run fails with exit 1.
  for (const std::string& name : {std::string("unicode:utf8:v/clip.mp4"), "unicode:utf8:" + source}) {
    SCOPED_TRACE(name);
    const TResult r = Run("--profile 1 --out v " + ShellQuote(name));
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_NE(r.Err.find(name + ": No such file or directory"), std::string::npos) << r.Err;
    EXPECT_TRUE(ReadBytes(source) == bytes) << "the source changed";
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp_ / "v"), fs::directory_iterator()), ptrdiff_t(files));
}

TEST_F(ConvertCommandTest, TwoRunsIntoOneFolderWriteTwoFiles) {
  fs::create_directories(tmp_ / "a");
  fs::create_directories(tmp_ / "b");
  MakeClip(tmp_ / "a/take.mp4");
  MakeClip(tmp_ / "b/take.mp4", "320x240");
  int status = -1;
  const std::string run = ShellQuote(cli_) + " convert --profile 0 --out out ";
  // Two separate processes write into one folder at once, from sources with the same base name. $!
  // keeps each PID. The exit status ORs both, so it is nonzero if either run failed.
  RunCommand("cd " + ShellQuote(tmp_.Path()) + " && { " + run + "a/take.mp4 >a.out 2>a.err & a=$!; " + run +
                 "b/take.mp4 >b.out 2>b.err & b=$!; wait $a; sa=$?; wait $b; exit $((sa | $?)); }",
             &status);
  EXPECT_EQ(status, 0) << ReadBytes(tmp_ / "a.err") << ReadBytes(tmp_ / "b.err");
  const std::string a = ReadBytes(tmp_ / "a.out"), b = ReadBytes(tmp_ / "b.out");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  for (const std::string& out : {a, b}) {
    SCOPED_TRACE(out);
    const auto probe = FFprobe(out.substr(0, out.size() - 1));
    EXPECT_NEAR(Seconds(probe), kSourceSeconds, 0.2);
    EXPECT_GE(StreamOf(probe, "video"), 0);
    EXPECT_GE(StreamOf(probe, "audio"), 0);
  }
  // Exactly two entries: one output from each run and nothing left over.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp_ / "out"), fs::directory_iterator()), 2);
}

TEST_F(ConvertCommandTest, CtrlCBeforeTheFilesStartLeavesNothingForThem) {
  MakeClip(tmp_ / "clip.mp4");
  std::string files;
  // 40 hard links to one clip give 40 sources without 40 encodes of the source.
  for (int i = 0; i < 40; ++i) {
    fs::create_hard_link(tmp_ / "clip.mp4", tmp_ / ("c" + std::to_string(i) + ".mp4"));
    files += " c" + std::to_string(i) + ".mp4";
  }
  fs::create_directories(tmp_ / "temp");
  fs::create_directories(tmp_ / "out");
  // Ctrl+C as soon as the first output name is taken, while the rest are
  // still being queued.
  int status = -1;
  // A shell's background job ignores SIGINT; a terminal's Ctrl+C does not.
  RunCommand("cd " + ShellQuote(tmp_.Path()) + " && { TMPDIR=" + ShellQuote(tmp_ / "temp") +
                 " env --default-signal=INT " + ShellQuote(cli_) +
                 " convert --profile 1 --out out" + files + " >stdout 2>stderr & pid=$!; " +
                 "for i in $(seq 1 1000); do [ -n \"$(ls out)\" ] && break; sleep 0.01; done; " +
                 "kill -INT $pid; wait $pid; }",
             &status);
  const std::string err = ReadBytes(tmp_ / "stderr");
  // A stop exits 1 and says "stopped" on stderr.
  EXPECT_EQ(status, 1) << err;
  EXPECT_NE(err.find("stopped"), std::string::npos) << err;
  EXPECT_TRUE(fs::is_empty(tmp_ / "temp")) << "the private settings copy is left";
  int left = 0;
  // Whatever the stop left in out must be a finished, non-empty file with a video stream.
  for (const auto& entry : fs::directory_iterator(tmp_ / "out")) {
    SCOPED_TRACE(entry.path().string());
    EXPECT_GT(entry.file_size(), 0u) << "an empty output";
    EXPECT_GE(StreamOf(FFprobe(entry.path().string()), "video"), 0) << "not a finished file";
    ++left;
  }
  // Fewer than 40 outputs shows the stop took effect before every queued file converted.
  EXPECT_LT(left, 40);
}

// A run stopped by a signal, or killed, at several points: nothing under a
// final name fails to decode to its end; a stop leaves no partial file and no
// settings copy; what a kill leaves the next run into the folder clears.
TEST_F(ConvertCommandTest, SignalsAndKillsNeverLeaveABrokenFileUnderAFinalName) {
  std::string files;
  for (const char* name : {"long_a.avi", "long_b.avi"}) {
    fs::create_hard_link(Fixture("queue_long.avi"), tmp_ / name);
    files += std::string(" ") + name;
  }
  MakeClip(tmp_ / "short_a.mp4");
  MakeClip(tmp_ / "short_b.mp4");
  files += " short_a.mp4 short_b.mp4";
  fs::create_directories(tmp_ / "temp");
  // Each Wait is a shell test polled until it holds: an entry in out, a "%" progress mark on
  // stderr, or ": done" for a file. The run is then sent the signal. Three points times four
  // signals gives twelve runs.
  const struct {
    const char* Point;
    std::string Wait;  // shell test that holds once the point is reached
  } points[] = {
      {"queued", "[ -n \"$(ls out)\" ]"},
      {"converting", "grep -q '%' stderr"},
      {"one file done", "grep -q ': done' stderr"},
  };
  for (const auto& p : points) {
    for (const char* signal : {"TERM", "HUP", "INT", "KILL"}) {
      SCOPED_TRACE(std::string(p.Point) + " " + signal);
      // out starts empty for each run, so what is found afterwards belongs to this run alone.
      fs::remove_all(tmp_ / "out");
      fs::create_directories(tmp_ / "out");
      fs::remove(tmp_ / "stderr");  // the last run's would meet the point at once
      int status = -1;
      RunCommand("cd " + ShellQuote(tmp_.Path()) + " && { HOME=" + ShellQuote(tmp_.Path()) + " TMPDIR=" +
                     ShellQuote(tmp_ / "temp") + " env --default-signal=INT " + ShellQuote(cli_) +
                     " convert --profile 1 --parallel 2 --out out" + files + " >stdout 2>stderr & pid=$!; " +
                     "for i in $(seq 1 3000); do " + p.Wait + " && break; sleep 0.01; done; kill -" + signal +
                     " $pid; wait $pid; }",
                 &status);
      const std::string err = ReadBytes(tmp_ / "stderr");
      int partial = 0;
      for (const auto& entry : fs::directory_iterator(tmp_ / "out")) {
        // Files ending in .partial are counted rather than decoded. Every other file must decode
        // to its end with ffmpeg printing no error.
        if (entry.path().extension() == ".partial") {
          ++partial;
          continue;
        }
        EXPECT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(entry.path().string()) +
                             " -f null - 2>&1"),
                  "")
            << entry.path();
      }
      // TERM, HUP and INT must stop the run with a nonzero status and "stopped", and must leave no
      // .partial file and no settings copy. KILL cannot be handled, so its leftovers are checked
      // through the next run.
      if (std::string(signal) != "KILL") {
        EXPECT_NE(status, 0) << err;
        EXPECT_NE(err.find("stopped"), std::string::npos) << err;
        EXPECT_EQ(partial, 0) << err;
        EXPECT_TRUE(fs::is_empty(tmp_ / "temp")) << "the private settings copy is left";
        continue;
      }
      // The next run into the folder clears what the killed one left, its
      // settings copy too.
      RunCommand("cd " + ShellQuote(tmp_.Path()) + " && HOME=" + ShellQuote(tmp_.Path()) + " TMPDIR=" +
                     ShellQuote(tmp_ / "temp") + " " + ShellQuote(cli_) +
                     " convert --profile 1 --out out short_a.mp4 >/dev/null 2>stderr",
                 &status);
      // One short conversion into the same folder must succeed and clear both the killed run's
      // .partial files and its copy under TMPDIR.
      EXPECT_EQ(status, 0) << ReadBytes(tmp_ / "stderr");
      for (const auto& entry : fs::directory_iterator(tmp_ / "out"))
        EXPECT_NE(entry.path().extension(), ".partial") << entry.path();
      EXPECT_TRUE(fs::is_empty(tmp_ / "temp"));
    }
  }
}

}  // namespace

namespace {

// Ctrl+C while a long file converts: the part is deleted by default, kept as
// "name_(new).part.mp4" with --keep-part; never a file under the whole name.
TEST_F(ConvertCommandTest, CtrlCDeletesThePartByDefaultAndKeepsItAsAPartWhenAsked) {
  int status = -1;
  // A 60-second 640x360 source with a tone, long enough to still be converting when Ctrl+C
  // arrives.
  RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=640x360:rate=25 -f lavfi -i sine=frequency=440 "
             "-t 60 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac " + ShellQuote(tmp_ / "long.mp4"),
             &status);
  ASSERT_EQ(status, 0);
  const struct {
    const char* Options;
    bool Kept;
  } cases[] = {{"", false}, {"--keep-part", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Options);
    fs::remove_all(tmp_ / "out");
    fs::create_directories(tmp_ / "out");
    // Stopped once the output has grown past its first bytes.
    RunCommand("cd " + ShellQuote(tmp_.Path()) + " && { env --default-signal=INT " + ShellQuote(cli_) +
                   " convert --profile 1 --out out " + c.Options + " long.mp4 >stdout 2>stderr & pid=$!; " +
                   "for i in $(seq 1 3000); do f=$(ls out); [ -n \"$f\" ] && [ $(stat -c %s out/$f) -gt 200000 ] && "
                   "break; sleep 0.01; done; sleep 0.5; kill -INT $pid; wait $pid; }",
               &status);
    const std::string err = ReadBytes(tmp_ / "stderr");
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(err.find("stopped at "), std::string::npos) << err;
    // Neither option may leave anything under the finished file's name.
    EXPECT_FALSE(fs::exists(tmp_ / "out/long_(new).mp4")) << "a part under the whole file's name";
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(tmp_ / "out")) left.push_back(entry.path().filename().string());
    // By default nothing is left in out, and stderr says the part was deleted.
    if (!c.Kept) {
      EXPECT_TRUE(left.empty()) << left.front();
      EXPECT_NE(err.find("the part converted so far was deleted"), std::string::npos) << err;
      continue;
    }
    // With --keep-part, exactly one file remains, under the ".part" name.
    ASSERT_EQ(left, std::vector<std::string>{"long_(new).part.mp4"});
    EXPECT_NE(err.find("kept as"), std::string::npos) << err;
    // The kept part must be readable media shorter than the source.
    const double seconds = Seconds(FFprobe(tmp_ / "out/long_(new).part.mp4"));
    EXPECT_GT(seconds, 0.0);
    EXPECT_LT(seconds, 60.0);
  }
  // --help says what Ctrl+C does.
  const TResult help = Run("--help");
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Out.find("DELETED by default"), std::string::npos) << help.Out;
  EXPECT_NE(help.Out.find("--keep-part"), std::string::npos) << help.Out;
}

}  // namespace

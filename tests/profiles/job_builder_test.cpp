// From a row, a profile and the probed source to the records of a task.
#include "profiles/job_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "profiles/output_naming.h"
#include "support/fixtures.h"
#include "support/libraries.h"
#include "support/prompt_recorder.h"
#include "support/temp_dir.h"

using namespace tavo;
namespace fs = std::filesystem;

namespace {

TEST(Letterbox, PadsKeepTheSourceProportions) {
  const struct {
    int W0, H0, W, H, PV, PH;
  } cases[] = {{640, 360, 320, 240, 30, 0}, {480, 480, 320, 240, 0, 40}, {320, 240, 640, 480, 0, 0},
               {320, 240, 320, 240, 0, 0},  {1920, 1080, 720, 576, 86, 0}, {0, 0, 320, 240, 0, 0}};
  for (const auto& c : cases) {
    const TPads p = LetterboxPads(c.W0, c.H0, c.W, c.H);
    EXPECT_EQ(p.Vertical, c.PV) << c.W0 << "x" << c.H0 << " in " << c.W << "x" << c.H;
    EXPECT_EQ(p.Horizontal, c.PH) << c.W0 << "x" << c.H0 << " in " << c.W << "x" << c.H;
  }
}

class JobBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_LIBRARIES(); }

  // Profile 7 with the given format-file and settings values.
  void Build(const std::map<std::string, std::string>& format, const std::map<std::string, std::string>& stored,
             const std::string& source = "clip.mp4") {
    {
      std::ofstream f(tmp_ / "format.ini");
      f << "[formatInfo7]\n";
      for (const auto& [k, v] : format) f << k << "=" << v << "\n";
    }
    {
      std::ofstream s(tmp_ / "settings.ini");
      s << "[formatInfo7]\n";
      for (const auto& [k, v] : stored) s << k << "=" << v << "\n";
    }
    ASSERT_TRUE(probe_.LoadFile(Fixture(source))) << probe_.LastErrMsg();
    out_ = TOutputOptions{};
    in_ = TInputOptions{};
    out_.FileName = tmp_ / "out.avi";
    BuildJobOptions(row_, 7, out_, probe_, in_, TIniFile(tmp_ / "settings.ini"), TIniFile(tmp_ / "format.ini"), prompt_);
  }

  TTempDir tmp_;
  TAVProbe probe_;
  TlvFilesRecord row_;
  TOutputOptions out_;
  TInputOptions in_;
  TPromptRecorder prompt_;
};

TEST_F(JobBuilderTest, AudioOnlyProfile) {
  Build({{"Format", "null"}}, {{"paraVideoEncoder", " "}, {"paraAudioBitRate", "96"}, {"paraChannel", "1"}});
  EXPECT_EQ(out_.AudioCodec, "aac") << "the missing encoder falls back to one this build has";
  EXPECT_EQ(out_.AudioBitrate, 96000);
  EXPECT_EQ(out_.AudioChannels, 1);
  EXPECT_EQ(out_.AudioSampleRate, 44100);
  EXPECT_EQ(out_.AudioVolume, -1) << "an untouched profile keeps the volume";
  EXPECT_EQ(in_.ExtOptions, "vn=1");
  EXPECT_TRUE(out_.DisableVideo);
  EXPECT_TRUE(out_.DisableSubtitle);
  EXPECT_TRUE(out_.VideoCodec.empty());
}

TEST_F(JobBuilderTest, BitRateRules) {
  const struct {
    const char* VideoRate;
    const char* AudioRate;
    int Video;
    int Audio;
  } cases[] = {{"800", "128", 800000, 128000}, {"0", "as source", -1, -1}, {"abc", "abc", 138000, -1},
               {"as source", "0", 138000, -1}, {"1200", "64.5", 1200000, 64500}};
  for (const auto& c : cases) {
    Build({}, {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "320x240"}, {"paraVideoBitRate", c.VideoRate},
               {"paraAudioBitRate", c.AudioRate}, {"paraAudioEncoder", "libmp3lame"}});
    // The fixture's video runs at about 138 kb/s.
    if (c.Video == 138000)
      EXPECT_NEAR(out_.VideoBitrate, 138000, 10000) << c.VideoRate;
    else
      EXPECT_EQ(out_.VideoBitrate, c.Video) << c.VideoRate;
    EXPECT_EQ(out_.AudioBitrate, c.Audio) << c.AudioRate;
  }
}

TEST_F(JobBuilderTest, ZoomModes) {
  const struct {
    const char* Zoom;
    const char* Size;
    int CropL, CropT;
    const char* Expect;  // FrameSize | AspectRatio | VideoFilters | crops
  } cases[] = {
      {"full", "160x120", 0, 0, "160x120|160:120||0,0,0,0"},
      {"lbox", "320x180", 0, 0, "240x180|240:180|pad=320:180:40:0|0,0,0,0"},
      {"lbox", "640x480", 8, 8, "|640:480|crop=8:8:304:224,scale=640:480,pad=640:480:0:0|0,0,0,0"},
      {"center", "320x180", 0, 0, "240x180|240:180|pad=320:180:40:0|0,0,0,0"},
      {"pan", "320x240", 0, 0, "320x240|320:240||0,0,0,0"},
      {"other", "320x240", 0, 0, "|||0,0,0,0"},
  };
  for (const auto& c : cases) {
    row_.ZoomMode = c.Zoom;
    row_.FrameCropLeft = row_.FrameCropRight = c.CropL;
    row_.FrameCropTop = row_.FrameCropBottom = c.CropT;
    Build({}, {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", c.Size}});
    const std::string got = out_.FrameSize + "|" + out_.AspectRatio + "|" + out_.VideoFilters + "|" +
                            std::to_string(out_.CropTop) + "," + std::to_string(out_.CropBottom) + "," +
                            std::to_string(out_.CropLeft) + "," + std::to_string(out_.CropRight);
    EXPECT_EQ(got, c.Expect) << c.Zoom << " " << c.Size;
  }
}

TEST_F(JobBuilderTest, PanAndScanKeepsTheMiddleFourByThree) {
  // 352x288 is taller than 4:3: the same even amount goes off top and bottom.
  row_.ZoomMode = "pan";
  Build({}, {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "320x240"}}, "anamorphic.mp4");
  EXPECT_EQ(out_.CropTop, 12);
  EXPECT_EQ(out_.CropBottom, 12);
  EXPECT_EQ(out_.CropLeft, 0);
  EXPECT_EQ((352 - out_.CropLeft - out_.CropRight) * 3, (288 - out_.CropTop - out_.CropBottom) * 4);
}

TEST_F(JobBuilderTest, SizesTargetsAndPresets) {
  row_.ZoomMode = "other";
  Build({{"Format", "PAL-DVD"}}, {{"paraVideoEncoder", "mpeg2video"}, {"paraVideoSize", "720x576"}});
  EXPECT_EQ(out_.Target, 3);
  EXPECT_EQ(out_.TargetNorm, 1);
  EXPECT_EQ(out_.AspectRatio, "16:9");
  EXPECT_EQ(out_.VideoCodec, "mpeg2video");

  row_.ZoomMode = "full";
  Build({}, {{"paraVideoEncoder", "h263"}, {"paraVideoSize", "400x300"}});
  EXPECT_EQ(out_.FrameSize, "704x576");
  Build({}, {{"paraVideoEncoder", "h263"}, {"paraVideoSize", "176x144"}});
  EXPECT_EQ(out_.FrameSize, "176x144");

  Build({{"Format", "psp"}}, {{"paraVideoEncoder", "libx264"}, {"paraVideoSize", "320x240"}});
  EXPECT_EQ(out_.VideoPreset, "libx264-psp");
  EXPECT_EQ(out_.FileFormat, "psp");
  Build({{"Format", "mp4"}}, {{"paraVideoEncoder", "libx264"}, {"paraVideoSize", "320x240"}});
  EXPECT_EQ(out_.VideoPreset, "libx264-mp4");
  Build({{"Format", "mp4"}, {"paraMaxBitrate", "8000"}}, {{"paraVideoEncoder", "libx264"}, {"paraVideoSize", "320x240"},
                                                         {"paraBufferSize", "6000"}});
  EXPECT_EQ(out_.MaxRate, 8000000) << "the profile's peak rate, not the preset's";
  EXPECT_EQ(out_.BufSize, 6000000);
  Build({}, {{"paraVideoEncoder", "flv"}, {"paraVideoSize", "320x240"}});
  EXPECT_TRUE(out_.VideoCodec.empty()) << "the container's own encoder";
}

TEST_F(JobBuilderTest, BadSizeAsksTheUser) {
  row_.ZoomMode = "full";
  Build({}, {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "x240"}});
  ASSERT_EQ(prompt_.Shown.size(), 1u);
  EXPECT_EQ(prompt_.Shown[0], "Warning? Error output Video Size.Use the default size 320x240?");
  EXPECT_EQ(out_.FrameSize, "320x240");
  TPromptRecorder no(false);
  prompt_ = no;
  Build({}, {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "null"}});
  EXPECT_EQ(out_.FrameSize, "320x240") << "no: the source's size";
}

TEST_F(JobBuilderTest, VolumeAndAudioOfAVideoJob) {
  Build({}, {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "320x240"}, {"paraVolume", "512"}});
  EXPECT_EQ(out_.AudioVolume, 512);
  EXPECT_TRUE(out_.DisableAudio) << "no audio encoder: no audio";
  Build({}, {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "320x240"}, {"paraAudioEncoder", "libamr_nb"}});
  EXPECT_EQ(out_.AudioCodec, "aac");
  EXPECT_THROW(Build({}, {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "320x240"}, {"paraVolume", "loud"}}),
               std::invalid_argument);
}

TEST(OutputNaming, NewNamesNeverReplaceFiles) {
  TTempDir tmp;
  TSettingsFile settings(tmp / "settings.ini");
  settings.SetOutPutDir(tmp / "out");
  TPromptRecorder prompt;
  fs::create_directories(tmp / "out");
  std::ofstream(tmp / "out/name_(new).mp4") << "x";
  std::ofstream(tmp / "out/name_(new_1).mp4") << "x";
  EXPECT_EQ(MakeOutputFileName("/videos/name.avi", ".mp4", settings, prompt), tmp / "out/name_(new_2).mp4");
  // Within one run, names already given out are taken too.
  std::set<std::string> given;
  EXPECT_EQ(MakeOutputFileName("/a/clip.avi", ".mp4", settings, prompt, &given), tmp / "out/clip_(new).mp4");
  EXPECT_EQ(MakeOutputFileName("/b/clip.mp4", ".mp4", settings, prompt, &given), tmp / "out/clip_(new_1).mp4");
  EXPECT_TRUE(prompt.Shown.empty());
}

TEST(OutputNaming, UncreatableFolderFallsBackWithAWarning) {
  TTempDir tmp;
  std::ofstream(tmp / "file") << "x";
  TSettingsFile settings(tmp / "settings.ini", [&](const std::string& name) -> std::optional<std::string> {
    if (name == "HOME") return tmp.Path();
    return std::nullopt;
  });
  settings.SetOutPutDir(tmp / "file/sub");
  TPromptRecorder prompt;
  const std::string name = MakeOutputFileName("/x/a.avi", ".avi", settings, prompt);
  ASSERT_EQ(prompt.Shown.size(), 1u);
  EXPECT_EQ(prompt.Shown[0], "Warning: Cannot create output directory:" + (tmp / "file/sub") +
                                 ".It will create default directory " + (tmp / "videoconverter") + "!");
  EXPECT_EQ(name, tmp / "videoconverter/a_(new).avi");
  EXPECT_EQ(settings.OutPutDir(), tmp / "videoconverter");
}

}  // namespace

// From a row, a profile and the probed source to the records of a task.
#include "profiles/job_builder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "media/logger.h"
#include "profiles/output_naming.h"
#include "support/fixtures.h"
#include "support/libraries.h"
#include "support/prompt_recorder.h"
#include "support/temp_dir.h"

using namespace tavo;
namespace fs = std::filesystem;

namespace {

// Bars that fit the source's shape into the target size. For example, 640x360 in 320x240 scales to
// 320x180 and leaves 60 rows, so 30 go above and 30 below. 480x480 scales to 240x240 and leaves 80
// columns, so 40 go to each side. 1920x1080 in 720x576 is about 405 rows high, leaving 86 a side.
// Same-shape targets, larger ones included, and a 0x0 source get no bars.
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

// The fixture needs the media libraries. Build writes section formatInfo7 into both files, probes
// the chosen fixture and resets out_ and in_, so each call starts clean. row_ and prompt_ keep
// what the test set across calls.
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
  // A blank video encoder makes the profile audio-only. The missing audio encoder falls back to
  // aac, 96 kb/s becomes 96000, and the input options gain "vn=1" so no video is decoded.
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

// Rates are given in kb/s and multiplied by 1000, so "64.5" gives 64500. For video, "0" means no
// rate (-1), while text or "as source" takes the source's rate. For audio, "0", "as source" and
// text all give -1.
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

// Worked rows: lbox of the 320x240 clip into 320x180 keeps 4:3 at 240x180, leaving 80 columns, so
// the pad x offset is 40. With 8 cropped on every side the 304x224 picture scaled to 640 wide is
// 472 high, leaving 8 rows, so 4 go on top. With 20 cropped left and right, 280x240 scaled to 480
// high is 560 wide, so 40 go to each side. Anamorphic 16:9 in a 720x480 DV frame shown 4:3 is 360
// rows high, so 60 go above and below, and in 720x576 it is 432 high with 72 above and below.
TEST_F(JobBuilderTest, ZoomModesKeepTheShapeThePictureIsShownWith) {
  // clip.mp4 is 320x240 with square pixels; anamorphic.mp4 stores 352x288
  // and is shown 16:9 (512x288). DV shows 720x480 as 4:3 (8:9 pixels) and
  // 720x576 as 4:3 (16:15 pixels).
  const struct {
    const char* Zoom;
    const char* Source;
    const char* Encoder;
    const char* Size;
    int CropL, CropT;
    const char* Expect;  // FrameSize | AspectRatio | VideoFilters | crops top,bottom,left,right
  } cases[] = {
      {"full", "clip.mp4", "mpeg4", "160x120", 0, 0, "160x120|160:120||0,0,0,0"},
      {"lbox", "clip.mp4", "mpeg4", "320x180", 0, 0, "240x180|240:180|pad=320:180:40:0|0,0,0,0"},
      // The crop's shape decides the bars; without a frame size the aspect is
      // that of the source-sized frame, which leaves the pixels square.
      {"lbox", "clip.mp4", "mpeg4", "640x480", 8, 8,
       "|320:240|crop=w=304:h=224:x=8:y=8,scale=640:472,pad=640:480:0:4|0,0,0,0"},
      {"lbox", "clip.mp4", "mpeg4", "640x480", 20, 0,
       "|320:240|crop=w=280:h=240:x=20:y=0,scale=560:480,pad=640:480:40:0|0,0,0,0"},
      {"center", "clip.mp4", "mpeg4", "320x180", 0, 0, "240x180|240:180|pad=320:180:40:0|0,0,0,0"},
      {"pan", "clip.mp4", "mpeg4", "320x240", 0, 0, "320x240|320:240||0,0,0,0"},
      {"pan", "clip.mp4", "mpeg4", "320x180", 0, 0, "320x180|320:180||30,30,0,0"},
      {"other", "clip.mp4", "mpeg4", "320x240", 0, 0, "|||0,0,0,0"},
      {"lbox", "anamorphic.mp4", "mpeg4", "320x240", 0, 0, "320x180|320:180|pad=320:240:0:30|0,0,0,0"},
      {"pan", "anamorphic.mp4", "mpeg4", "320x240", 0, 0, "320x240|320:240||0,0,44,44"},
      {"lbox", "clip.mp4", "dvvideo", "720x480", 0, 0, "720x480|4:3|pad=720:480:0:0|0,0,0,0"},
      {"lbox", "anamorphic.mp4", "dvvideo", "720x480", 0, 0, "720x360|16:9|pad=720:480:0:60|0,0,0,0"},
      {"lbox", "anamorphic.mp4", "dvvideo", "720x576", 0, 0, "720x432|16:9|pad=720:576:0:72|0,0,0,0"},
      {"full", "anamorphic.mp4", "dvvideo", "720x576", 0, 0, "720x576|4:3||0,0,0,0"},
      {"pan", "anamorphic.mp4", "dvvideo", "720x480", 0, 0, "720x480|4:3||0,0,44,44"},
  };
  for (const auto& c : cases) {
    // row_ persists between Builds, so every case sets its zoom and all four crops.
    row_.ZoomMode = c.Zoom;
    row_.FrameCropLeft = row_.FrameCropRight = c.CropL;
    row_.FrameCropTop = row_.FrameCropBottom = c.CropT;
    Build({}, {{"paraVideoEncoder", c.Encoder}, {"paraVideoSize", c.Size}}, c.Source);
    const std::string got = out_.FrameSize + "|" + out_.AspectRatio + "|" + out_.VideoFilters + "|" +
                            std::to_string(out_.CropTop) + "," + std::to_string(out_.CropBottom) + "," +
                            std::to_string(out_.CropLeft) + "," + std::to_string(out_.CropRight);
    EXPECT_EQ(got, c.Expect) << c.Zoom << " " << c.Source << " " << c.Encoder << " " << c.Size << " crop " << c.CropL
                             << "," << c.CropT;
  }
}

TEST_F(JobBuilderTest, PanAndScanKeepsTheMiddleOfTheShownPicture) {
  // 352x288 shown 16:9 is wider than 4:3: the same even amount goes off
  // left and right, and what is left is shown 4:3.
  row_.ZoomMode = "pan";
  Build({}, {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "320x240"}}, "anamorphic.mp4");
  EXPECT_EQ(out_.CropTop, 0);
  EXPECT_EQ(out_.CropBottom, 0);
  EXPECT_EQ(out_.CropLeft, out_.CropRight);
  EXPECT_EQ(out_.CropLeft % 2, 0);
  // (352 - 88) * 512 / 352 = 384 shown columns, and 384 * 3 = 288 * 4 = 1152, so 44 stored columns
  // go off each side and what remains is shown exactly 4:3.
  EXPECT_EQ((352 - out_.CropLeft - out_.CropRight) * 512 / 352 * 3, 288 * 4);
}

TEST_F(JobBuilderTest, SizesTargetsAndPresets) {
  row_.ZoomMode = "other";
  // A PAL-DVD profile sets target 3 with norm 1, and the stored 16:9 aspect comes with it.
  Build({{"Format", "PAL-DVD"}}, {{"paraVideoEncoder", "mpeg2video"}, {"paraVideoSize", "720x576"}});
  EXPECT_EQ(out_.Target, 3);
  EXPECT_EQ(out_.TargetNorm, 1);
  EXPECT_EQ(out_.AspectRatio, "16:9");
  EXPECT_EQ(out_.VideoCodec, "mpeg2video");

  row_.ZoomMode = "full";
  // 400x300 is a size h263 does not take and becomes 704x576, while 176x144 is kept as given.
  Build({}, {{"paraVideoEncoder", "h263"}, {"paraVideoSize", "400x300"}});
  EXPECT_EQ(out_.FrameSize, "704x576");
  Build({}, {{"paraVideoEncoder", "h263"}, {"paraVideoSize", "176x144"}});
  EXPECT_EQ(out_.FrameSize, "176x144");

  // A format with a libx264 preset names it "libx264-<format>", and psp also fixes the container
  // to psp.
  Build({{"Format", "psp"}}, {{"paraVideoEncoder", "libx264"}, {"paraVideoSize", "320x240"}});
  EXPECT_EQ(out_.VideoPreset, "libx264-psp");
  EXPECT_EQ(out_.FileFormat, "psp");
  Build({{"Format", "mp4"}}, {{"paraVideoEncoder", "libx264"}, {"paraVideoSize", "320x240"}});
  EXPECT_EQ(out_.VideoPreset, "libx264-mp4");
  // The peak rate from the format file and the buffer size from the settings are both in kb/s and
  // are multiplied by 1000.
  Build({{"Format", "mp4"}, {"paraMaxBitrate", "8000"}}, {{"paraVideoEncoder", "libx264"}, {"paraVideoSize", "320x240"},
                                                         {"paraBufferSize", "6000"}});
  EXPECT_EQ(out_.MaxRate, 8000000) << "the profile's peak rate, not the preset's";
  EXPECT_EQ(out_.BufSize, 6000000);
  Build({}, {{"paraVideoEncoder", "flv"}, {"paraVideoSize", "320x240"}});
  EXPECT_TRUE(out_.VideoCodec.empty()) << "the container's own encoder";
}

// Rows of note: a psp job from a silent source adds "silent_audio=1", and a DV job from the clip
// adds "apad=1". A video profile given audio.wav disables video instead of refusing, except DV,
// which needs a picture. An audio-only profile refuses a source without sound. In every built row
// the requested libfaac becomes aac.
TEST_F(JobBuilderTest, ASourceWithoutPictureOrSoundGetsWhatItsProfileCanMake) {
  // anamorphic.mp4 has no sound, audio.wav no picture.
  const struct {
    const char* Format;
    const char* Encoder;  // "" for an audio-only profile
    const char* Source;
    const char* Refusal;  // part of the reason, or "" when the job is built
    const char* Expect;   // ExtOptions | Target | FileFormat | VideoCodec | video disabled
  } cases[] = {
      {"psp", "mpeg4", "anamorphic.mp4", "", "pix_fmt=yuv420p\nsilent_audio=1|0|psp|mpeg4|0"},
      {"psp", "mpeg4", "clip.mp4", "", "pix_fmt=yuv420p|0|psp|mpeg4|0"},
      {"mp4", "mpeg4", "anamorphic.mp4", "", "pix_fmt=yuv420p|0||mpeg4|0"},
      {"mpeg", "mpeg2video", "audio.wav", "", "|0||mpeg2video|1"},
      {"mpeg", "mpeg2video", "clip.mp4", "", "pix_fmt=yuv420p|3||mpeg2video|0"},
      {"pal-dvd", "mpeg2video", "audio.wav", "", "|0||mpeg2video|1"},
      {"psp", "mpeg4", "audio.wav", "", "|0||mpeg4|1"},
      {"dv", "dvvideo", "audio.wav", "has no picture, and DV video needs one", ""},
      {"dv", "dvvideo", "clip.mp4", "", "pix_fmt=yuv420p\napad=1|0||dvvideo|0"},
      {"dv", "dvvideo", "anamorphic.mp4", "", "pix_fmt=yuv420p|0||dvvideo|0"},
      {"mp3", "", "anamorphic.mp4", "has no sound, and the profile converts sound only", ""},
  };
  row_.ZoomMode = "lbox";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Format) + " " + c.Encoder + " " + c.Source);
    const std::map<std::string, std::string> stored = {
        {"paraVideoEncoder", c.Encoder}, {"paraVideoSize", "720x576"}, {"paraAudioEncoder", "libfaac"}};
    if (*c.Refusal) {
      try {
        Build({{"Format", c.Format}}, stored, c.Source);
        ADD_FAILURE() << "built";
      } catch (const TJobRefused& e) {
        EXPECT_STREQ(e.what(), c.Refusal);
      }
      continue;
    }
    Build({{"Format", c.Format}}, stored, c.Source);
    EXPECT_EQ(out_.ExtOptions + "|" + std::to_string(out_.Target) + "|" + out_.FileFormat + "|" + out_.VideoCodec +
                  "|" + std::to_string(out_.DisableVideo),
              c.Expect);
    EXPECT_EQ(out_.AudioCodec, "aac");
  }
}

// The level reaches ExtOptions only for libx264. The settings' paraLevel overrides the format
// file's, and a level of 0 adds nothing.
TEST_F(JobBuilderTest, H264LevelAndFourCCComeFromTheProfile) {
  Build({{"Format", "ipod"}, {"paraLevel", "31"}}, {{"paraVideoEncoder", "libx264"}, {"paraVideoSize", "320x240"}});
  EXPECT_EQ(out_.ExtOptions, "vlevel=31\npix_fmt=yuv420p") << "over the preset's level, for the video encoder only";
  EXPECT_EQ(out_.VideoPreset, "libx264-ipod");
  Build({{"Format", "ipod"}, {"paraLevel", "31"}},
        {{"paraVideoEncoder", "libx264"}, {"paraVideoSize", "320x240"}, {"paraLevel", "41"}});
  EXPECT_EQ(out_.ExtOptions, "vlevel=41\npix_fmt=yuv420p") << "the settings' copy wins";
  Build({{"Format", "ipod"}, {"paraLevel", "0"}}, {{"paraVideoEncoder", "libx264"}, {"paraVideoSize", "320x240"}});
  EXPECT_EQ(out_.ExtOptions, "pix_fmt=yuv420p");
  Build({{"Format", "mp4"}, {"paraLevel", "31"}}, {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "320x240"}});
  EXPECT_EQ(out_.ExtOptions, "pix_fmt=yuv420p") << "not H.264";

  const struct {
    const char* Encoder;
    const char* Tag;
  } tags[] = {{"mpeg4", "DIVX"}, {"libxvid", "DIVX"}, {"msmpeg4", ""}, {"wmv2", ""}};
  for (const auto& t : tags) {
    Build({{"Format", "avi"}, {"VideoTag", "DIVX"}}, {{"paraVideoEncoder", t.Encoder}, {"paraVideoSize", "320x240"}});
    EXPECT_EQ(out_.VideoTag, t.Tag) << t.Encoder;
  }
}

// The encoders of the newer profiles: their speed, constant quality in place
// of a bit rate (crf; VP9 also without a target rate), HEVC tagged for MP4
// players, the MP4 index first when the profile streams.
TEST_F(JobBuilderTest, NewerEncodersGetSpeedQualityTagAndFastStart) {
  // "Quality N" becomes crf=N with no bitrate (-1), while a plain number is a rate in kb/s with no
  // crf. The format file's rate list with index 1 makes 1000 kb/s the fallback for encoders
  // without constant quality, and only those rows log the warning. Quality 64 is out of range and
  // falls back to the source's rate without a warning.
  const struct {
    const char* Encoder;
    const char* Rate;
    const char* Ext;
    const char* FastStart;
    int Bitrate;  // 0: the source's
    const char* Tag;
    std::vector<std::string> Lines;  // in ExtOptions
    std::vector<std::string> Absent;
  } cases[] = {
      {"libx265", "Quality 26", "mp4", "1", -1, "hvc1", {"preset=veryfast", "crf=26", "movflags=+faststart"}, {"b="}},
      {"libx265", "Quality 20 (high)", "mkv", "0", -1, "", {"crf=20"}, {"movflags"}},
      {"libx265", "3000", "mp4", "0", 3000000, "hvc1", {"preset=veryfast"}, {"crf", "movflags"}},
      {"libsvtav1", "Quality 32 (small)", "mp4", "1", -1, "", {"preset=10", "crf=32", "movflags=+faststart"}, {}},
      {"libvpx-vp9", "Quality 29", "webm", "0", -1, "", {"crf=29", "b=0", "deadline=good"}, {}},
      {"libx264", "Quality 23", "mp4", "1", -1, "", {"crf=23", "movflags=+faststart"}, {"preset="}},
      // No constant quality in these: the profile's default rate instead.
      {"libvpx", "Quality 20 (high)", "webm", "0", 1000000, "", {"deadline=good"}, {"crf"}},
      {"mpeg4", "Quality 20 (high)", "mp4", "1", 1000000, "", {"movflags=+faststart"}, {"crf"}},
      // A quality level out of every encoder's range is no quality choice.
      {"libx265", "Quality 64", "mp4", "0", 0, "hvc1", {}, {"crf"}},
  };
  std::vector<std::string> logged;
  // Collects every log message so each row can check for the "has no constant quality" warning.
  FFLogger().SetOnLog([&](const TFFBaseComponent*, uint32_t, TLogLevel, const std::string& m) { logged.push_back(m); });
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Encoder) + " " + c.Rate + " ." + c.Ext);
    logged.clear();
    Build({{"Format", "mp4"}, {"FileExt", c.Ext}, {"FastStart", c.FastStart}, {"VideoBitRate", "768,1000"},
           {"iVideoBitRate", "1"}},
          {{"paraVideoEncoder", c.Encoder}, {"paraVideoSize", "320x240"}, {"paraVideoBitRate", c.Rate}});
    // Padding ExtOptions with newlines lets each expected line match whole, and lets the absent
    // checks match only at the start of a line.
    const std::string lines = "\n" + out_.ExtOptions + "\n";
    for (const std::string& line : c.Lines) EXPECT_NE(lines.find("\n" + line + "\n"), std::string::npos) << lines;
    for (const std::string& part : c.Absent) EXPECT_EQ(lines.find("\n" + part), std::string::npos) << lines;
    if (c.Bitrate == 0)  // the source's rate, about 138 kb/s
      EXPECT_NEAR(out_.VideoBitrate, 138000, 10000);
    else
      EXPECT_EQ(out_.VideoBitrate, c.Bitrate);
    EXPECT_EQ(out_.VideoTag, c.Tag);
    const bool ignored = c.Bitrate == 1000000;
    EXPECT_EQ(std::any_of(logged.begin(), logged.end(),
                          [](const std::string& m) { return m.find("has no constant quality") != std::string::npos; }),
              ignored);
  }
  // Clears the callback, which holds a reference to the local vector, before that vector goes out
  // of scope.
  FFLogger().SetOnLog(nullptr);
}

TEST_F(JobBuilderTest, OpusGetsARateItCanWrite) {
  const struct {
    const char* Encoder;
    const char* Rate;
    int Expect;
  } cases[] = {{"libopus", "44100", 48000}, {"libopus", "24000", 24000}, {"libopus", "as source", -1},
               {"libfaac", "44100", 44100}};
  for (const auto& c : cases) {
    Build({}, {{"paraVideoEncoder", ""}, {"paraAudioEncoder", c.Encoder}, {"paraSampleRate", c.Rate}});
    EXPECT_EQ(out_.AudioSampleRate, c.Expect) << c.Encoder << " " << c.Rate;
  }
}

// Phone profiles turn their landscape sizes for portrait sources instead of
// letterboxing them; a portrait size chosen stays as chosen.
TEST_F(JobBuilderTest, KeepOrientationTurnsLandscapeSizesForPortraitSources) {
  const struct {
    const char* Source;
    const char* Size;
    const char* Keep;
    const char* Expect;  // FrameSize | VideoFilters
  } cases[] = {
      {"src_portrait.mp4", "1920x1080", "1", "1080x1920|pad=1080:1920:0:0"},
      {"src_portrait.mp4", "1920x1080", "0", "608x1080|pad=1920:1080:656:0"},
      {"src_portrait.mp4", "1080x1920", "1", "1080x1920|pad=1080:1920:0:0"},
      {"clip.mp4", "1920x1080", "1", "1440x1080|pad=1920:1080:240:0"},
      {"clip.mp4", "1080x1920", "1", "1080x812|pad=1080:1920:0:554"},
  };
  row_.ZoomMode = "lbox";
  for (const auto& c : cases) {
    Build({{"KeepOrientation", c.Keep}}, {{"paraVideoEncoder", "libx264"}, {"paraVideoSize", c.Size}}, c.Source);
    EXPECT_EQ(out_.FrameSize + "|" + out_.VideoFilters, c.Expect) << c.Source << " " << c.Size << " " << c.Keep;
  }
}

TEST_F(JobBuilderTest, AnimatedGifMakesItsPaletteFromTheClip) {
  row_.ZoomMode = "lbox";
  Build({}, {{"paraVideoEncoder", "gif"}, {"paraVideoSize", "320x180"}, {"paraFrameRate", "10"}});
  // The padded frames are split: one copy builds a palette and the other is mapped through it,
  // which is why the output pixel format is pal8.
  EXPECT_EQ(out_.VideoFilters,
            "pad=320:180:40:0,split[tavo_frames][tavo_stats];[tavo_stats]palettegen[tavo_palette];"
            "[tavo_frames][tavo_palette]paletteuse");
  EXPECT_EQ(out_.ExtOptions, "pix_fmt=pal8");
  EXPECT_EQ(out_.FrameRate, "10");
  // A GIF profile refuses a source that has no picture.
  try {
    Build({}, {{"paraVideoEncoder", "gif"}, {"paraVideoSize", "320x180"}}, "audio.wav");
    ADD_FAILURE() << "built";
  } catch (const TJobRefused& e) {
    EXPECT_STREQ(e.what(), "has no picture, and an animated GIF needs one");
  }
}

TEST_F(JobBuilderTest, BadSizeAsksTheUser) {
  row_.ZoomMode = "full";
  Build({}, {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "x240"}});
  ASSERT_EQ(prompt_.Shown.size(), 1u);
  // A size without a width prompts once. Answering yes, as prompt_ does by default, takes 320x240.
  EXPECT_EQ(prompt_.Shown[0], "Warning? Error output Video Size.Use the default size 320x240?");
  EXPECT_EQ(out_.FrameSize, "320x240");
  TPromptRecorder no(false);
  // The recorder now answers no, so the source's own size is used, which for the clip is also
  // 320x240.
  prompt_ = no;
  Build({}, {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "null"}});
  EXPECT_EQ(out_.FrameSize, "320x240") << "no: the source's size";
}

TEST_F(JobBuilderTest, VolumeAndAudioOfAVideoJob) {
  // The volume is passed through unchanged. Without an audio encoder the job carries no audio, and
  // libamr_nb falls back to aac. A volume that is no number throws std::invalid_argument.
  Build({}, {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "320x240"}, {"paraVolume", "512"}});
  EXPECT_EQ(out_.AudioVolume, 512);
  EXPECT_TRUE(out_.DisableAudio) << "no audio encoder: no audio";
  Build({}, {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "320x240"}, {"paraAudioEncoder", "libamr_nb"}});
  EXPECT_EQ(out_.AudioCodec, "aac");
  EXPECT_THROW(Build({}, {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "320x240"}, {"paraVolume", "loud"}}),
               std::invalid_argument);
}

// Names in the folder tmp/out.
class OutputNaming : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.SetOutPutDir(tmp / "out");
    fs::create_directories(tmp / "out");
    setenv("XDG_STATE_HOME", (tmp / "state").c_str(), 1);  // the claims' markers
  }
  void TearDown() override { unsetenv("XDG_STATE_HOME"); }
  // tmp is declared before settings, so it exists when settings is built from its path.
  TTempDir tmp;
  TSettingsFile settings{tmp / "settings.ini"};
  TPromptRecorder prompt;
};

TEST_F(OutputNaming, NewNamesNeverReplaceFiles) {
  // Taken names are skipped in order, "_(new)", then "_(new_1)", then "_(new_2)", and the source's
  // extension is replaced by the one given.
  std::ofstream(tmp / "out/name_(new).mp4") << "x";
  std::ofstream(tmp / "out/name_(new_1).mp4") << "x";
  EXPECT_EQ(MakeOutputFileName("/videos/name.avi", ".mp4", settings, prompt), tmp / "out/name_(new_2).mp4");
  // Within one run, names already given out are taken too.
  std::set<std::string> given;
  // Passing the same set records each name handed out, so a second "clip" from another folder gets
  // "_(new_1)" even though nothing is on disk yet.
  EXPECT_EQ(MakeOutputFileName("/a/clip.avi", ".mp4", settings, prompt, &given), tmp / "out/clip_(new).mp4");
  EXPECT_EQ(MakeOutputFileName("/b/clip.mp4", ".mp4", settings, prompt, &given), tmp / "out/clip_(new_1).mp4");
  EXPECT_TRUE(prompt.Shown.empty());
}

TEST_F(OutputNaming, ClaimsTakeANameOnDiskAtOnceAndLinksCountAsTaken) {
  // A link at a name is taken whether it leads anywhere or not.
  fs::create_symlink(tmp / "nowhere/file.mp4", tmp / "out/a_(new).mp4");
  std::ofstream(tmp / "elsewhere.mp4") << "x";
  fs::create_symlink(tmp / "elsewhere.mp4", tmp / "out/a_(new_1).mp4");
  EXPECT_EQ(MakeOutputFileName("/v/a.avi", ".mp4", settings, prompt), tmp / "out/a_(new_2).mp4");

  std::string error;
  std::set<std::string> given;
  {
    // A claim creates an empty ".partial" file at once, and the final name stays absent until
    // Publish.
    auto first = ClaimOutputFileName("/v/a.avi", ".mp4", settings, prompt, &given, error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(first->FinalName(), tmp / "out/a_(new_2).mp4");
    EXPECT_EQ(first->PartialName(), tmp / "out/a_(new_2).mp4.partial");
    EXPECT_FALSE(fs::exists(first->FinalName())) << "nothing under the final name before it is whole";
    EXPECT_EQ(fs::file_size(first->PartialName()), 0u) << "the claim is a file on disk";
    EXPECT_TRUE(given.count(first->FinalName()));
    // Another run (no shared list of given names) sees the partial file and
    // moves on; so does the list's look at names.
    auto second = ClaimOutputFileName("/w/a.mov", ".mp4", settings, prompt, nullptr, error);
    EXPECT_EQ(second->FinalName(), tmp / "out/a_(new_3).mp4");
    EXPECT_EQ(MakeOutputFileName("/w/a.mov", ".mp4", settings, prompt), tmp / "out/a_(new_4).mp4");
    auto written = ClaimOutputFileName("/w/a.mov", ".mp4", settings, prompt, nullptr, error);
    // Writes through the claim's descriptor into the partial file.
    ASSERT_EQ(::write(written->Descriptor(), "data", 4), 4);
    // Someone takes the final name meanwhile: the whole file moves on to the
    // next free name, the other file is left as it is.
    std::ofstream(tmp / "out/a_(new_4).mp4") << "theirs";
    ASSERT_TRUE(written->Publish(error)) << error;
    EXPECT_EQ(written->FinalName(), tmp / "out/a_(new_5).mp4");
    EXPECT_EQ(ReadBytes(tmp / "out/a_(new_4).mp4"), "theirs");
    EXPECT_FALSE(fs::exists(tmp / "out/a_(new_4).mp4.partial"));
  }
  // Claims end: the partial files go, a published one stays.
  EXPECT_FALSE(fs::exists(tmp / "out/a_(new_2).mp4.partial"));
  EXPECT_FALSE(fs::exists(tmp / "out/a_(new_3).mp4.partial"));
  EXPECT_FALSE(fs::exists(tmp / "out/a_(new_2).mp4"));
  EXPECT_EQ(ReadBytes(tmp / "out/a_(new_5).mp4"), "data");
  EXPECT_EQ(fs::read_symlink(tmp / "out/a_(new).mp4"), tmp / "nowhere/file.mp4") << "links are left alone";
  EXPECT_FALSE(fs::exists(tmp / "nowhere"));
  EXPECT_EQ(ReadBytes(tmp / "elsewhere.mp4"), "x");

  // The output folder is made read-only. The access check skips the claim when the process can
  // still write, as root can, and a refused claim reports the system's "Permission denied".
  fs::permissions(tmp / "out", fs::perms::owner_read | fs::perms::owner_exec);
  if (::access((tmp / "out").c_str(), W_OK) != 0) {  // not when the tests run as root
    const auto refused = ClaimOutputFileName("/v/b.avi", ".mp4", settings, prompt, nullptr, error);
    EXPECT_FALSE(refused);
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  }
  // Owner permissions are restored so the temporary folder can be removed.
  fs::permissions(tmp / "out", fs::perms::owner_all);
}

TEST(OutputFolder, UncreatableFolderFallsBackWithAWarning) {
  TTempDir tmp;
  std::ofstream(tmp / "file") << "x";
  // HOME is looked up through this function and answers with the temp folder; no other variable
  // has a value.
  TSettingsFile settings(tmp / "settings.ini", [&](const std::string& name) -> std::optional<std::string> {
    if (name == "HOME") return tmp.Path();
    return std::nullopt;
  });
  // A folder under a regular file can never be created.
  settings.SetOutPutDir(tmp / "file/sub");
  TPromptRecorder prompt;
  const std::string name = MakeOutputFileName("/x/a.avi", ".avi", settings, prompt);
  ASSERT_EQ(prompt.Shown.size(), 1u);
  // The warning names both folders, the fallback $HOME/videoconverter is used for the file, and
  // the settings are updated to point there.
  EXPECT_EQ(prompt.Shown[0], "Warning: Cannot create output directory:" + (tmp / "file/sub") +
                                 ".It will create default directory " + (tmp / "videoconverter") + "!");
  EXPECT_EQ(name, tmp / "videoconverter/a_(new).avi");
  EXPECT_EQ(settings.OutPutDir(), tmp / "videoconverter");
}

}  // namespace

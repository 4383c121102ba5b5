// Today's colour through the profiles: HDR bars (PQ, HLG, Dolby Vision with
// an HLG base layer) come out of SDR profiles tone-mapped as the ffmpeg CLI's
// zscale + tonemap chain renders them, 8-bit 4:2:0 and tagged BT.709; the
// HDR profiles keep HDR with its tags and mastering data; every output is
// tagged with the colour of its pixels, which the ffmpeg CLI (reading those
// tags) shows as it shows the source.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>

#include "profile_run.h"
#include "support/colour_clips.h"
#include "transcode_fixture.h"

using namespace tavo;
using namespace tavo::test;

namespace {

// PQ mastering data as an HDR10 grade's encoder writes it (x265's units).
constexpr char kHdr10Sei[] = "master-display=G(8500,39850)B(6550,2300)R(35400,14600)WP(15635,16450)L(10000000,50):"
                             "max-cll=1000,400";

// The clips, made once for all the tests.
class ColourClips {
 public:
  static ColourClips& Get() {
    static ColourClips clips;
    return clips;
  }
  std::string operator[](const std::string& name) const { return dir_ / name; }
  bool Made() const { return made_; }

 private:
  ColourClips() { made_ = Make(); }
  bool Make() {
    // The side data is written through the libraries.
    if (!FFLoader().LoadLibs(ConverterLibraries)) {
      ADD_FAILURE() << FFLoader().LastErrMsg();
      return false;
    }
    // PQ with its mastering data in the pictures only (what phones write into
    // MP4), and a PQ grade whose container states a 4000 cd/m² peak.
    MakeHdrBars(dir_ / "pq.mp4", "smpte2084", kHdr10Sei);
    MakeHdrBars(dir_ / "pq_plain.mp4", "smpte2084");
    MakeHdrBars(dir_ / "hlg.mp4", "arib-std-b67");
    if (testing::Test::HasFatalFailure()) return false;
    RemuxWithSideData(dir_ / "pq_plain.mp4", dir_ / "pq4000.mkv",
                      {MasteringDisplay(4000, 0.005), ContentLight(4000, 400)});
    // Dolby Vision 8.4 (HLG base layer) and 5 (no base layer others show).
    RemuxWithSideData(dir_ / "hlg.mp4", dir_ / "dv84.mkv", {DolbyVisionConfig(8, 4)});
    RemuxWithSideData(dir_ / "pq_plain.mp4", dir_ / "dv5.mkv", {DolbyVisionConfig(5, 0)});
    MakeSdrBars(dir_ / "bt709.mp4", "1280x720", "bt709");
    MakeSdrBars(dir_ / "bt601.mp4", "320x240", "smpte170m");
    // A camera's 10-bit 4:2:2, 8-bit 4:4:4, a screen recording in RGB, and a
    // phone's full-range picture.
    const std::string bars = "-f lavfi -i smptehdbars=s=320x180:r=25 -t 0.4 ";
    RunFFmpeg(bars + "-c:v libx264 -preset ultrafast -pix_fmt yuv422p10le " + ShellQuote(dir_ / "422p10.mp4"));
    RunFFmpeg(bars + "-c:v libx264 -preset ultrafast -pix_fmt yuv444p " + ShellQuote(dir_ / "444.mp4"));
    RunFFmpeg(bars + "-c:v libx264rgb -preset ultrafast -pix_fmt bgr24 " + ShellQuote(dir_ / "rgb.mkv"));
    RunFFmpeg(bars + "-vf scale=out_range=full:out_color_matrix=bt601 -c:v libx264 -preset ultrafast "
                     "-pix_fmt yuvj420p -color_range pc -colorspace smpte170m " + ShellQuote(dir_ / "full.mp4"));
    return !testing::Test::HasFatalFailure();
  }
  TTempDir dir_;
  bool made_ = false;
};

// An HDR clip and how the ffmpeg CLI tone-maps it.
struct THdrCase {
  const char* Clip;
  const char* Transfer;
  double Peak;  // cd/m², as the clip states it (1000 when it does not)
};

constexpr THdrCase kHdrCases[] = {{"pq.mp4", "smpte2084", 1000},
                                  {"pq4000.mkv", "smpte2084", 4000},
                                  {"hlg.mp4", "arib-std-b67", 1000},
                                  {"dv84.mkv", "arib-std-b67", 1000}};

std::string Probe(const std::string& file, const std::string& args) {
  return RunCommand("ffprobe -v error " + args + " -of default=nw=1 " + ShellQuote(file) + " 2>&1");
}

// The first max_luminance ffprobe printed, in cd/m² (-1 for none).
double MaxLuminance(const std::string& text) {
  const size_t at = text.find("max_luminance=");
  long num = 0, den = 0;
  if (at == std::string::npos || std::sscanf(text.c_str() + at, "max_luminance=%ld/%ld", &num, &den) != 2 || den <= 0)
    return -1;
  return double(num) / den;
}

// The colour fields ffprobe gives the first video stream.
std::string ColourFields(const std::string& file) {
  const auto p = FFprobe(file);
  const int v = StreamOf(p, "video");
  return Field(p, v, "pix_fmt") + " " + Field(p, v, "color_range") + " " + Field(p, v, "color_space") + "/" +
         Field(p, v, "color_transfer") + "/" + Field(p, v, "color_primaries");
}

class ColourConversion : public TProfileRunTest {
 protected:
  void SetUp() override {
    TProfileRunTest::SetUp();
    ASSERT_TRUE(ColourClips::Get().Made());
  }
  // The profile's frame size choice named so ("as source").
  void ChooseSize(int profile, const std::string& size) {
    std::stringstream list(formatFile_.ReadString("formatInfo" + std::to_string(profile), "VideoSize", ""));
    std::string item;
    for (int i = 0; std::getline(list, item, ','); ++i)
      if (item == size) {
        ASSERT_TRUE(settings_->WriteFormatInfo(profile, "iVideoSize", std::to_string(i)));
        ASSERT_TRUE(settings_->WriteFormatInfo(profile, "paraVideoSize", size));
        return;
      }
    FAIL() << "profile " << profile << " has no size " << size;
  }
  // Converts each clip with its profile, all in one run; the outputs, "" for
  // a failed one.
  std::vector<std::string> Convert(const std::vector<std::pair<std::string, int>>& jobs) {
    std::vector<std::string> outputs;
    std::map<int, size_t> jobOfTask;
    for (const auto& [clip, profile] : jobs) {
      const TQueuedRow row = Queue(ColourClips::Get()[clip], profile);
      EXPECT_GE(row.Task, 0) << clip << ": " << row.Error;
      jobOfTask[row.Task] = outputs.size();
      outputs.push_back(row.OutputFile);
    }
    for (const auto& [task, result] : Run())
      if (!result.Finished) {
        ADD_FAILURE() << jobs[jobOfTask[task]].first << ": " << result.ExceptionMsg;
        outputs[jobOfTask[task]].clear();
      }
    return outputs;
  }
  std::vector<std::string> Convert(const std::vector<std::string>& clips, int profile) {
    std::vector<std::pair<std::string, int>> jobs;
    for (const std::string& clip : clips) jobs.emplace_back(clip, profile);
    return Convert(jobs);
  }
};

// The phone profile tone-maps each HDR clip as the CLI's chain does: known
// patches within a few levels, the highlights rolled off to the clip's peak;
// 8-bit 4:2:0 H.264 High tagged BT.709. The looks are printed for the record.
TEST_F(ColourConversion, HdrThroughThePhoneProfileIsToneMappedToBt709) {
  ChooseSize(2800, "as source");
  std::vector<std::string> clips;
  for (const THdrCase& c : kHdrCases) clips.push_back(c.Clip);
  const std::vector<std::string> outputs = Convert(clips, 2800);
  const TBars bars = HdBars(true);
  for (size_t i = 0; i < clips.size(); ++i) {
    const THdrCase& c = kHdrCases[i];
    SCOPED_TRACE(c.Clip);
    if (outputs[i].empty()) continue;
    const auto p = FFprobe(outputs[i]);
    EXPECT_EQ(Field(p, 0, "profile"), "High");
    EXPECT_EQ(ColourFields(outputs[i]), "yuv420p tv bt709/bt709/bt709");
    const std::string source = ColourClips::Get()[c.Clip];
    const TRgbPicture ours = FilteredPicture(outputs[i], "");
    const TRgbPicture reference = FilteredPicture(source, CliToneMapChain(c.Transfer, c.Peak));
    ASSERT_EQ(ours.Width, reference.Width);
    std::string worst;
    EXPECT_LE(PatchDifference(ours, reference, bars, worst), 6) << worst;
    const TLook look = Look(ours), expected = Look(reference), untouched = Look(FilteredPicture(source, ""));
    EXPECT_NEAR(look.Saturation, expected.Saturation, 0.02);
    EXPECT_NEAR(look.Luma, expected.Luma, 0.02);
    std::printf("[ look ] %-11s saturation %.3f luma %.3f | ffmpeg tone-mapped %.3f %.3f | not tone-mapped %.3f %.3f\n",
                c.Clip, look.Saturation, look.Luma, expected.Saturation, expected.Luma, untouched.Saturation,
                untouched.Luma);
  }
}

// The GIF profile's palette is made from the tone-mapped picture.
TEST_F(ColourConversion, HdrThroughTheGifProfileIsToneMapped) {
  ChooseSize(3101, "as source");
  const std::vector<std::string> outputs = Convert({"hlg.mp4"}, 3101);
  if (outputs[0].empty()) return;
  std::string worst;
  EXPECT_LE(PatchDifference(FilteredPicture(outputs[0], ""),
                            FilteredPicture(ColourClips::Get()["hlg.mp4"], CliToneMapChain("arib-std-b67", 1000)),
                            HdBars(true), worst),
            12)
      << worst;
}

// Sources of every depth and chroma layout come out of the H.264, HEVC and
// device profiles as 8-bit 4:2:0, which every phone, TV and browser plays
// (never High 10, 4:2:2 or 4:4:4), in the colours the source shows.
TEST_F(ColourConversion, DeviceProfilesWriteEightBit420) {
  struct TCase {
    int Profile;
    const char* Codec;
    const char* Profile8;
  };
  const TCase profiles[] = {{2800, "h264", "High"}, {2303, "h264", ""}, {2900, "h264", "High"}, {2500, "hevc", "Main"}};
  const std::vector<std::string> clips = {"422p10.mp4", "444.mp4", "rgb.mkv", "full.mp4"};
  std::vector<std::pair<std::string, int>> jobs;
  for (const TCase& c : profiles) {
    ChooseSize(c.Profile, "as source");
    for (const std::string& clip : clips) jobs.emplace_back(clip, c.Profile);
  }
  const std::vector<std::string> outputs = Convert(jobs);
  for (size_t i = 0; i < jobs.size(); ++i) {
    const TCase& c = profiles[i / clips.size()];
    const std::string& clip = jobs[i].first;
    SCOPED_TRACE(testing::Message() << clip << " through " << c.Profile);
    if (outputs[i].empty()) continue;
    const auto p = FFprobe(outputs[i]);
    EXPECT_EQ(Field(p, 0, "codec_name"), c.Codec);
    if (*c.Profile8) EXPECT_EQ(Field(p, 0, "profile"), c.Profile8);
    // An SD picture without tags: BT.601 limited range, said so.
    EXPECT_EQ(ColourFields(outputs[i]), "yuv420p tv smpte170m/smpte170m/smpte170m");
    std::string worst;
    EXPECT_LE(PatchDifference(FilteredPicture(outputs[i], ""), FilteredPicture(ColourClips::Get()[clip], ""), HdBars(),
                              worst),
              6)
        << worst;
  }
}

// The HDR profiles keep HDR: 10 bits, the source's tags, its mastering
// display and light levels in the stream (SEI / OBU) and, where the
// container has room, in the container; the pictures are the source's (the
// CLI tone-maps both alike). An SDR source stays SDR, tagged so.
TEST_F(ColourConversion, HdrProfilesKeepHdrAndItsMetadata) {
  struct TCase {
    int Profile;
    const char* Clip;
    const char* Codec;
    const char* Fields;
    double MaxLuminance;  // of the mastering display, 0 for none
    unsigned MaxCll;
  };
  const TCase cases[] = {
      {2503, "pq.mp4", "hevc", "yuv420p10le tv bt2020nc/smpte2084/bt2020", 1000, 1000},
      {2504, "pq4000.mkv", "hevc", "yuv420p10le tv bt2020nc/smpte2084/bt2020", 4000, 4000},
      {2504, "hlg.mp4", "hevc", "yuv420p10le tv bt2020nc/arib-std-b67/bt2020", 0, 0},
      {2603, "pq.mp4", "av1", "yuv420p10le tv bt2020nc/smpte2084/bt2020", 1000, 1000},
      {2503, "bt709.mp4", "hevc", "yuv420p10le tv bt709/bt709/bt709", 0, 0},
  };
  std::vector<std::pair<std::string, int>> jobs;
  for (const TCase& c : cases) {
    ChooseSize(c.Profile, "as source");
    jobs.emplace_back(c.Clip, c.Profile);
  }
  const std::vector<std::string> outputs = Convert(jobs);
  for (size_t i = 0; i < jobs.size(); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(testing::Message() << c.Clip << " through " << c.Profile);
    const std::string& out = outputs[i];
    if (out.empty()) continue;
    const auto p = FFprobe(out);
    EXPECT_EQ(Field(p, 0, "codec_name"), c.Codec);
    if (c.Profile == 2503) EXPECT_EQ(Field(p, 0, "codec_tag_string"), "hvc1");
    EXPECT_EQ(ColourFields(out), c.Fields);
    const std::string frameData = Probe(out, "-read_intervals %+#1 -select_streams v:0 -show_entries frame_side_data");
    const std::string streamData = Probe(out, "-select_streams v:0 -show_entries stream_side_data");
    const std::string all = frameData + streamData;
    if (c.MaxLuminance > 0) {
      EXPECT_NE(frameData.find("Mastering display metadata"), std::string::npos) << frameData;
      EXPECT_NEAR(MaxLuminance(frameData), c.MaxLuminance, 1) << frameData;
      EXPECT_NE(all.find("max_content=" + std::to_string(c.MaxCll)), std::string::npos) << all;
      EXPECT_NE(all.find("max_average=400"), std::string::npos) << all;
      if (c.Profile == 2504 || c.Profile == 2603) EXPECT_NEAR(MaxLuminance(streamData), c.MaxLuminance, 1) << streamData;
    } else {
      EXPECT_EQ(all.find("Mastering display metadata"), std::string::npos) << all;
    }
    // The samples are the source's, read as they are (tone-mapped, PQ makes
    // a code's worth of coding noise many levels in the dark).
    const bool hdr = std::string(c.Fields).find("bt2020") != std::string::npos;
    std::string worst;
    EXPECT_LE(PatchDifference(FilteredPicture(out, ""), FilteredPicture(ColourClips::Get()[c.Clip], ""),
                              hdr ? HdBars(true) : HdBars(), worst),
              6)
        << worst;
  }
}

// Dolby Vision without a base layer other players can show is refused with
// the reason; with an HLG base layer it converts (above).
TEST_F(ColourConversion, DolbyVisionWithoutACompatibleBaseLayerIsRefused) {
  const TQueuedRow row = Queue(ColourClips::Get()["dv5.mkv"], 2800);
  EXPECT_LT(row.Task, 0);
  EXPECT_NE(row.Error.find("Dolby Vision profile 5"), std::string::npos) << row.Error;
}

// SDR sources: BT.709 HD keeps its tags and colours; BT.601 SD is tagged
// BT.601 while it stays SD; the progress window's picture shows the colours
// the source shows.
TEST_F(ColourConversion, SdrTagsAndColoursSurviveAndThePreviewShowsThem) {
  ChooseSize(2800, "as source");
  std::map<int, TRgbPicture> previewed;
  std::mutex lock;
  component_.SetPreviewBitmap(true);
  component_.OnPreviewBitmap = [&](TCustomDOdiduZER&, TPreviewInfo info) {
    const TRgbPicture picture = PictureOf(*info.Bitmap);
    std::lock_guard guard(lock);
    previewed.emplace(info.TaskIndex, picture);
  };
  const std::vector<std::string> clips = {"bt709.mp4", "bt601.mp4"};
  const std::vector<std::string> outputs = Convert(clips, 2800);
  component_.OnPreviewBitmap = nullptr;
  const char* fields[] = {"yuv420p tv bt709/bt709/bt709", "yuv420p tv smpte170m/smpte170m/smpte170m"};
  const TBars bars[] = {HdBars(), SdBars()};
  for (size_t i = 0; i < clips.size(); ++i) {
    SCOPED_TRACE(clips[i]);
    if (outputs[i].empty()) continue;
    EXPECT_EQ(ColourFields(outputs[i]), fields[i]);
    const TRgbPicture reference = FilteredPicture(ColourClips::Get()[clips[i]], "", 0);
    std::string worst;
    EXPECT_LE(PatchDifference(FilteredPicture(outputs[i], ""), reference, bars[i], worst), 4) << worst;
    ASSERT_EQ(previewed.count(int(i)), 1u);
    EXPECT_LE(PatchDifference(previewed.at(int(i)), reference, bars[i], worst), 3) << "preview " << worst;
  }
}

class ColourTranscode : public TranscodeCommand {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrMsg(); }
  void SetUp() override { ASSERT_TRUE(ColourClips::Get().Made()); }
};

// A scale across the SD/HD line converts the matrix and tags the new one
// (players read an HD picture without tags as BT.709, an SD one as BT.601);
// the CLI, reading the tags, shows the colours of the source either way.
TEST_F(ColourTranscode, ScalingAcrossTheSdHdLineConvertsTheMatrix) {
  struct TCase {
    const char* Clip;
    const char* Size;
    const char* Fields;
    TBars Bars;
  };
  const TCase cases[] = {{"bt601.mp4", "1280x960", "yuv420p tv bt709/smpte170m/smpte170m", SdBars()},
                         {"bt709.mp4", "640x360", "yuv420p tv smpte170m/bt709/bt709", HdBars()}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Clip);
    const std::string source = ColourClips::Get()[c.Clip], out = Out(std::string("scaled_") + c.Clip);
    const TResult r = Run("-i " + ShellQuote(source) + " -s " + c.Size + " -vcodec libx264 " + ShellQuote(out));
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(ColourFields(out), c.Fields);
    std::string worst;
    EXPECT_LE(PatchDifference(FilteredPicture(out, ""), FilteredPicture(source, ""), c.Bars, worst), 4) << worst;
  }
}

// Dolby Vision profile 5 through the command line converts with a warning
// that says why its colours are wrong.
TEST_F(ColourTranscode, DolbyVisionWithoutABaseLayerIsConvertedWithAWarning) {
  const TResult r = Run("-i " + ShellQuote(ColourClips::Get()["dv5.mkv"]) + " -vcodec libx264 " +
                        ShellQuote(Out("dv5.mp4")));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_NE(r.Err.find("Dolby Vision profile 5 without a base layer other players can show"), std::string::npos)
      << r.Err;
}

// tavo-cli info names the dynamic range, depth and layout, and the HDR data.
TEST(ColourInfo, InfoShowsHdrDolbyVisionAndDepth) {
  ASSERT_TRUE(ColourClips::Get().Made());
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"pq.mp4", {"  Colour: HDR (PQ), 10-bit 4:2:0, BT.2020\n"}},
      {"pq4000.mkv",
       {"  Colour: HDR (PQ), 10-bit 4:2:0, BT.2020\n", "  HDR: mastering display: BT.2020 primaries, 0.0050-4000 cd/m², "
                                                       "max CLL 4000, max FALL 400\n"}},
      {"hlg.mp4", {"  Colour: HDR (HLG), 10-bit 4:2:0, BT.2020\n"}},
      {"dv84.mkv", {"  Colour: Dolby Vision profile 8.4, HDR (HLG), 10-bit 4:2:0, BT.2020\n"}},
      {"dv5.mkv", {"  Colour: Dolby Vision profile 5, no base layer for other players, 10-bit 4:2:0, BT.2020\n"}},
      {"422p10.mp4", {"  Colour: SDR, 10-bit 4:2:2"}},
      {"bt601.mp4", {"  Colour: SDR, 8-bit 4:2:0, BT.601\n"}},
  };
  for (const auto& [clip, lines] : cases) {
    int status = -1;
    const std::string out =
        RunCommand(std::string(TAVO_CLI) + " info " + ShellQuote(ColourClips::Get()[clip]) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    for (const std::string& line : lines) EXPECT_NE(out.find(line), std::string::npos) << clip << ":\n" << out;
  }
}

}  // namespace

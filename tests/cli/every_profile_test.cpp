// Every profile with its untouched defaults on every kind of source users
// bring: each output has the container, codecs, frame size, sample rate and
// channels the profile's default choices promise, or the row is refused with
// its reason and leaves no file behind. The newer profiles also put the MP4
// index first, tag HEVC "hvc1", keep portrait sources portrait where they say
// so, and hand their constant quality to the encoder.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/profile_run.h"
#include "media/ffapi.h"
#include "profiles/encoder_tuning.h"
#include "profiles/profile_catalogue.h"
#include "profiles/profile_format.h"
#include "support/fixtures.h"

namespace fs = std::filesystem;

namespace tavo::test {
namespace {

// One kind of source: the file video profiles convert and the one audio-only
// profiles convert (empty: the clean 16:9 clip and WAV this test makes).
struct TSourceKind {
  const char* Name;
  const char* Fixture;
};

void PrintTo(const TSourceKind& kind, std::ostream* os) { *os << kind.Name; }

const TSourceKind kKinds[] = {
    {"CleanClipAndTone", ""},
    {"AacCutByStreamCopy", "src_aac_cut.mp4"},
    {"VideoWithoutSound", "src_no_sound.mp4"},
    {"SoundWithoutVideo", "src_sound_only.flac"},
    {"SurroundAndVariableRate", "src_surround.mkv"},
    {"Portrait", "src_portrait.mp4"},
    {"OddSize", "src_odd_size.webm"},
};

// What ffprobe sees in a source.
struct TSourceFacts {
  bool Video = false, Sound = false;
  int Width = 0, Height = 0;
  double DisplayAspect = 0;  // width / height as shown
  int SampleRate = 0, Channels = 0;
  double Seconds = 0;
};

// The newer profiles' size is the most they make: the source as shown,
// scaled down to fit the box when larger, even.
std::pair<int, int> AtMostShown(const TSourceFacts& source, std::pair<int, int> box) {
  const double w = source.Height * source.DisplayAspect, h = source.Height;
  const double k = std::min({1.0, box.first / w, box.second / h});
  const auto even = [](double v) { return std::max(2, int(std::floor(v + 1e-6)) / 2 * 2); };
  return {even(w * k), even(h * k)};
}

TSourceFacts Facts(const std::string& file) {
  const auto probe = FFprobe(file);
  TSourceFacts f;
  f.Seconds = Seconds(probe);
  if (const int v = StreamOf(probe, "video"); v >= 0) {
    f.Video = true;
    f.Width = std::atoi(Field(probe, v, "width").c_str());
    f.Height = std::atoi(Field(probe, v, "height").c_str());
    int num = 0, den = 0;
    f.DisplayAspect = std::sscanf(Field(probe, v, "display_aspect_ratio").c_str(), "%d:%d", &num, &den) == 2 && den > 0
                          ? double(num) / den
                          : double(f.Width) / f.Height;
  }
  if (const int a = StreamOf(probe, "audio"); a >= 0) {
    f.Sound = true;
    f.SampleRate = std::atoi(Field(probe, a, "sample_rate").c_str());
    f.Channels = std::atoi(Field(probe, a, "channels").c_str());
  }
  return f;
}

std::string CodecOfEncoder(const std::string& encoder) {
  const AVCodec* codec = ff::avcodec_find_encoder_by_name(EncoderInThisBuild(encoder).c_str());
  return codec ? ff::avcodec_get_name(codec->id) : "no encoder " + encoder;
}

// ffprobe's name of the video codec a profile writes: its encoder's, or the
// container's own when the job names none.
std::string ExpectedVideoCodec(const TProfileFormat& format, const TProfileValues& values) {
  const std::string encoder = JobVideoCodec(values.VideoEncoder);
  if (!encoder.empty()) return CodecOfEncoder(encoder);
  const std::set<std::string> keywords = {"ipod", "3gp", "3g2", "avi", "psp", "mov", "vcd", "flv", "mpegts", "vob"};
  const AVOutputFormat* muxer = keywords.count(format.Format)
                                    ? ff::av_guess_format(format.Format.c_str(), nullptr, nullptr)
                                    : ff::av_guess_format(nullptr, ("x." + format.FileExt).c_str(), nullptr);
  return muxer ? ff::avcodec_get_name(muxer->video_codec) : "no container";
}

// The part of a picture that is not black bars, in stored pixels, from the
// frame shown at 0.5 s.
struct TPictureBox {
  int Width = 0, Height = 0;
};

TPictureBox ShownPicture(const std::string& file, int width, int height) {
  const std::string gray = RunCommand("ffmpeg -nostdin -v error -ss 0.5 -i " + ShellQuote(file) +
                                      " -frames:v 1 -f rawvideo -pix_fmt gray -");
  if (width <= 0 || height <= 0 || gray.size() < size_t(width) * height) return {};
  int top = height, bottom = -1, left = width, right = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (static_cast<unsigned char>(gray[size_t(y) * width + x]) > 40) {
        top = std::min(top, y), bottom = std::max(bottom, y);
        left = std::min(left, x), right = std::max(right, x);
      }
  return bottom < 0 ? TPictureBox{} : TPictureBox{right - left + 1, bottom - top + 1};
}

// The boxes at the top level of an MP4 file, in file order.
std::vector<std::string> TopLevelBoxes(const std::string& file) {
  const std::string data = ReadBytes(file);
  std::vector<std::string> boxes;
  for (size_t at = 0; at + 8 <= data.size();) {
    uint64_t size = 0;
    for (int i = 0; i < 4; ++i) size = size << 8 | static_cast<unsigned char>(data[at + i]);
    const std::string type = data.substr(at + 4, 4);
    if (size == 1 && at + 16 <= data.size()) {
      size = 0;
      for (int i = 8; i < 16; ++i) size = size << 8 | static_cast<unsigned char>(data[at + i]);
    } else if (size == 0) {
      size = data.size() - at;
    }
    boxes.push_back(type);
    if (size < 8) break;
    at += size;
  }
  return boxes;
}

// The newer video profiles encode at full HD and more: 0.4 s
// of each source shows all they promise.
constexpr int64_t kNewerProfileTrim = 400000;

class EveryProfile : public TProfileRunTest, public ::testing::WithParamInterface<TSourceKind> {};

struct TExpected {
  int Profile = 0;
  std::string Output;
  std::string Container;
  TSourceFacts Source;
  bool Video = false, Sound = false;
  std::string VideoCodec, AudioCodec, VideoTag;
  std::pair<int, int> Size;
  int SampleRate = 0, Channels = 0, Level = 0;
  bool Dv = false;
  double Seconds = 0;
  bool FastStart = false;
  int Crf = -1;  // x264 and x265 write their settings into the stream
};

TEST_P(EveryProfile, ConvertsWithItsDefaultsOrRefusesWithTheReason) {
  std::string videoSource = GetParam().Fixture, soundSource = videoSource;
  if (videoSource.empty()) {
    videoSource = tmp_ / "wide.mp4";
    soundSource = tmp_ / "tone.wav";
    MakeClip(videoSource);
    MakeTone(soundSource);
  } else {
    videoSource = soundSource = Fixture(videoSource);
  }
  const TSourceFacts videoFacts = Facts(videoSource), soundFacts = Facts(soundSource);

  std::vector<TExpected> expected;  // by task index
  for (int profile : AllProfileNumbers()) {
    const TProfileFormat format = ReadProfileFormat(formatFile_, profile);
    const TProfileValues values = ReadProfileValues(settings_->Ini(), format);
    const std::string where = std::to_string(profile) + " " + std::string(ProfileName(profile));
    TExpected e;
    e.Profile = profile;
    e.Source = values.HasVideo() ? videoFacts : soundFacts;
    e.Dv = format.FileExt == "dv";
    e.Video = values.HasVideo() && e.Source.Video;
    // The PSP plays only files with sound: a silent track is added.
    e.Sound = !values.AudioEncoder.empty() && (e.Source.Sound || (e.Video && format.Format == "psp"));
    std::string refusal;
    if (!values.HasVideo() && !e.Source.Sound) refusal = "has no sound";
    if ((e.Dv || JobVideoCodec(values.VideoEncoder) == "gif") && !e.Source.Video) refusal = "has no picture";

    const bool newer = profile >= ProfileNumber(kFirstCatalogueCategories, 0);
    TlvFilesRecord row;
    if (newer && values.HasVideo() && JobVideoCodec(values.VideoEncoder) != "gif") row.TrimLength = kNewerProfileTrim;
    const TQueuedRow r = Queue(values.HasVideo() ? videoSource : soundSource, profile, &row);
    if (!refusal.empty()) {
      EXPECT_EQ(r.Task, -1) << where;
      EXPECT_NE(r.Error.find(refusal), std::string::npos) << where << ": " << r.Error;
      continue;
    }
    ASSERT_EQ(r.Task, int(expected.size())) << where << ": " << r.Error;
    e.Output = r.OutputFile;
    e.Container = ContainerOfExtension(format.FileExt);
    e.VideoCodec = ExpectedVideoCodec(format, values);
    e.AudioCodec = CodecOfEncoder(values.AudioEncoder);
    e.Size = ExpectedFrameSize(values, e.Source.Width, e.Source.Height);
    // A portrait source turns a landscape size of these profiles.
    if (format.KeepOrientation && values.VideoSize != kAsSource && e.Size.first > e.Size.second &&
        e.Source.DisplayAspect < 1.0)
      std::swap(e.Size.first, e.Size.second);
    if (newer && values.VideoSize != kAsSource) e.Size = AtMostShown(e.Source, e.Size);
    e.Seconds = row.TrimLength > 0 ? std::min(e.Source.Seconds, row.TrimLength / 1e6) : e.Source.Seconds;
    e.FastStart = newer && ContainerOfExtension(format.FileExt) == ContainerOfExtension("mp4");
    const std::string videoEncoder = JobVideoCodec(values.VideoEncoder);
    if (const auto quality = QualityLevel(values.VideoBitRate);
        quality && (videoEncoder == "libx264" || videoEncoder == "libx265"))
      e.Crf = *quality;
    if (videoEncoder == "libx265" && e.Container == ContainerOfExtension("mp4")) e.VideoTag = "hvc1";
    e.SampleRate = values.SampleRate == kAsSource ? e.Source.SampleRate : std::atoi(values.SampleRate.c_str());
    e.Channels = values.Channel == kAsSource ? e.Source.Channels : std::atoi(values.Channel.c_str());
    if (e.VideoCodec == "h264")
      for (const auto& [key, value] : format.H264Extras)
        if (key == kKeyParaLevel) e.Level = std::atoi(value.c_str());
    if (videoEncoder == "mpeg4" || videoEncoder == "libxvid") e.VideoTag = format.VideoTag;
    expected.push_back(e);
  }

  const std::map<int, TTerminateInfo> ends = Run();
  std::set<std::string> outputs;
  for (size_t i = 0; i < expected.size(); ++i) {
    const TExpected& e = expected[i];
    SCOPED_TRACE("profile " + std::to_string(e.Profile) + " " + std::string(ProfileName(e.Profile)) + " -> " +
                 e.Output);
    EXPECT_TRUE(outputs.insert(e.Output).second) << "output name given twice";
    const auto end = ends.find(int(i));
    if (end == ends.end()) {
      ADD_FAILURE() << "no end reported";
      continue;
    }
    EXPECT_TRUE(end->second.Finished && !end->second.Exception) << end->second.ExceptionMsg;
    const auto probe = FFprobe(e.Output);
    EXPECT_EQ(probe.count("format.format_name") ? probe.at("format.format_name") : "", e.Container);
    const double seconds = Seconds(probe);
    EXPECT_NEAR(seconds >= 0 ? seconds : Seconds(e.Output), e.Seconds, 0.2);
    if (e.FastStart) {
      const std::vector<std::string> boxes = TopLevelBoxes(e.Output);
      const auto moov = std::find(boxes.begin(), boxes.end(), "moov"), mdat = std::find(boxes.begin(), boxes.end(), "mdat");
      EXPECT_TRUE(moov != boxes.end() && mdat != boxes.end() && moov < mdat) << "the index is not before the media";
    }

    const int audio = StreamOf(probe, "audio");
    if (e.Sound && audio < 0) {
      ADD_FAILURE() << "no sound";
    } else if (e.Sound) {
      EXPECT_EQ(Field(probe, audio, "codec_name"), e.AudioCodec);
      EXPECT_EQ(Field(probe, audio, "sample_rate"), std::to_string(e.SampleRate));
      EXPECT_EQ(Field(probe, audio, "channels"), std::to_string(e.Channels));
    } else {
      EXPECT_EQ(audio, -1) << "sound the source does not have";
    }

    const int video = StreamOf(probe, "video");
    if (!e.Video) {
      EXPECT_EQ(video, -1) << "a picture the source or the profile does not have";
      continue;
    }
    if (video < 0) {
      ADD_FAILURE() << "no video";
      continue;
    }
    EXPECT_EQ(Field(probe, video, "codec_name"), e.VideoCodec);
    EXPECT_EQ(Field(probe, video, "width") + "x" + Field(probe, video, "height"),
              std::to_string(e.Size.first) + "x" + std::to_string(e.Size.second));
    if (e.Level > 0) {
      EXPECT_EQ(Field(probe, video, "level"), std::to_string(e.Level));
    }
    if (!e.VideoTag.empty()) {
      EXPECT_EQ(Field(probe, video, "codec_tag_string"), e.VideoTag);
    }
    if (e.Crf >= 0) {
      // The encoder's own record of its settings, in the stream.
      EXPECT_NE(ReadBytes(e.Output).find(" crf=" + std::to_string(e.Crf) + ".0 "), std::string::npos)
          << "constant quality " << e.Crf << " did not reach the encoder";
    }
    const std::string sar = Field(probe, video, "sample_aspect_ratio");
    if (!e.Dv) {
      EXPECT_TRUE(sar == "1:1" || sar == "N/A" || sar == "0:1" || sar.empty()) << "pixels of shape " << sar;
      continue;
    }
    // DV shows its picture 4:3 with pixels that are not square: the letterbox
    // keeps the source's shape as shown.
    EXPECT_EQ(Field(probe, video, "display_aspect_ratio"), "4:3");
    const TPictureBox box = ShownPicture(e.Output, e.Size.first, e.Size.second);
    if (box.Height <= 0) {
      ADD_FAILURE() << "no picture shown";
      continue;
    }
    const double pixelShape = e.Size.second == 480 ? 8.0 / 9.0 : 16.0 / 15.0;
    EXPECT_NEAR(box.Width * pixelShape / box.Height / e.Source.DisplayAspect, 1.0, 0.03)
        << "picture shown " << box.Width << "x" << box.Height;
  }

  // Refused rows and failed ones leave nothing; converted ones their file.
  std::set<std::string> onDisk;
  for (const auto& entry : fs::directory_iterator(tmp_ / "out")) onDisk.insert(entry.path().string());
  EXPECT_EQ(onDisk, outputs);
}

INSTANTIATE_TEST_SUITE_P(SourceKinds, EveryProfile, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<TSourceKind>& info) { return info.param.Name; });

}  // namespace
}  // namespace tavo::test

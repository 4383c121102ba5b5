// Whole conversions: every output is decoded again by the ffmpeg tools and
// checked for what was asked of it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "engine/job_records.h"
#include "media/main_thread.h"
#include "support/colour_clips.h"
#include "support/engine.h"
#include "support/ffprobe.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

using namespace tavo;
using namespace tavo::test;
namespace fs = std::filesystem;

namespace {

// --- what the ffmpeg tools say about a file ---

using TProbe = std::map<std::string, std::string>;

// Index of the n-th stream of a type ("video", "audio") in ffprobe's output, or -1.
int StreamIndex(const TProbe& p, const std::string& type, int n = 0) {
  // Walks ffprobe's flat keys streams.stream.N.index until one is missing. n-- == 0 is evaluated
  // only for streams of the asked type, so n counts matches. Example with n = 1: the first audio
  // stream compares 1 == 0 and leaves n at 0; the second audio stream matches.
  for (int i = 0; p.count("streams.stream." + std::to_string(i) + ".index"); ++i) {
    if (p.at("streams.stream." + std::to_string(i) + ".codec_type") == type && n-- == 0) return i;
  }
  // -1 when the file has fewer than n + 1 streams of that type.
  return -1;
}

// Counts by asking for the 0th, 1st, 2nd, … stream of the type until StreamIndex returns -1.
int StreamCount(const TProbe& p, const std::string& type) {
  int n = 0;
  while (StreamIndex(p, type, n) >= 0) ++n;
  return n;
}

// Looks only at the first stream of the type. It returns "" when there is no such stream or key,
// and Number then turns that into NaN.
std::string Field(const TProbe& p, const std::string& type, const std::string& key) {
  const int i = StreamIndex(p, type);
  if (i < 0) return "";
  auto it = p.find("streams.stream." + std::to_string(i) + "." + key);
  return it == p.end() ? "" : it->second;
}

// stod reads a leading number and ignores what follows, so "25\n" gives 25. Text it cannot read
// (empty, "N/A") becomes NaN instead of an exception, and any EXPECT comparing that NaN fails.
double Number(const std::string& text) {
  try {
    return std::stod(text);
  } catch (...) {
    return std::nan("");
  }
}

// "30000/1001" -> 29.97
double Rate(const std::string& text) {
  // Without a slash the text is a plain number. A denominator of 0, as in ffprobe's "0/0", gives
  // NaN instead of a division by zero.
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return Number(text);
  const double den = Number(text.substr(slash + 1));
  return den > 0 ? Number(text.substr(0, slash)) / den : std::nan("");
}

// Pictures a decoder gets out of the first video stream.
int VideoFrames(const std::string& file) {
  // -count_frames makes ffprobe decode the whole stream, so this counts decoded pictures, not
  // header claims.
  return int(
      Number(RunCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                        "stream=nb_read_frames -of csv=p=0 " +
                        ShellQuote(file))));
}

// Seconds starts as NaN, so a file without a readable sample rate fails every bound in
// ExpectOutput.
struct TAudioLength {
  double Seconds = std::nan("");
  double FrameSeconds = 0;  // the longest block the decoder gave
  double Rate = 0;
};

// How much sound a decoder gets out of the first audio stream.
TAudioLength AudioLength(const std::string& file) {
  // The sample rate of the first audio stream, used to turn sample counts into seconds.
  const double rate =
      Number(RunCommand("ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate "
                        "-of csv=p=0 " +
                        ShellQuote(file)));
  // One line per decoded audio frame, holding that frame's sample count.
  const std::string samples = RunCommand(
      "ffprobe -v error -select_streams a:0 -show_entries frame=nb_samples "
      "-of csv=p=0 " +
      ShellQuote(file));
  double total = 0, longest = 0;
  size_t pos = 0;
  // The last line may lack a newline; setting nl to the text's size still reads it.
  while (pos < samples.size()) {
    size_t nl = samples.find('\n', pos);
    if (nl == std::string::npos) nl = samples.size();
    const double n = std::atof(samples.substr(pos, nl - pos).c_str());
    total += n;
    longest = std::max(longest, n);
    pos = nl + 1;
  }
  // !(rate > 0) is also true for NaN, so a missing rate returns the NaN default.
  if (!(rate > 0)) return {};
  // Example: 88200 samples in frames of at most 1152 at 44100 Hz give {2.0, 0.026, 44100}.
  return {total / rate, longest / rate, rate};
}

// -count_packets counts packets without decoding them, so stream copies can be compared packet for
// packet.
int PacketCount(const std::string& file, const std::string& streamSpec) {
  return int(Number(RunCommand("ffprobe -v error -count_packets -select_streams " + streamSpec +
                               " -show_entries stream=nb_read_packets -of csv=p=0 " + ShellQuote(file))));
}

// What a full decode of every stream complains about; "" for a clean file.
std::string DecodeErrors(const std::string& file) {
  // 2>&1 folds ffmpeg's stderr into the returned text; status receives the command's exit status.
  int status = 0;
  std::string errors =
      RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(file) + " -map 0 -f null - 2>&1", &status);
  // A failing exit with no message still yields non-empty text, so EXPECT_EQ with "" fails.
  if (status != 0 && errors.empty()) errors = "ffmpeg exit status " + std::to_string(status);
  return errors;
}

// volumedetect's mean_volume or max_volume of the first audio stream, in dB.
double Volume(const std::string& file, const std::string& which) {
  // volumedetect prints lines such as "mean_volume: -20.5 dB" to stderr, which is why stderr is
  // redirected here.
  const std::string out =
      RunCommand("ffmpeg -nostdin -i " + ShellQuote(file) + " -map 0:a:0 -af volumedetect -f null - 2>&1");
  const size_t at = out.find(which + ": ");
  if (at == std::string::npos) return std::nan("");
  // Skips the key and ": " (hence + 2). stod stops before " dB".
  return Number(out.substr(at + which.size() + 2));
}

// The first picture of a file (or the one at seconds), as RGB bytes.
std::string FirstPictureRGB(const std::string& file, double seconds = -1) {
  // -ss is placed before -i, so it seeks the input. to_string writes 0.5 as "0.500000".
  const std::string seek = seconds >= 0 ? " -ss " + std::to_string(seconds) : "";
  // One picture as raw rgb24, so a 320x240 clip gives 230400 bytes, three per pixel.
  return RunCommand("ffmpeg -nostdin -v error" + seek + " -i " + ShellQuote(file) +
                    " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
}

double MeanDifference(const std::string& a, const std::string& b) {
  // 1e9 for unequal sizes or empty text, so a failed grab never looks closer than a real picture.
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
  // The mean absolute difference per byte, from 0 (same) to 255.
  return sum / double(a.size());
}

// Presentation times of the packets of one stream, in decoding order.
std::vector<double> PacketTimes(const std::string& file, const std::string& streamSpec) {
  // "N/A" and empty lines are skipped, so packets without a time add nothing.
  const std::string out = RunCommand("ffprobe -v error -select_streams " + streamSpec +
                                     " -show_entries packet=pts_time -of csv=p=0 " + ShellQuote(file));
  std::vector<double> times;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t nl = out.find('\n', pos);
    if (nl == std::string::npos) nl = out.size();
    const std::string line = out.substr(pos, nl - pos);
    if (!line.empty() && line != "N/A") times.push_back(Number(line));
    pos = nl + 1;
  }
  return times;
}

// Largest step between neighbouring presentation times, after sorting (B-frames
// reorder them); a hole or a jump back shows as a large step.
double LargestStep(std::vector<double> times) {
  // times is taken by value, so sorting leaves the caller's vector as it was.
  std::sort(times.begin(), times.end());
  double step = 0;
  for (size_t i = 1; i < times.size(); ++i) step = std::max(step, times[i] - times[i - 1]);
  return step;
}

// The length in seconds that every expectation assumes for the fixture clips.
constexpr double kClipSeconds = 2.0;

// What an output must look like once decoded.
struct TExpected {
  // Zero in Width, Height, FrameRate, SampleRate or Channels skips that check.
  std::string VideoCodec;  // "" = no video stream
  int Width = 0, Height = 0;
  double FrameRate = 0;
  double Seconds = kClipSeconds;
  std::string AudioCodec;  // "" = no audio stream
  int SampleRate = 0;
  int Channels = 0;
  // 0 means the sound must last Seconds.
  double AudioSeconds = 0;    // 0: Seconds
  // The most the video and audio start times may differ, in seconds. The wmv case widens it to 50
  // ms.
  double StartSlack = 0.040;  // most the two streams may start apart
};

// Decodes the file again and checks the stream counts, codecs, sizes, rates and lengths against e.
// SCOPED_TRACE labels each failure with what.
void ExpectOutput(const std::string& file, const TExpected& e, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_TRUE(fs::exists(file)) << file;
  const TProbe p = FFprobe(file);
  EXPECT_EQ(DecodeErrors(file), "");
  // Exactly one stream of a type when a codec is expected, none when the codec is "".
  EXPECT_EQ(StreamCount(p, "video"), e.VideoCodec.empty() ? 0 : 1);
  EXPECT_EQ(StreamCount(p, "audio"), e.AudioCodec.empty() ? 0 : 1);
  if (!e.VideoCodec.empty()) {
    EXPECT_EQ(Field(p, "video", "codec_name"), e.VideoCodec);
    if (e.Width) {
      EXPECT_EQ(Field(p, "video", "width"), std::to_string(e.Width));
    }
    if (e.Height) {
      EXPECT_EQ(Field(p, "video", "height"), std::to_string(e.Height));
    }
    // The frame count is checked only with a rate; 2 s at 15 fps must decode to 29–31 pictures.
    if (e.FrameRate) {
      EXPECT_NEAR(Rate(Field(p, "video", "avg_frame_rate")), e.FrameRate, 0.05);
      // Within one frame of the asked length.
      EXPECT_NEAR(VideoFrames(file), e.Seconds * e.FrameRate, 1.0);
    }
  }
  if (!e.AudioCodec.empty()) {
    EXPECT_EQ(Field(p, "audio", "codec_name"), e.AudioCodec);
    if (e.SampleRate) {
      EXPECT_EQ(Field(p, "audio", "sample_rate"), std::to_string(e.SampleRate));
    }
    if (e.Channels) {
      EXPECT_EQ(Field(p, "audio", "channels"), std::to_string(e.Channels));
      // WAV and ASF keep no layout for mono.
      const std::string layout = Field(p, "audio", "channel_layout");
      // Formats that report "unknown" skip the layout check. Otherwise 1 channel must be "mono"
      // and any other count "stereo".
      if (layout != "unknown") {
        EXPECT_EQ(layout, e.Channels == 1 ? "mono" : "stereo");
      }
    }
    // Encoders prime and pad to whole frames: the MP3 encoder's 1105 samples
    // of delay and a frame of padding stay under 3000 samples.
    const TAudioLength audio = AudioLength(file);
    const double expected = e.AudioSeconds > 0 ? e.AudioSeconds : e.Seconds;
    // At most 30 ms of sound may be missing.
    EXPECT_GE(audio.Seconds, expected - 0.03);
    // The upper slack is the larger of 3000 samples and two of the longest blocks. Example, MP3 at
    // 44100: max(0.068, 2 × 1152 / 44100 = 0.052) = 0.068 s.
    EXPECT_LE(audio.Seconds, expected + std::max(3000 / audio.Rate, 2 * audio.FrameSeconds));
  }
  if (!e.VideoCodec.empty() && !e.AudioCodec.empty()) {
    // Start times are compared only when both streams are present.
    const double v = Number(Field(p, "video", "start_time")), a = Number(Field(p, "audio", "start_time"));
    EXPECT_LT(std::abs(v - a), e.StartSlack) << "video starts at " << v << ", audio at " << a;
  }
}

// --- running jobs ---

// Waits on the calling (main) thread for a threaded run, carrying out what
// the worker hands the main thread meanwhile.
class TRunWatch {
 public:
  // Takes over the job's OnTerminate, so the watch must be built before Start; any earlier
  // OnTerminate is replaced.
  explicit TRunWatch(TFFmpeg& job) {
    job.OnTerminate = [this](TCustomFFmpeg&) { Set(ended_); };
  }
  // Sets the flag under the mutex and wakes a waiter in WaitFor.
  void Set(bool& flag) {
    std::lock_guard lock(mutex_);
    flag = true;
    changed_.notify_all();
  }
  // Runs the change under the same mutex, so several fields change together as one step for
  // WaitFor and for readers using Mutex().
  void Set(std::function<void()> change) {
    std::lock_guard lock(mutex_);
    change();
    changed_.notify_all();
  }
  // done() is always checked with the mutex held. The lock is released around
  // ProcessPendingMessages because the handlers it runs on this thread call Set, which takes the
  // same non-recursive mutex. The 10 ms wait keeps pumping messages even when nobody notifies. The
  // timeout is checked only between rounds.
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      lock.unlock();
      ProcessPendingMessages();
      lock.lock();
      changed_.wait_for(lock, std::chrono::milliseconds(10));
    }
    return true;
  }
  // Waits until OnTerminate has fired, by default for up to 60 s.
  bool WaitEnd(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    return WaitFor([this] { return ended_; }, timeout);
  }
  // For reading, under the same lock, the fields that handlers change through Set.
  std::mutex& Mutex() { return mutex_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
};

// Builds jobs the way a command line does: input, then options, then the output they apply to.
class TranscodeTest : public EngineTest {
 protected:
  std::string Out(const std::string& name) { return tmp_ / name; }

  // Options, then a file: the order in which a command line gives them.
  void Options(std::initializer_list<std::pair<const char*, const char*>> options) {
    for (const auto& [name, value] : options) Job().ParseOption(name, value);
  }
  void Input(const std::string& file) { ASSERT_TRUE(Job().AddInputFile(file)) << Job().LastErrMsg(); }
  // AddOutputFile returns a value above 0 on success. join asks for the inputs to be played one
  // after another into this output.
  void Output(const std::string& file, bool join = false) {
    ASSERT_GT(Job().AddOutputFile(file, join), 0) << Job().LastErrMsg();
  }
  // Start(false) returns when the run ends. A completed run must also carry no error.
  void RunToEnd() {
    ASSERT_TRUE(Job().Start(false)) << Job().ErrorText();
    EXPECT_FALSE(Job().HasError()) << Job().ErrorText();
    EXPECT_TRUE(Job().Completed());
  }
  // Replaces the job, so no handlers or options carry over from the previous case.
  void NewJob() { job_ = std::make_unique<TFFmpeg>(); }

  // A small clip made by the ffmpeg CLI for one test.
  std::string MakeClip(const std::string& name, const std::string& ffmpegArgs) {
    const std::string file = Out(name);
    int status = 0;
    const std::string err =
        RunCommand("ffmpeg -nostdin -v error -y " + ffmpegArgs + " " + ShellQuote(file) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << err;
    return file;
  }

  TTempDir tmp_;
};

// --- conversions ---

TEST_F(TranscodeTest, ConvertsToTheAskedParameters) {
  // TExpected is filled in field order: video codec, width, height, rate, seconds, audio codec,
  // sample rate, channels.
  const struct {
    std::string Source;
    std::vector<std::pair<const char*, const char*>> Options;
    std::string Output;
    TExpected Expected;
  } cases[] = {
      {"clip.mp4",
       {{"vcodec", "mpeg4"}, {"s", "160x120"}, {"r", "15"}, {"acodec", "libmp3lame"}, {"ar", "22050"}, {"ac", "2"}},
       "small.avi",
       {"mpeg4", 160, 120, 15, kClipSeconds, "mp3", 22050, 2}},
      {"clip.mkv",
       {{"vcodec", "libx264"}, {"acodec", "aac"}, {"ar", "44100"}, {"ac", "1"}},
       "from_mkv.mp4",
       {"h264", 320, 240, 25, kClipSeconds, "aac", 44100, 1}},
      {"clip_ntsc.mpg",
       {{"vcodec", "mpeg4"}, {"s", "176x120"}, {"acodec", "libvorbis"}, {"ar", "32000"}},
       "ntsc.mkv",
       {"mpeg4", 176, 120, 30000.0 / 1001, kClipSeconds, "vorbis", 32000, 1}},
      {"clip.mov",
       {{"vcodec", "flv"}, {"acodec", "libmp3lame"}, {"ac", "2"}},
       "from_mov.flv",
       {"flv1", 320, 240, 24, kClipSeconds, "mp3", 44100, 2}},
  };
  // Each case runs on a fresh job. Its options come after the input and before the output, so they
  // apply to that output.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Source + " -> " + c.Output);
    NewJob();
    Input(Fixture(c.Source));
    for (const auto& [name, value] : c.Options) Job().ParseOption(name, value);
    Output(Out(c.Output));
    RunToEnd();
    ExpectOutput(Out(c.Output), c.Expected, c.Output);
  }
}

// Every case converts the same mono 44100 Hz clip. The targets set their own codecs and sizes, and
// a channel count of 0 skips the channel check where the target's layout is not pinned down.
TEST_F(TranscodeTest, EveryContainerDecodesWithoutErrors) {
  using O = std::vector<std::pair<const char*, const char*>>;
  const struct {
    std::string Output;
    O Options;
    TExpected Expected;
  } cases[] = {
      {"out.mp4", O{{"vcodec", "mpeg4"}, {"acodec", "aac"}}, {"mpeg4", 320, 240, 25, 2, "aac", 44100, 1}},
      {"out.avi", O{{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}}, {"mpeg4", 320, 240, 25, 2, "mp3", 44100, 1}},
      {"out.mov", O{{"vcodec", "libx264"}, {"acodec", "aac"}}, {"h264", 320, 240, 25, 2, "aac", 44100, 1}},
      {"out.mkv", O{{"vcodec", "libx264"}, {"acodec", "libvorbis"}}, {"h264", 320, 240, 25, 2, "vorbis", 44100, 1}},
      {"out.flv", O{{"vcodec", "flv"}, {"acodec", "libmp3lame"}}, {"flv1", 320, 240, 25, 2, "mp3", 44100, 1}},
      {"out.3gp",
       O{{"vcodec", "h263"}, {"s", "176x144"}, {"acodec", "aac"}, {"ar", "8000"}},
       {"h263", 176, 144, 25, 2, "aac", 8000, 1}},
      {"vcd.mpg", O{{"target", "pal-vcd"}}, {"mpeg1video", 352, 288, 25, 2, "mp2", 44100, 2}},
      {"svcd.mpg", O{{"target", "pal-svcd"}}, {"mpeg2video", 480, 576, 25, 2, "mp2", 44100, 0}},
      {"dvd.mpg", O{{"target", "pal-dvd"}}, {"mpeg2video", 720, 576, 25, 2, "ac3", 48000, 0}},
      {"out.ts", O{{"vcodec", "mpeg2video"}, {"acodec", "mp2"}}, {"mpeg2video", 320, 240, 25, 2, "mp2", 44100, 1}},
      {"out.dv", O{{"target", "pal-dv"}}, {"dvvideo", 720, 576, 25, 2, "pcm_s16le", 48000, 2}},
      // The WMA encoder primes one 2048-sample frame (46 ms): the muxer moves
      // the picture by as much, as it does for the ffmpeg CLI.
      {"out.wmv", O{{"vcodec", "wmv2"}, {"acodec", "wmav2"}}, {"wmv2", 320, 240, 25, 2, "wmav2", 44100, 1, 0, 0.050}},
      {"out.mp3", O{{"vn", "1"}, {"acodec", "libmp3lame"}}, {"", 0, 0, 0, 2, "mp3", 44100, 1}},
      {"out.m4a", O{{"vn", "1"}, {"acodec", "aac"}}, {"", 0, 0, 0, 2, "aac", 44100, 1}},
      {"out.wav", O{{"vn", "1"}, {"acodec", "pcm_s16le"}}, {"", 0, 0, 0, 2, "pcm_s16le", 44100, 1}},
      {"out.ogg", O{{"vn", "1"}, {"acodec", "libvorbis"}}, {"", 0, 0, 0, 2, "vorbis", 44100, 1}},
      {"out.ac3", O{{"vn", "1"}, {"acodec", "ac3"}}, {"", 0, 0, 0, 2, "ac3", 44100, 1}},
  };
  // Each output is decoded in full by ffmpeg, so container or stream errors show up as text from
  // DecodeErrors.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Output);
    NewJob();
    Input(Fixture("clip.mp4"));
    for (const auto& [name, value] : c.Options) Job().ParseOption(name, value);
    Output(Out(c.Output));
    RunToEnd();
    ExpectOutput(Out(c.Output), c.Expected, c.Output);
  }
}

TEST_F(TranscodeTest, DevicePresetKeepsTheEncodersOwnDefaults) {
  Input(Fixture("clip.mp4"));
  // The psp preset adds to libx264's defaults instead of replacing them; the level and open_gop
  // checks below show it.
  Options({{"vcodec", "libx264"}, {"vpre", "psp"}, {"acodec", "aac"}});
  const std::string out = Out("psp.mp4");
  Output(out);
  RunToEnd();
  ExpectOutput(out, {"h264", 320, 240, 25, kClipSeconds, "aac", 44100, 1}, "psp");
  // ffprobe reports level 3.0 as "30".
  EXPECT_EQ(Field(FFprobe(out), "video", "level"), "30");
  // The preset's "flags=+loop" adds to libx264's default flags, which ask for
  // closed GOPs (what players of devices expect); the encoder writes its
  // settings into the stream.
  const std::string bytes = ReadBytes(out);
  // The settings string that libx264 writes into the stream contains " open_gop=0 " when GOPs are
  // closed.
  EXPECT_NE(bytes.find(" open_gop=0 "), std::string::npos) << "the preset opened the GOPs";
}

TEST_F(TranscodeTest, StreamCopyKeepsEveryPacket) {
  const struct {
    std::string Source, Output;
  } cases[] = {
      {"clip.mkv", "copy.mp4"}, {"clip.mp4", "copy.mkv"}, {"clip.avi", "copy_avi.mkv"}, {"clip.ts", "copy_ts.mkv"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Source + " -> " + c.Output);
    NewJob();
    Input(Fixture(c.Source));
    Options({{"vcodec", "copy"}, {"acodec", "copy"}});
    Output(Out(c.Output));
    RunToEnd();
    const TProbe in = FFprobe(Fixture(c.Source)), out = FFprobe(Out(c.Output));
    EXPECT_EQ(DecodeErrors(Out(c.Output)), "");
    for (const char* type : {"video", "audio"}) {
      EXPECT_EQ(Field(out, type, "codec_name"), Field(in, type, "codec_name")) << type;
      EXPECT_EQ(StreamCount(out, type), 1) << type;
    }
    // Copying may neither drop nor add packets in either stream.
    EXPECT_EQ(PacketCount(Out(c.Output), "v:0"), PacketCount(Fixture(c.Source), "v:0"));
    EXPECT_EQ(PacketCount(Out(c.Output), "a:0"), PacketCount(Fixture(c.Source), "a:0"));
    const double v = Number(Field(out, "video", "start_time")), a = Number(Field(out, "audio", "start_time"));
    // The copied streams still start within 40 ms of each other.
    EXPECT_LT(std::abs(v - a), 0.040) << "video starts at " << v << ", audio at " << a;
  }
}

TEST_F(TranscodeTest, StartAndDurationCutWhereAsked) {
  const struct {
    const char* Start;  // nullptr: not given
    const char* Duration;
    double StartSeconds, Seconds;
  } cases[] = {{"0.5", "1", 0.5, 1.0}, {"1", nullptr, 1.0, 1.0}, {nullptr, "0.6", 0.0, 0.6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("ss ") + (c.Start ? c.Start : "-") + " t " + (c.Duration ? c.Duration : "-"));
    NewJob();
    Input(Fixture("clip.mp4"));
    // Given after the input, so ss and t apply to the output added below, like output options on
    // the CLI.
    if (c.Start) Job().ParseOption("ss", c.Start);
    if (c.Duration) Job().ParseOption("t", c.Duration);
    // qscale 2 keeps the pictures close enough to the source for the comparisons below.
    Options({{"vcodec", "mpeg4"}, {"qscale", "2"}, {"acodec", "aac"}});
    const std::string out = Out("cut.mp4");
    Output(out);
    RunToEnd();
    ExpectOutput(out, {"mpeg4", 320, 240, 25, c.Seconds, "aac", 44100, 1}, "cut");
    // The first picture is the source's picture at the start asked for, not
    // one a few frames away.
    const std::string first = FirstPictureRGB(out);
    // The output's first picture must be closer to the source at the asked start than to the
    // source 0.2 s later.
    const double here = MeanDifference(first, FirstPictureRGB(Fixture("clip.mp4"), c.StartSeconds));
    const double later = MeanDifference(first, FirstPictureRGB(Fixture("clip.mp4"), c.StartSeconds + 0.2));
    EXPECT_LT(here, later) << "the cut starts elsewhere";
    // Only with a start above 0 is there a picture 0.2 s earlier to compare with.
    if (c.StartSeconds > 0) {
      EXPECT_LT(here, MeanDifference(first, FirstPictureRGB(Fixture("clip.mp4"), c.StartSeconds - 0.2)));
    }
  }
}

TEST_F(TranscodeTest, JoinedClipsPlayOneAfterAnother) {
  // The same join is set up twice: through job records with Join, and through AddOutputFile(file,
  // true).
  for (const bool byRecord : {false, true}) {
    SCOPED_TRACE(byRecord ? "job records" : "AddOutputFile(file, true)");
    NewJob();
    const std::string out = Out(byRecord ? "joined_record.mp4" : "joined.mp4");
    for (const char* source : {"clip.mp4", "clip.avi", "clip.mp4"}) {
      TInputOptions in;
      // Default input options add each source as it is, giving three inputs: mp4, avi, mp4.
      ASSERT_TRUE(ApplyInputOptions(Job(), in, Fixture(source))) << Job().LastErrMsg();
    }
    if (byRecord) {
      TOutputOptions o;
      o.VideoCodec = "mpeg4";
      o.AudioCodec = "aac";
      o.Join = true;
      ASSERT_GT(ApplyOutputOptions(Job(), o, out), 0) << Job().LastErrMsg();
    } else {
      Options({{"vcodec", "mpeg4"}, {"acodec", "aac"}});
      Output(out, true);
    }
    RunToEnd();
    // The sound expected is the sum of the three sources' decoded sound, not 3 × 2 s, since their
    // audio lengths may differ from the picture's.
    const double audioSeconds = 2 * AudioLength(Fixture("clip.mp4")).Seconds + AudioLength(Fixture("clip.avi")).Seconds;
    ExpectOutput(out, {"mpeg4", 320, 240, 25, 3 * kClipSeconds, "aac", 44100, 1, audioSeconds}, out);
    // Continuous: no hole and no overlap where one clip meets the next.
    const std::vector<double> video = PacketTimes(out, "v:0");
    ASSERT_FALSE(video.empty());
    // No gap between pictures reaches 1.5 frames at 25 fps (60 ms), so no hole where clips meet.
    EXPECT_LT(LargestStep(video), 1.5 / 25);
    // The end is the last picture's time plus one frame (40 ms) and must land on 6 s within one
    // frame.
    const double end = *std::max_element(video.begin(), video.end()) + 1.0 / 25;
    EXPECT_NEAR(end, 3 * kClipSeconds, 1.0 / 25 + 1e-3) << "the last picture ends elsewhere";
    const std::vector<double> audio = PacketTimes(out, "a:0");
    ASSERT_FALSE(audio.empty());
    // 1.5 AAC frames of 1024 samples at 44100 Hz come to about 35 ms.
    EXPECT_LT(LargestStep(audio), 1.5 * 1024 / 44100);
  }
}

TEST_F(TranscodeTest, CustomHookPaintsThePictures) {
  std::atomic<int> calls{0};
  // update = true makes the job encode the painted bitmap.
  Job().OnCustomHook = [&](TCustomFFmpeg&, FrameBitmap& bitmap, bool&, bool& update, int64_t, int) {
    ++calls;
    for (int y = 0; y < bitmap.Height(); ++y) {
      uint8_t* row = bitmap.Row(y);
      for (int x = 0; x < bitmap.Width(); ++x) {
        // The bitmap is laid out three bytes per pixel in blue, green, red order, so byte 2 of
        // each pixel is red.
        row[3 * x] = 0;  // blue, green, red
        row[3 * x + 1] = 0;
        row[3 * x + 2] = 255;
      }
    }
    update = true;
  };
  Input(Fixture("clip.mp4"));
  Job().SetCustomHook(true);
  Options({{"vcodec", "mpeg4"}, {"qscale", "2"}, {"an", "1"}});
  const std::string out = Out("red.avi");
  Output(out);
  RunToEnd();
  // 2 s at 25 fps means one hook call per picture, 50 in all.
  EXPECT_EQ(calls.load(), 50);
  ExpectOutput(out, {"mpeg4", 320, 240, 25, kClipSeconds, "", 0, 0}, "hooked");
  const std::string rgb = FirstPictureRGB(out);
  // One rgb24 picture of 320x240 is 230400 bytes.
  ASSERT_EQ(rgb.size(), size_t(320 * 240 * 3));
  int notRed = 0;
  for (size_t i = 0; i < rgb.size(); i += 3) {
    // Tolerances of 220 and 40 leave room for the encoder's loss. In rgb24 byte 0 is red.
    if (uint8_t(rgb[i]) < 220 || uint8_t(rgb[i + 1]) > 40 || uint8_t(rgb[i + 2]) > 40) ++notRed;
  }
  EXPECT_EQ(notRed, 0) << "pixels that are not red in the first picture";
}

// The hook gets the picture in the colours players show (BT.709 HD bars by
// their matrix, HLG bars tone-mapped for an 8-bit output), and a hook that
// hands it back unchanged leaves the output's colours as they were.
TEST_F(TranscodeTest, CustomHookSeesTheColoursPlayersShow) {
  const std::string bt709 = Out("bt709.mp4"), hlg = Out("hlg.mp4");
  ASSERT_NO_FATAL_FAILURE(MakeSdrBars(bt709, "1280x720", "bt709"));
  ASSERT_NO_FATAL_FAILURE(MakeHdrBars(hlg, "arib-std-b67"));
  const std::string hlgLook = CliToneMapChain("arib-std-b67", 1000);
  const struct {
    std::string Source;
    std::string Reference;  // the CLI's filters
    TBars Bars;
  } cases[] = {{bt709, "", HdBars()}, {hlg, hlgLook, HdBars(true)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Source);
    NewJob();
    std::mutex lock;
    TRgbPicture hooked;
    // Only the first picture is kept (hooked.Width is still 0 until then). The lock is there
    // because the hook and the test's check may run on different threads.
    Job().OnCustomHook = [&](TCustomFFmpeg&, FrameBitmap& bitmap, bool& stop, bool& update, int64_t, int) {
      TRgbPicture picture = PictureOf(bitmap);
      std::lock_guard guard(lock);
      if (!hooked.Width) hooked = std::move(picture);
      update = true;
      stop = false;
    };
    Input(c.Source);
    Job().SetCustomHook(true);
    Options({{"vcodec", "libx264"}, {"pix_fmt", "yuv420p"}, {"an", "1"}});
    const std::string out = Out("hooked.mp4");
    Output(out);
    RunToEnd();
    // The CLI's rendering of the source's first picture through the case's filters; bt709 uses no
    // filters.
    const TRgbPicture reference = FilteredPicture(c.Source, c.Reference, 0);
    std::string worst;
    {
      std::lock_guard guard(lock);
      ASSERT_EQ(hooked.Width, reference.Width);
      // Per patch of the bars, the hook's picture may differ from the reference by at most 4;
      // worst names the patch that differed most.
      EXPECT_LE(PatchDifference(hooked, reference, c.Bars, worst), 4) << "hook " << worst;
    }
    // The encoded output gets one more unit of slack than the hook's picture.
    EXPECT_LE(PatchDifference(FilteredPicture(out, "", 0), reference, c.Bars, worst), 5) << "output " << worst;
  }
}

TEST_F(TranscodeTest, VolumeScalesTheLevel) {
  const double source = Volume(Fixture("clip.mp4"), "mean_volume");
  ASSERT_FALSE(std::isnan(source));
  const struct {
    const char* Volume;
    double Gain;  // dB; NaN: silence
  } cases[] = {{"256", 0.0}, {"512", 6.02}, {"128", -6.02}, {"0", std::nan("")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("vol ") + c.Volume);
    NewJob();
    Input(Fixture("clip.mp4"));
    Options({{"vn", "1"}, {"acodec", "pcm_s16le"}, {"vol", c.Volume}});
    const std::string out = Out(std::string("vol") + c.Volume + ".wav");
    Output(out);
    RunToEnd();
    if (std::isnan(c.Gain)) {
      // Silence has no finite mean level, so the peak is checked instead.
      EXPECT_LT(Volume(out, "max_volume"), -85.0) << "not silent";
    } else {
      // The gain is measured against the source's own mean level, within 0.5 dB.
      EXPECT_NEAR(Volume(out, "mean_volume") - source, c.Gain, 0.5);
    }
  }
}

TEST_F(TranscodeTest, TwoPassEncodingUsesTheFirstPassStatistics) {
  const std::string prefix = tmp_ / "stats";
  // Both passes share the passlogfile prefix, so pass 2 reads what pass 1 wrote.
  auto encode = [&](const char* pass, const std::string& out) {
    NewJob();
    Input(Fixture("clip.mp4"));
    Options({{"vcodec", "mpeg4"}, {"b", "200000"}, {"an", "1"}, {"pass", pass}});
    Job().ParseOption("passlogfile", prefix);
    Output(out);
    RunToEnd();
  };
  encode("1", Out("pass1.avi"));
  // Pass 1 writes its statistics to prefix + "-0.log".
  ASSERT_TRUE(fs::exists(prefix + "-0.log"));
  EXPECT_GT(fs::file_size(prefix + "-0.log"), 0u);
  encode("2", Out("pass2.avi"));
  ExpectOutput(Out("pass2.avi"), {"mpeg4", 320, 240, 25, kClipSeconds, "", 0, 0}, "pass 2");
  // With the statistics the rate control meets the bit rate better than the
  // first pass did on its own.
  EXPECT_LT(fs::file_size(Out("pass2.avi")), fs::file_size(Out("pass1.avi")));

  // Without statistics the second pass cannot run.
  NewJob();
  Input(Fixture("clip.mp4"));
  Options({{"vcodec", "mpeg4"}, {"an", "1"}, {"pass", "2"}});
  // A prefix whose log was never written, so the run must fail with a message naming pass-2.
  Job().ParseOption("passlogfile", tmp_ / "missing");
  Output(Out("nostats.avi"));
  Job().Start(false);
  EXPECT_TRUE(Job().HasError());
  EXPECT_NE(Job().ErrorText().find("pass-2"), std::string::npos) << Job().ErrorText();
  EXPECT_FALSE(Job().Completed());
}

// --- run control ---

// A stopped run is no whole conversion: its partial file goes, and what had
// the output's name before is left as it was.
TEST_F(TranscodeTest, StopLeavesNothingButWhatWasThere) {
  TRunWatch watch(Job());
  bool progressed = false;
  Job().ProgressInterval = 20000;
  Job().OnProgress = [&](TCustomFFmpeg&, int fileIndex, int, int, float, float, int64_t, int64_t, int64_t) {
    // Only a report with a file index of zero or more counts as progress during the run.
    if (fileIndex >= 0) watch.Set(progressed);
  };
  // Reading at the clip's own pace leaves time to stop the run while it is still writing.
  Job().ParseOption("re", "1");  // reads at the clip's own pace: about 2 s
  Input(Fixture("clip.mp4"));
  Options({{"vcodec", "mpeg4"}, {"acodec", "aac"}});
  const std::string out = Out("stopped.mp4");
  // Content the output path holds before the run, which must survive the stop.
  WriteBytes(out, "what was there");
  Output(out);
  ASSERT_TRUE(Job().Start(true)) << Job().ErrorText();
  ASSERT_TRUE(watch.WaitFor([&] { return progressed; }, std::chrono::seconds(30)));
  // While running, the output goes to out + ".partial" and the file under the final name keeps its
  // old content.
  EXPECT_GT(fs::file_size(out + ".partial"), 0u) << "written under its partial name";
  EXPECT_EQ(ReadBytes(out), "what was there");
  Job().Stop(true);
  ASSERT_TRUE(watch.WaitEnd());
  EXPECT_FALSE(Job().Completed());
  EXPECT_FALSE(Job().HasError()) << Job().ErrorText();
  EXPECT_TRUE(Job().Terminated());
  EXPECT_EQ(ReadBytes(out), "what was there");
  EXPECT_FALSE(fs::exists(out + ".partial"));
  // A stopped run names no finished file.
  EXPECT_TRUE(Job().FinishedFiles().empty());
}

TEST_F(TranscodeTest, PauseHoldsTheRunUntilResumed) {
  TRunWatch watch(Job());
  bool paused = false;
  int reports = 0;
  int64_t reportedSize = 0;
  // Reports as often as the job allows, so the first report mid-run comes early.
  Job().ProgressInterval = 1;
  Job().OnProgress = [&](TCustomFFmpeg& sender, int fileIndex, int, int, float, float, int64_t size, int64_t, int64_t) {
    // reports, reportedSize and paused change together under the watch's mutex, and the test reads
    // them under the same lock.
    watch.Set([&] {
      ++reports;
      reportedSize = size;
      // The run is paused once, at the first report with a file index of zero or more.
      if (fileIndex >= 0 && !paused) {
        sender.Pause();
        paused = true;
      }
    });
  };
  Input(Fixture("clip.mp4"));
  Options({{"vcodec", "mpeg4"}, {"acodec", "aac"}});
  const std::string out = Out("paused.mkv");
  Output(out);
  ASSERT_TRUE(Job().Start(true)) << Job().ErrorText();
  ASSERT_TRUE(watch.WaitFor([&] { return paused; }, std::chrono::seconds(30)));
  EXPECT_TRUE(Job().Paused());
  // Gives the worker time to reach the point where it holds, so the snapshot below is taken while
  // it is already held.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // up to the next pause point
  int reportsBefore;
  int64_t sizeBefore;
  {
    std::lock_guard lock(watch.Mutex());
    reportsBefore = reports;
    sizeBefore = reportedSize;
  }
  // Nothing moves to the final name before the run ends.
  EXPECT_FALSE(fs::exists(out)) << "nothing under the final name before the end";
  const auto fileBefore = fs::file_size(out + ".partial");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  {
    std::lock_guard lock(watch.Mutex());
    EXPECT_EQ(reports, reportsBefore) << "the run went on while paused";
    EXPECT_EQ(reportedSize, sizeBefore);
  }
  // The partial file must not grow during 300 ms of pause.
  EXPECT_EQ(fs::file_size(out + ".partial"), fileBefore);
  Job().Resume();
  EXPECT_FALSE(Job().Paused());
  ASSERT_TRUE(watch.WaitEnd()) << "no end after Resume";
  EXPECT_TRUE(Job().Completed());
  EXPECT_FALSE(Job().HasError()) << Job().ErrorText();
  // After Resume, the run finishes into a complete output, as though it had never paused.
  ExpectOutput(out, {"mpeg4", 320, 240, 25, kClipSeconds, "aac", 44100, 1}, "resumed");
}

TEST_F(TranscodeTest, StopWhilePausedEndsTheRun) {
  TRunWatch watch(Job());
  bool paused = false;
  Job().ProgressInterval = 1;
  Job().OnProgress = [&](TCustomFFmpeg& sender, int fileIndex, int, int, float, float, int64_t, int64_t, int64_t) {
    // Reports with a negative file index leave the run going.
    if (fileIndex < 0) return;
    watch.Set([&] {
      if (!paused) sender.Pause();
      paused = true;
    });
  };
  Input(Fixture("clip.mp4"));
  Options({{"vcodec", "mpeg4"}, {"acodec", "aac"}});
  const std::string out = Out("paused_stopped.mp4");
  Output(out);
  ASSERT_TRUE(Job().Start(true)) << Job().ErrorText();
  ASSERT_TRUE(watch.WaitFor([&] { return paused; }, std::chrono::seconds(30)));
  Job().Stop(false);
  // If Stop alone does not end a paused run, the failure is recorded and Resume lets the run end,
  // so the test does not leave a job running.
  if (!watch.WaitEnd(std::chrono::seconds(10))) {
    ADD_FAILURE() << "a paused run does not end on Stop";
    Job().Resume();
    ASSERT_TRUE(watch.WaitEnd());
  }
  EXPECT_FALSE(Job().Completed());
  EXPECT_FALSE(Job().HasError()) << Job().ErrorText();
  // A run stopped while paused leaves neither the final file nor the partial one.
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(out + ".partial"));
}

// --- inputs that are not what they claim ---

TEST_F(TranscodeTest, BrokenInputsEndCleanly) {
  // A good clip followed by noise.
  const std::string noisy = Out("noise_after.mkv");
  {
    std::string bytes = ReadBytes(Fixture("clip.mkv"));
    std::mt19937 random(7);
    // Seed 7 makes the 200000 bytes of noise the same in every run.
    for (int i = 0; i < 200000; ++i) bytes += char(random() & 0xff);
    WriteBytes(noisy, bytes);
  }
  // A clip cut in the middle of its data.
  const std::string cut = Out("cut_short.mkv");
  {
    const std::string bytes = ReadBytes(Fixture("clip.mkv"));
    // Keeps the first 60 % of the clip's bytes.
    WriteBytes(cut, bytes.substr(0, bytes.size() * 6 / 10));
  }
  // Sound that starts half a second after the picture.
  const std::string late = MakeClip("late_audio.mkv",
                                    "-f lavfi -i testsrc=size=160x120:rate=25 -itsoffset 0.5 -f lavfi -i "
                                    "sine=frequency=440:sample_rate=44100 -t 2 -map 0:v -map 1:a -c:v libx264 "
                                    "-preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
  const struct {
    std::string File;
    bool MayFail;   // a clean error is as good as a playable output
    // The fewest pictures a playable output must decode to, out of the clip's 50.
    int MinFrames;  // of a playable output
  } cases[] = {
      {Fixture("truncated.mp4"), true, 0},
      {Fixture("text.mp4"), true, 0},
      {Fixture("empty.mp4"), true, 0},
      {noisy, true, 45},
      {cut, true, 10},
      {late, false, 45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    NewJob();
    // Refusing an input is acceptable only for a case that may fail, and it must come with a
    // message.
    if (!Job().AddInputFile(c.File)) {
      EXPECT_FALSE(Job().LastErrMsg().empty());
      EXPECT_TRUE(c.MayFail) << Job().LastErrMsg();
      continue;
    }
    Options({{"vcodec", "mpeg4"}, {"acodec", "aac"}});
    const std::string out = Out("from_broken.mp4");
    Output(out);
    // Built after the output is added and before Start, so its OnTerminate is in place for the
    // run.
    TRunWatch watch(Job());
    ASSERT_TRUE(Job().Start(true)) << Job().ErrorText();
    // A run still going after 60 s is stopped, so the next case starts without it.
    if (!watch.WaitEnd(std::chrono::seconds(60))) {
      ADD_FAILURE() << "the run hangs";
      Job().Stop(true);
      continue;
    }
    // An error is acceptable only with text and only for a case that may fail; the late-audio clip
    // must convert.
    if (Job().HasError()) {
      EXPECT_FALSE(Job().ErrorText().empty());
      EXPECT_TRUE(c.MayFail) << Job().ErrorText();
      continue;
    }
    EXPECT_TRUE(Job().Completed());
    EXPECT_EQ(DecodeErrors(out), "");
    // A completed output must decode cleanly and keep at least MinFrames pictures, e.g. 45 for the
    // clip followed by noise.
    EXPECT_GE(VideoFrames(out), c.MinFrames);
  }
}

}  // namespace

// Job records: their fresh values, the extra options text, the date helpers,
// and jobs built from records alone on real media.
#include "engine/job_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ffmpeg.h"
#include "support/fixtures.h"
#include "support/libraries.h"
#include "support/temp_dir.h"

namespace tavo {
namespace {

// --- records -----------------------------------------------------------------

TEST(JobRecordValues, InputRecordStartsUnset) {
  // Every field gets a non-default value first, so each later check proves that Reset overwrote
  // it. The final comparison with a value-initialised record shows that Reset and default
  // construction agree.
  TInputOptions in;
  in.FileName = "a.mp4";
  in.FileFormat = "mp4";
  in.StartTime = 5;
  in.ProgramID = 3;
  in.ExtOptions = "ar=1";
  in.Reserved1 = in.Reserved2 = 7;
  in.Reset();
  EXPECT_EQ(in.FileName, "");
  EXPECT_EQ(in.FileFormat, "");
  EXPECT_EQ(in.StartTime, INT64_MIN);
  EXPECT_EQ(in.ProgramID, -1);
  EXPECT_EQ(in.ExtOptions, "");
  EXPECT_EQ(in.Reserved1, 0);
  EXPECT_EQ(in.Reserved2, 0);
  EXPECT_EQ(in, TInputOptions{});
}

// Only a nested Info field and two plain fields are changed. The equality with a fresh record
// still checks every member, including those inside Info.
TEST(JobRecordValues, OutputRecordStartsUnset) {
  TOutputOptions o;
  o.MaxRate = 5;
  o.Info.Title = "x";
  o.Target = 2;
  o.Reset();
  EXPECT_EQ(o, TOutputOptions{});

  // Each string member named here must come back empty. A member missing from this list is still
  // covered by the equality check above.
  for (const std::string* text :
       {&o.FileName, &o.Description, &o.FileFormat, &o.AudioCodec, &o.AudioPreset, &o.AudioLanguage, &o.AudioTag,
        &o.VideoCodec, &o.VideoPreset, &o.FrameRate, &o.FrameSize, &o.AspectRatio, &o.VideoTag, &o.VideoFilters,
        &o.VideoLanguage, &o.SubtitleCodec, &o.SubtitlePreset, &o.SubtitleLanguage, &o.ExtOptions})
    EXPECT_EQ(*text, "");
  // -1 is the unset marker for these int fields. AudioSyncMethod, Target, TargetNorm and
  // TargetFallbackNorm are checked on their own below because they start at other values.
  for (int value : {o.PacketSize, o.MuxRate, o.AudioVolume, o.AudioChannels, o.AudioSampleRate, o.AudioBitrate,
                    o.AudioBitrateTolerance, o.CropTop, o.CropBottom, o.CropLeft, o.CropRight, o.GopSize,
                    o.VideoBitrate, o.MaxRate, o.MinRate, o.VideoBitrateTolerance, o.BufSize, o.VideoSyncMethod})
    EXPECT_EQ(value, -1);
  for (bool flag : {o.DisableAudio, o.DisableVideo, o.DisableSubtitle, o.InputSync, o.CopyTimestamps,
                    o.CustomHook, o.Join})
    EXPECT_FALSE(flag);
  // Exact float equality holds because -1.0f is exactly representable.
  EXPECT_EQ(o.MuxDelay, -1.0f);
  EXPECT_EQ(o.MuxPreload, -1.0f);
  // Unlike the -1 ints above, the sync method starts at 0.
  EXPECT_EQ(o.AudioSyncMethod, 0);
  // INT64_MIN, not -1, marks an unset start time or duration. It leaves every non-negative
  // microsecond value free for use.
  EXPECT_EQ(o.StartTime, INT64_MIN);
  EXPECT_EQ(o.Duration, INT64_MIN);
  EXPECT_EQ(o.Target, 0);
  EXPECT_EQ(o.TargetNorm, 0);
  // This is the one field in the record that starts at 1.
  EXPECT_EQ(o.TargetFallbackNorm, 1);
  EXPECT_EQ(o.Reserved1, 0);
  EXPECT_EQ(o.Reserved2, 0);

  // Info is reset along with its parent. Its timestamp starts at -1.0, the value later treated as
  // giving no recording time.
  const TStreamInfo& info = o.Info;
  EXPECT_EQ(info.Timestamp, -1.0);
  EXPECT_EQ(info.Year, -1);
  EXPECT_EQ(info.Track, -1);
  for (const std::string* text : {&info.Title, &info.Author, &info.Copyright, &info.Comment, &info.Album, &info.Genre})
    EXPECT_EQ(*text, "");
}

// --- extra options text -----------------------------------------------------------

struct TSplitCase {
  // The case label is printed with a failure so the failing row can be found.
  const char* What;
  std::string Text;
  // The expected entries in order. An empty vector means the text yields no entries.
  std::vector<TExtOption> Lines;
};

TEST(ExtOptionsText, SplitsIntoNamedLines) {
  // The rows pin the rules together. The whole text is trimmed once, but inner lines are not: "
  // padded " keeps both spaces. Only the name is lowercased. Only a complete, upper-case "<CRLF>"
  // counts as a break. The split happens at the first '=' only. Empty lines are dropped while an
  // empty name is kept. Lowercasing touches only ASCII letters: in the last row only Q changes and
  // the other bytes pass through.
  const TSplitCase cases[] = {
      {"plain", "acodec=mp2", {{"acodec", "mp2"}}},
      {"text trimmed, name lowercased, value kept", "  ACodec=MP2 \r\n", {{"acodec", "MP2"}}},
      {"every line break", "a=1\r\nb=2\rc=3\nd=4", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}},
      {"written-out breaks", "ar=22050<CRLF>ac=1<CRLF>", {{"ar", "22050"}, {"ac", "1"}}},
      {"only breaks", "<CRLF><CRLF>\r\n", {}},
      {"marker is case-sensitive", "a=1<crlf>b=2", {{"a", "1<crlf>b=2"}}},
      {"cut-off marker", "a=1<CRLF", {{"a", "1<CRLF"}}},
      {"split at the first =", "vf=scale=320:240", {{"vf", "scale=320:240"}}},
      {"no =", "an\nNewAudio", {{"an", ""}, {"newaudio", ""}}},
      {"inner values not trimmed", "x= padded \ny=1", {{"x", " padded "}, {"y", "1"}}},
      {"empty lines dropped", "a=1\n\n\r\n\nb=2", {{"a", "1"}, {"b", "2"}}},
      {"empty name kept", "=5", {{"", "5"}}},
      {"blank", " \t\r\n ", {}},
      {"non-ASCII left alone", "\xC3\x84Q=\xC3\x9C", {{"\xC3\x84q", "\xC3\x9C"}}},
  };
  // The case label is streamed into the failure message so one loop can report each row on its
  // own.
  for (const TSplitCase& c : cases) EXPECT_EQ(SplitExtOptions(c.Text), c.Lines) << c.What;
}

TEST(ExtOptionsText, HostileTextSplitsWithoutHarm) {
  // Every byte value 0 to 255, repeated four times, so control bytes and bytes above 127 all pass
  // through the splitter.
  std::string binary;
  for (int round = 0; round < 4; ++round)
    for (int b = 0; b < 256; ++b) binary += static_cast<char>(b);
  std::string markers;
  // 100000 markers with nothing between them must give no entries at all.
  for (int i = 0; i < 100000; ++i) markers += "<CRLF>";

  EXPECT_NO_THROW(SplitExtOptions(binary));
  EXPECT_TRUE(SplitExtOptions(markers).empty());
  // The name is 4 << 20 = 4194304 characters. Getting it back at full length shows that the
  // splitter cuts no long names.
  const auto huge = SplitExtOptions(std::string(4 << 20, 'x') + "=1");
  ASSERT_EQ(huge.size(), 1u);
  EXPECT_EQ(huge[0].Name.size(), size_t{4 << 20});

  std::string many;
  // 50000 lines, each ended by "\r\n". The count and the last entry show that none are merged or
  // lost.
  for (int i = 0; i < 50000; ++i) many += "k" + std::to_string(i) + "=v\r\n";
  const auto lines = SplitExtOptions(many);
  ASSERT_EQ(lines.size(), 50000u);
  EXPECT_EQ(lines.back(), (TExtOption{"k49999", "v"}));
}

// --- date helpers ----------------------------------------------------------------

// Sets the process time zone for one test and puts the old one back.
class TTimeZone {
 public:
  // The old TZ is stored as an optional, so "was unset" and "was empty" stay apart. tzset makes
  // the C library reread TZ; without it, localtime would keep the old zone.
  explicit TTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // Restoring TZ and calling tzset again keeps the zone of one test from leaking into the next.
  ~TTimeZone() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  // Copying is deleted so two objects never restore the same saved zone.
  TTimeZone(const TTimeZone&) = delete;
  TTimeZone& operator=(const TTimeZone&) = delete;

 private:
  // Empty when TZ was not set, so the destructor unsets it instead of setting an empty value.
  std::optional<std::string> old_;
};

struct TDateCase {
  const char* Zone;
  // A day count with the time of day as its fraction, read in the process's local zone; the
  // comments in the table give examples.
  double DateTime;
  // Seconds since 1970 in UTC that the DateTime must convert to, and convert back from.
  int64_t Seconds;
};

TEST(DateTimeHelpers, LocalDateTimeToSecondsSince1970) {
  // A POSIX TZ rule string, so the test needs no zone database on the machine.
  constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";
  const TDateCase cases[] = {
      {"UTC0", 25569.0, 0},                    // 1970-01-01 00:00
      {"UTC0", 25569.5, 43200},                // noon
      {kNewYork, 25569.0, 18000},              // EST, UTC-5
      {kNewYork, 44211.25, 1610708400},        // 2021-01-15 06:00 EST
      {kNewYork, 44378.5, 1625155200},         // 2021-07-01 12:00 EDT, UTC-4
      {kNewYork, -1.25, -2209208400},          // 1899-12-29 06:00: the fraction counts forward
      {"CET-1", 36526.0, 946681200},           // 2000-01-01 00:00 at UTC+1
  };
  // Each case sets its own zone for one loop pass. For example, "UTC0" with 25569.5 is half a day,
  // so 0.5 × 86400 = 43200 seconds.
  for (const TDateCase& c : cases) {
    TTimeZone zone(c.Zone);
    // Local midnight in the New York rule is 05:00 UTC, hence 18000 for the first day of 1970.
    EXPECT_EQ(DateTimeToUnixTime(c.DateTime), c.Seconds) << c.Zone << " " << c.DateTime;
    const std::optional<double> back = UnixTimeToDateTime(c.Seconds);
    ASSERT_TRUE(back.has_value()) << c.Zone << " " << c.Seconds;
    // The reverse conversion goes through a double day count, so an exact match is not required;
    // 1e-9 of a day is well under a millisecond.
    EXPECT_NEAR(*back, c.DateTime, 1e-9) << c.Zone << " " << c.Seconds;
  }
}

// NaN, infinities and values outside the range the helper accepts must all give an empty optional
// rather than a wrapped number.
TEST(DateTimeHelpers, ValuesThatAreNoDateGiveNothing) {
  TTimeZone zone("UTC0");
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), 2958466.0, 1e300, -693595.0, -1e300})
    EXPECT_FALSE(DateTimeToUnixTime(bad).has_value()) << bad;
  // Just under 2958466.0, which is rejected above, so this pins the upper edge of the accepted
  // range.
  EXPECT_TRUE(DateTimeToUnixTime(2958465.99).has_value());  // 9999-12-31 late evening
  // The int64 extremes cannot be turned into a day count, so both directions refuse them.
  EXPECT_FALSE(UnixTimeToDateTime(INT64_MAX).has_value());
  EXPECT_FALSE(UnixTimeToDateTime(INT64_MIN).has_value());
}

// --- jobs built from records ---------------------------------------------------------

std::vector<AVCodecID> CodecIds(const TOutputFile& out) {
  // AV_CODEC_ID_NONE is pushed for a stream with no Enc, so the list still has exactly one entry
  // per stream.
  std::vector<AVCodecID> ids;
  for (const TOutputStream& s : out.Streams) ids.push_back(s.Enc ? s.Enc->codec_id : AV_CODEC_ID_NONE);
  return ids;
}

// Only streams of the given type are listed, in stream order. "(none)" marks a stream with no
// encoder picked.
std::vector<std::string> EncoderNames(const TOutputFile& out, AVMediaType type) {
  std::vector<std::string> names;
  for (const TOutputStream& s : out.Streams)
    if (s.MediaType == type) names.push_back(s.Encoder ? s.Encoder->name : "(none)");
  return names;
}

// The pointer aims into out.Streams and is valid only while that output lives and its stream list
// is unchanged.
const TOutputStream* FirstStream(const TOutputFile& out, AVMediaType type) {
  for (const TOutputStream& s : out.Streams)
    if (s.MediaType == type) return &s;
  return nullptr;
}

// With flags 0, av_dict_get matches the key exactly but ignoring case. "(absent)" tells a missing
// key apart from an empty value.
std::string MetadataValue(AVDictionary* dict, const char* key) {
  const AVDictionaryEntry* e = ff::av_dict_get(dict, key, nullptr, 0);
  return e ? e->value : "(absent)";
}

class JobRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_LIBRARIES();
    // A fresh job for each test, so option state from one test never reaches another.
    job_ = std::make_unique<TFFmpeg>();
  }

  TFFmpeg& Job() { return *job_; }

  // The record is left at its defaults, so only the path decides what is opened. The ASSERT inside
  // means callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test.
  void OpenInput(const std::string& fixture) {
    TInputOptions in;
    ASSERT_TRUE(ApplyInputOptions(Job(), in, Fixture(fixture))) << Job().LastErrMsg();
  }

  // The output just created by a record; fails the test when there is none.
  const TOutputFile& CreateOutput(TOutputOptions& options, const std::string& name) {
    // The return value is the number of slots the output takes; anything below 1 means the record
    // was refused.
    const int slots = ApplyOutputOptions(Job(), options, dir_ / name);
    EXPECT_GE(slots, 1) << Job().LastErrMsg();
    // An ASSERT cannot be used in a function that returns a reference, so a missing output throws.
    // gtest then reports the exception as a failure.
    if (Job().Outputs().empty()) throw std::runtime_error("no output created");
    // back() is the output this call just added, because outputs are appended in creation order.
    return *Job().Outputs().back();
  }

  // A temporary directory per test, which receives every output file.
  TTempDir dir_;
  std::unique_ptr<TFFmpeg> job_;
};

TEST_F(JobRecords, ExtOptionsLeaveStreamAndPresetLinesForLater) {
  struct TCase {
    const char* Text;
    bool CodecLines;
    std::string AudioCodec;
    int FrameWidth;
    int SampleRate;
  };
  // With CodecLines false, the acodec and s lines are skipped while ar still applies. With true,
  // all three reach the option state. The third row holds only stream, preset and filter lines,
  // which are left unapplied, so the state stays at its defaults, 44100 included.
  const TCase cases[] = {
      {"acodec=mp2\ns=640x480\nAR=22050", false, "", 0, 22050},
      {"acodec=mp2\ns=640x480\nAR=22050", true, "mp2", 640, 22050},
      // Applied now, these would fail: no output exists and no such presets.
      {"newaudio=\nnewvideo=\nnewsubtitle=\napre=none\nvpre=none\nspre=none\nvf=scale=1:1\nvfilters=x", true, "",
       0, 44100},
  };
  for (const TCase& c : cases) {
    // Reset puts the option state back to its defaults so each row is judged on its own text.
    Job().Reset();
    EXPECT_NO_THROW(ApplyExtOptions(Job(), c.Text, c.CodecLines)) << c.Text;
    const TOptionState& st = Job().OptionState();
    EXPECT_EQ(st.AudioCodecName, c.AudioCodec) << c.Text;
    EXPECT_EQ(st.FrameWidth, c.FrameWidth) << c.Text;
    EXPECT_EQ(st.AudioSampleRate, c.SampleRate) << c.Text;
    // Neither vf nor vfilters writes VFilters here; filter lines are among those left for later.
    EXPECT_EQ(st.VFilters, "") << c.Text;
  }
}

TEST_F(JobRecords, HostileExtOptionsAreIgnoredOrRefusedCleanly) {
  std::string binary;
  for (int round = 0; round < 4; ++round)
    for (int b = 0; b < 256; ++b) binary += static_cast<char>(b);
  // The NUL row is built with an explicit length of 22 so the embedded NULs stay in the string.
  // Other rows are 1 MiB of '=' or of 'q', and a mix of unknown names and breaks.
  const std::string texts[] = {binary, std::string(1 << 20, '='), std::string(1 << 20, 'q'),
                               std::string("\0\0=\0\r\n=\r\r<CRLF>==<CRLF", 22), "nosuchoption=1\r\n<CRLF>\r\r\n"};
  for (const std::string& text : texts) {
    // Only FFmpegException is caught. Any other exception escapes the loop and fails the test.
    try {
      ApplyExtOptions(Job(), text, true);
    } catch (const FFmpegException&) {
      // refusing a value is fine; anything else is not
    }
  }
  // Reaching this line is the pass condition, as nothing else is asserted.
  SUCCEED();
}

TEST_F(JobRecords, InputRecordOpensTheFile) {
  TInputOptions in;
  // With FileName empty, the record is filled in with the path that was opened.
  ASSERT_TRUE(ApplyInputOptions(Job(), in, Fixture("clip.mp4"))) << Job().LastErrMsg();
  EXPECT_EQ(in.FileName, Fixture("clip.mp4"));
  ASSERT_EQ(Job().Inputs().size(), 1u);

  TInputOptions named;
  // A FileName already set is kept unchanged even though a different file is opened, and the input
  // is still added.
  named.FileName = "kept.mp4";
  ASSERT_TRUE(ApplyInputOptions(Job(), named, Fixture("clip.avi"))) << Job().LastErrMsg();
  EXPECT_EQ(named.FileName, "kept.mp4");
  EXPECT_EQ(Job().Inputs().size(), 2u);
}

// Start time of the first packet the opened input gives, in seconds.
double FirstPacketSeconds(const TInputFile& input) {
  // The packet is owned by TPacketPtr, so it is freed on every return path.
  TPacketPtr packet(ff::av_packet_alloc());
  // -1 when no packet can be read.
  if (ff::av_read_frame(input.Ctx.get(), packet.get()) < 0) return -1;
  const AVStream* st = input.Ctx->streams[packet->stream_index];
  // The pts is used when present, otherwise the dts, then scaled by the stream's time base into
  // seconds.
  const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
  return ts * av_q2d(st->time_base);
}

TEST_F(JobRecords, InputRecordStartTimeAndProgram) {
  struct TCase {
    const char* Fixture;
    int64_t StartTime;
    int ProgramID;
    double MinFirst, MaxFirst;  // seconds after the input's own start
  };
  // StartTime is in microseconds: 1000000 asks for about one second in, checked within 0.8 to 1.2
  // s. kNoTime rows must start near 0. Program 1 must open the TS file without an error.
  const TCase cases[] = {
      {"audio.mp3", kNoTime, -1, -0.1, 0.1},
      {"audio.mp3", 1000000, -1, 0.8, 1.2},
      {"clip.ts", kNoTime, -1, -0.1, 0.1},
      {"clip.ts", kNoTime, 1, -0.1, 0.1},  // the one program the muxer writes
  };
  for (const TCase& c : cases) {
    Job().Reset();
    TInputOptions in;
    in.StartTime = c.StartTime;
    in.ProgramID = c.ProgramID;
    ASSERT_TRUE(ApplyInputOptions(Job(), in, Fixture(c.Fixture))) << c.Fixture << ": " << Job().LastErrMsg();
    const TInputFile& input = *Job().Inputs().at(0);
    // The container's own start_time, also in microseconds, is subtracted. MPEG-TS files often
    // begin at a non-zero clock, and the ranges are relative to it.
    const double first = FirstPacketSeconds(input) - input.Ctx->start_time / 1e6;
    EXPECT_GE(first, c.MinFirst) << c.Fixture << " " << c.StartTime;
    EXPECT_LE(first, c.MaxFirst) << c.Fixture << " " << c.StartTime;
    // Selecting a program must not mark any stream as discarded in this single-program file.
    for (unsigned i = 0; i < input.Ctx->nb_streams; ++i)
      EXPECT_NE(input.Ctx->streams[i]->discard, AVDISCARD_ALL) << c.Fixture << " stream " << i;
    // After opening, the start time and program id in the option state are back at 0, so the
    // record's values are not carried to a later input.
    EXPECT_EQ(Job().OptionState().StartTime, 0);
    EXPECT_EQ(Job().OptionState().OptProgramId, 0);
  }
}

TEST_F(JobRecords, InputRecordFailures) {
  TInputOptions program;
  program.ProgramID = 77;
  // The program id is checked against the file, and the failure is reported by a false return plus
  // LastErrMsg.
  EXPECT_FALSE(ApplyInputOptions(Job(), program, Fixture("clip.ts")));
  EXPECT_EQ(Job().LastErrMsg(), "Specified program id not found");

  TInputOptions decoder;
  // The name is upper case yet still recognised, and the value reaches the message unchanged.
  decoder.ExtOptions = "ACODEC=nosuchdecoder";
  EXPECT_FALSE(ApplyInputOptions(Job(), decoder, Fixture("clip.mp4")));
  EXPECT_EQ(Job().LastErrMsg(), "Unknown decoder 'nosuchdecoder'");

  TInputOptions format;
  format.FileFormat = "nosuchformat";
  // An unknown forced format throws instead of returning false, so it takes a different failure
  // path from the two above.
  try {
    ApplyInputOptions(Job(), format, Fixture("clip.mp4"));
    ADD_FAILURE() << "an unknown forced format was accepted";
  } catch (const FFmpegException& e) {
    EXPECT_STREQ(e.what(), "Unknown input format: \"nosuchformat\"");
  }
  // None of the three failures leaves a half-opened input in the job.
  EXPECT_TRUE(Job().Inputs().empty());
}

TEST_F(JobRecords, RecordFieldsWinOverThePreset) {
  const std::string preset = dir_ / "limits.ffpreset";
  // The preset gives both maxrate and bufsize. The record sets only MaxRate, so bufsize always
  // comes from the preset.
  WriteBytes(preset, "maxrate=1000000\nbufsize=2000000\n");
  struct TCase {
    int MaxRate;
    int64_t Expected;
  };
  // MaxRate -1 leaves the preset's 1000000 in place; 3000000 overrides it. The value is checked
  // both in the video option set and in the encoder context.
  for (const TCase c : {TCase{-1, 1000000}, TCase{3000000, 3000000}}) {
    Job().Reset();
    ASSERT_NO_FATAL_FAILURE(OpenInput("clip.mp4"));
    TOutputOptions o;
    o.VideoCodec = "mpeg4";
    o.VideoPreset = preset;
    o.MaxRate = c.MaxRate;
    const TOutputFile& out = CreateOutput(o, "limits.avi");
    int64_t value = 0;
    ASSERT_GE(ff::av_opt_get_int(Job().CodecOptionSet(AVMEDIA_TYPE_VIDEO), "maxrate", 0, &value), 0);
    EXPECT_EQ(value, c.Expected);
    ASSERT_GE(ff::av_opt_get_int(Job().CodecOptionSet(AVMEDIA_TYPE_VIDEO), "bufsize", 0, &value), 0);
    EXPECT_EQ(value, 2000000);
    const TOutputStream* video = FirstStream(out, AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->Enc->rc_max_rate, c.Expected);
  }
}

TEST_F(JobRecords, ExtOptionsAddStreamsWithTheirOwnCodecs) {
  struct TCase {
    std::string AudioCodec;
    std::string Ext;
    std::vector<std::string> Encoders;
  };
  // Each newaudio line adds one more audio stream to the stream the record itself creates. The
  // lists show which codec each ends with. For example, the last row has two acodec lines and two
  // newaudio lines and yields mp2, mp2, ac3.
  const TCase cases[] = {
      {"", "newaudio=\nacodec=mp2", {"mp2", "mp2"}},
      {"ac3", "newaudio=\nacodec=mp2", {"ac3", "mp2"}},
      {"ac3", "newaudio=", {"ac3", "ac3"}},
      {"", "acodec=mp2<CRLF>newaudio=<CRLF>ACODEC=ac3<CRLF>newaudio", {"mp2", "mp2", "ac3"}},
  };
  for (const TCase& c : cases) {
    Job().Reset();
    ASSERT_NO_FATAL_FAILURE(OpenInput("clip.mp4"));
    TOutputOptions o;
    o.VideoCodec = "mpeg4";
    o.AudioCodec = c.AudioCodec;
    o.ExtOptions = c.Ext;
    const TOutputFile& out = CreateOutput(o, "streams.mkv");
    EXPECT_EQ(EncoderNames(out, AVMEDIA_TYPE_AUDIO), c.Encoders) << c.Ext;
    EXPECT_EQ(EncoderNames(out, AVMEDIA_TYPE_VIDEO), std::vector<std::string>{"mpeg4"}) << c.Ext;
  }
}

TEST_F(JobRecords, ExtOptionsUnknownNamesIgnoredOthersApplied) {
  ASSERT_NO_FATAL_FAILURE(OpenInput("clip.mp4"));
  TOutputOptions o;
  o.AudioCodec = "mp2";
  o.DisableVideo = true;
  // The unknown name is skipped without failing. The "<CRLF>" marker and a real "\r\n" both
  // separate lines, so both ar and ac apply.
  o.ExtOptions = "nosuchoption=1<CRLF>ar=22050\r\nac=1";
  const TOutputFile& out = CreateOutput(o, "mono.mp2");
  const TOutputStream* audio = FirstStream(out, AVMEDIA_TYPE_AUDIO);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->Enc->sample_rate, 22050);
  EXPECT_EQ(audio->Enc->ch_layout.nb_channels, 1);
  EXPECT_EQ(FirstStream(out, AVMEDIA_TYPE_VIDEO), nullptr);
}

TEST_F(JobRecords, TargetComesBeforeTheRecordsOwnSize) {
  struct TCase {
    int TargetNorm;
    std::string FrameSize;
    int Width, Height;
    AVRational TimeBase;
  };
  // Target 3 gives the dvd format. Norm 2 gives 720x480 at 1001/30000. A record FrameSize replaces
  // the size but not the time base. Norm 0 takes the norm from the input, so a 25 fps clip gives
  // 720x576 at 1/25.
  const TCase cases[] = {
      {2, "", 720, 480, {1001, 30000}},
      {2, "352x240", 352, 240, {1001, 30000}},
      {0, "", 720, 576, {1, 25}},  // detected from the 25 fps input
  };
  for (const TCase& c : cases) {
    Job().Reset();
    ASSERT_NO_FATAL_FAILURE(OpenInput("clip.mp4"));
    TOutputOptions o;
    o.Target = 3;
    o.TargetNorm = c.TargetNorm;
    o.FrameSize = c.FrameSize;
    const TOutputFile& out = CreateOutput(o, "dvd.mpg");
    EXPECT_STREQ(out.Ctx->oformat->name, "dvd");
    EXPECT_EQ(CodecIds(out), (std::vector<AVCodecID>{AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_AC3}));
    const TOutputStream* video = FirstStream(out, AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->Enc->width, c.Width) << c.FrameSize;
    EXPECT_EQ(video->Enc->height, c.Height) << c.FrameSize;
    EXPECT_EQ(video->Enc->time_base.num, c.TimeBase.num);
    EXPECT_EQ(video->Enc->time_base.den, c.TimeBase.den);
  }
}

TEST_F(JobRecords, FailedOutputResetsTheRecord) {
  ASSERT_NO_FATAL_FAILURE(OpenInput("clip.mp4"));
  // One path fails on the unknown extension and one on the missing directory. Each failure returns
  // -1, leaves a message and resets the record, including Info.
  for (const std::string& name : {dir_ / "out.nosuchextension", dir_ / "missing/folder/out.mp4"}) {
    TOutputOptions o;
    o.VideoCodec = "mpeg4";
    o.Info.Title = "lost";
    EXPECT_EQ(ApplyOutputOptions(Job(), o, name), -1) << name;
    EXPECT_FALSE(Job().LastErrMsg().empty()) << name;
    EXPECT_EQ(o, TOutputOptions{}) << name;
  }
  // A refused output is not left in the job's output list.
  EXPECT_TRUE(Job().Outputs().empty());

  TOutputOptions ok;
  ok.VideoCodec = "mpeg4";
  // On success the record keeps what was set and gets FileName filled in with the path used.
  EXPECT_EQ(ApplyOutputOptions(Job(), ok, dir_ / "out.avi"), 1) << Job().LastErrMsg();
  EXPECT_EQ(ok.FileName, dir_ / "out.avi");
  EXPECT_EQ(ok.VideoCodec, "mpeg4");
}

TEST_F(JobRecords, FieldsReachTheOptionStateAndStreams) {
  ASSERT_NO_FATAL_FAILURE(OpenInput("clip.mp4"));
  TOutputOptions o;
  o.VideoCodec = "mpeg4";
  o.AudioCodec = "mp2";
  o.MuxDelay = 1.5f;
  o.MuxPreload = 0.25f;
  o.AudioVolume = 512;
  o.AudioSyncMethod = 1;
  o.VideoSyncMethod = 2;
  o.InputSync = true;
  o.CopyTimestamps = true;
  // 1500000 µs becomes both the option state's recording time and the job's total duration.
  o.Duration = 1500000;
  o.AudioLanguage = "deu";
  o.CropTop = 10;
  o.CropLeft = 20;
  o.VideoBitrate = 400000;
  o.AudioBitrate = 96000;
  const TOutputFile& out = CreateOutput(o, "fields.mkv");

  const TOptionState& st = Job().OptionState();
  EXPECT_FLOAT_EQ(st.MuxMaxDelay, 1.5f);
  EXPECT_FLOAT_EQ(st.MuxPreload, 0.25f);
  EXPECT_EQ(st.AudioVolume, 512);
  EXPECT_EQ(st.AudioSyncMethod, 1);
  EXPECT_EQ(st.VideoSyncMethod, 2);
  EXPECT_TRUE(st.InputSync);
  EXPECT_TRUE(st.CopyTs);
  EXPECT_EQ(st.RecordingTime, 1500000);
  EXPECT_EQ(Job().TotalDuration(), 1500000);

  const TOutputStream* video = FirstStream(out, AVMEDIA_TYPE_VIDEO);
  const TOutputStream* audio = FirstStream(out, AVMEDIA_TYPE_AUDIO);
  ASSERT_TRUE(video && audio);
  // Crop is taken from the 320x240 input: 320 − 20 = 300 wide and 240 − 10 = 230 high.
  EXPECT_EQ(video->Enc->width, 300);
  EXPECT_EQ(video->Enc->height, 230);
  EXPECT_EQ(video->Enc->bit_rate, 400000);
  EXPECT_EQ(audio->Enc->bit_rate, 96000);
  // The language goes to the stream's metadata, not the container's.
  EXPECT_EQ(MetadataValue(audio->St->metadata, "language"), "deu");
}

TEST_F(JobRecords, UnsetFieldsKeepTheJobsDefaults) {
  ASSERT_NO_FATAL_FAILURE(OpenInput("clip.mp4"));
  // Read before the output is created, so the check below shows that an unset Duration leaves it
  // alone.
  const int64_t inputDuration = Job().TotalDuration();
  TOutputOptions o;
  const TOutputFile& out = CreateOutput(o, "defaults.mkv");
  const TOptionState& st = Job().OptionState();
  // These are the same defaults a new job has.
  EXPECT_FLOAT_EQ(st.MuxMaxDelay, 0.7f);
  EXPECT_FLOAT_EQ(st.MuxPreload, 0.5f);
  EXPECT_EQ(st.AudioVolume, 256);
  EXPECT_EQ(st.VideoSyncMethod, -1);
  EXPECT_EQ(st.RecordingTime, INT64_MAX);
  EXPECT_EQ(st.RecTimestamp, 0);
  EXPECT_FALSE(st.CopyTs);
  EXPECT_EQ(Job().TotalDuration(), inputDuration);
  EXPECT_GT(inputDuration, 1000000);
  const TOutputStream* video = FirstStream(out, AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->Enc->width, 320);
  EXPECT_EQ(video->Enc->height, 240);
}

TEST_F(JobRecords, InfoBecomesMetadataAndRecordingTime) {
  struct TCase {
    double Timestamp;
    std::function<bool(int64_t)> Expected;
  };
  // Computed in the test's own zone, the same zone the job converts in, so the comparison is
  // zone-independent.
  const int64_t july = DateTimeToUnixTime(44378.5).value();
  // -1 and NaN give no recording time (0). 0.0 means the current time, bracketed by the clock read
  // when the table is built and again when checked.
  const TCase cases[] = {
      {-1.0, [](int64_t t) { return t == 0; }},
      {44378.5, [july](int64_t t) { return t == july; }},
      {0.0, [now = std::time(nullptr)](int64_t t) { return t >= now && t <= std::time(nullptr); }},
      {std::numeric_limits<double>::quiet_NaN(), [](int64_t t) { return t == 0; }},
  };
  for (const TCase& c : cases) {
    Job().Reset();
    ASSERT_NO_FATAL_FAILURE(OpenInput("clip.mp4"));
    TOutputOptions o;
    o.Info.Timestamp = c.Timestamp;
    o.Info.Title = "Title";
    o.Info.Album = "Album";
    o.Info.Comment = "Comment";
    o.Info.Genre = "Genre";
    o.Info.Track = 4;
    const TOutputFile& out = CreateOutput(o, "info.mkv");
    EXPECT_TRUE(c.Expected(Job().OptionState().RecTimestamp)) << c.Timestamp << " gave "
                                                             << Job().OptionState().RecTimestamp;
    EXPECT_EQ(MetadataValue(out.Ctx->metadata, "title"), "Title");
    EXPECT_EQ(MetadataValue(out.Ctx->metadata, "album"), "Album");
    EXPECT_EQ(MetadataValue(out.Ctx->metadata, "comment"), "Comment");
    EXPECT_EQ(MetadataValue(out.Ctx->metadata, "genre"), "Genre");
    EXPECT_EQ(MetadataValue(out.Ctx->metadata, "track"), "4");
    // Year stays at -1 in Info, and no year key is written.
    EXPECT_EQ(MetadataValue(out.Ctx->metadata, "year"), "(absent)");
  }
}

TEST_F(JobRecords, CustomHookIsDecidedPerOutput) {
  ASSERT_NO_FATAL_FAILURE(OpenInput("clip.mp4"));
  // true, false, true shows that the flag is set anew by each output and not kept from an earlier
  // one.
  for (bool hook : {true, false, true}) {
    TOutputOptions o;
    o.VideoCodec = "mpeg4";
    o.CustomHook = hook;
    CreateOutput(o, hook ? "hook.avi" : "plain.avi");
    EXPECT_EQ(Job().CustomHook(), hook);
  }
}

TEST_F(JobRecords, JoinTakesOneSlotPerInput) {
  ASSERT_NO_FATAL_FAILURE(OpenInput("clip.mp4"));
  ASSERT_NO_FATAL_FAILURE(OpenInput("clip.mkv"));
  TOutputOptions o;
  o.VideoCodec = "mpeg4";
  o.Join = true;
  // With two inputs open, a joined output takes two slots, one per input.
  EXPECT_EQ(ApplyOutputOptions(Job(), o, dir_ / "joined.avi"), 2) << Job().LastErrMsg();
  EXPECT_TRUE(Job().Joined());
}

TEST_F(JobRecords, LaterOutputsOfOneJobKeepTheirOwnStreams) {
  struct TCase {
    const char* File;
    std::function<void(TOutputOptions&)> Describe;
    std::vector<AVCodecID> Codecs;
  };
  // Each row limits the first output to one stream type. "vn" without '=' in the extra options
  // drops video just as DisableVideo does. The second output of the same job must still get both
  // streams.
  const TCase firsts[] = {
      {"first.mp3", [](auto& o) { o.DisableVideo = true; }, {AV_CODEC_ID_MP3}},
      {"first.mp3", [](auto& o) { o.ExtOptions = "vn"; }, {AV_CODEC_ID_MP3}},
      {"first.avi",
       [](auto& o) {
         o.VideoCodec = "mpeg4";
         o.DisableAudio = true;
       },
       {AV_CODEC_ID_MPEG4}},
  };
  for (const TCase& c : firsts) {
    SCOPED_TRACE(c.File);
    // Reset gives each row a job with no outputs, so the first output is always the one being
    // shaped.
    Job().Reset();
    ASSERT_NO_FATAL_FAILURE(OpenInput("clip.mp4"));
    TOutputOptions first;
    c.Describe(first);
    EXPECT_EQ(CodecIds(CreateOutput(first, c.File)), c.Codecs);

    TOutputOptions movie;
    movie.VideoCodec = "mpeg4";
    movie.AudioCodec = "mp2";
    EXPECT_EQ(CodecIds(CreateOutput(movie, "second.avi")),
              (std::vector<AVCodecID>{AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP2}));
  }
}

// One row of the container test: a file name, how to fill the record, the muxer name and codecs
// expected.
struct TContainerCase {
  const char* File;
  std::function<void(TOutputOptions&)> Describe;
  const char* Format;
  std::vector<AVCodecID> Codecs;
  // Width 0 skips the size check for rows whose size is not fixed by the test.
  int Width = 0, Height = 0;  // 0: not checked
};

void Codecs(TOutputOptions& o, const char* video, const char* audio) {
  o.VideoCodec = video;
  o.AudioCodec = audio;
}

// An empty audio name leaves the codec choice to the container's default.
void AudioOnly(TOutputOptions& o, const char* audio) {
  o.DisableVideo = true;
  o.AudioCodec = audio;
}

TEST_F(JobRecords, EveryCommonContainerFromRecordsAlone) {
  // Each row fills only record fields or extra options, with no other setup. Target 1, 2 and 3
  // with norm 1 give vcd, svcd and dvd at their fixed sizes. "out.ts" sets nothing and gets the
  // container defaults. "target=pal-dv" works through the extra options text.
  const TContainerCase cases[] = {
      {"out.mp4", [](auto& o) { Codecs(o, "libx264", "aac"); }, "mp4", {AV_CODEC_ID_H264, AV_CODEC_ID_AAC}, 320,
       240},
      {"out.avi", [](auto& o) { Codecs(o, "mpeg4", "libmp3lame"); }, "avi", {AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP3}},
      {"out.mov", [](auto& o) { Codecs(o, "mpeg4", "aac"); }, "mov", {AV_CODEC_ID_MPEG4, AV_CODEC_ID_AAC}},
      {"out.mkv", [](auto& o) { Codecs(o, "libx264", "ac3"); }, "matroska", {AV_CODEC_ID_H264, AV_CODEC_ID_AC3}},
      {"out.flv",
       [](auto& o) {
         Codecs(o, "flv", "libmp3lame");
         o.AudioSampleRate = 44100;
       },
       "flv",
       {AV_CODEC_ID_FLV1, AV_CODEC_ID_MP3}},
      {"out.3gp",
       [](auto& o) {
         Codecs(o, "h263", "aac");
         o.FrameSize = "176x144";
         o.AudioSampleRate = 8000;
         o.AudioChannels = 1;
       },
       "3gp",
       {AV_CODEC_ID_H263, AV_CODEC_ID_AAC},
       176,
       144},
      {"vcd.mpg", [](auto& o) { o.Target = 1; o.TargetNorm = 1; }, "vcd",
       {AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MP2}, 352, 288},
      {"svcd.mpg", [](auto& o) { o.Target = 2; o.TargetNorm = 1; }, "svcd",
       {AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MP2}, 480, 576},
      {"dvd.mpg", [](auto& o) { o.Target = 3; o.TargetNorm = 1; }, "dvd",
       {AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_AC3}, 720, 576},
      {"out.ts", [](auto&) {}, "mpegts", {AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MP2}},
      {"out.dv", [](auto& o) { o.ExtOptions = "target=pal-dv"; }, "dv",
       {AV_CODEC_ID_DVVIDEO, AV_CODEC_ID_PCM_S16LE}, 720, 576},
      {"out.wmv", [](auto& o) { Codecs(o, "wmv2", "wmav2"); }, "asf", {AV_CODEC_ID_WMV2, AV_CODEC_ID_WMAV2}},
      {"out.mp3", [](auto& o) { AudioOnly(o, ""); }, "mp3", {AV_CODEC_ID_MP3}},
      {"out.m4a", [](auto& o) { AudioOnly(o, "aac"); }, "ipod", {AV_CODEC_ID_AAC}},
      {"out.wav", [](auto& o) { AudioOnly(o, ""); }, "wav", {AV_CODEC_ID_PCM_S16LE}},
      {"out.ogg", [](auto& o) { AudioOnly(o, "libvorbis"); }, "ogg", {AV_CODEC_ID_VORBIS}},
      {"out.ac3", [](auto& o) { AudioOnly(o, ""); }, "ac3", {AV_CODEC_ID_AC3}},
  };
  for (const TContainerCase& c : cases) {
    SCOPED_TRACE(c.File);
    Job().Reset();
    ASSERT_NO_FATAL_FAILURE(OpenInput("clip.mp4"));
    TOutputOptions o;
    c.Describe(o);
    // Exactly one slot, as no row joins inputs.
    ASSERT_EQ(ApplyOutputOptions(Job(), o, dir_ / c.File), 1) << Job().LastErrMsg();
    const TOutputFile& out = *Job().Outputs().at(0);
    EXPECT_STREQ(out.Ctx->oformat->name, c.Format);
    EXPECT_EQ(CodecIds(out), c.Codecs);
    // Every stream must have an encoder picked, so no row relies on stream copy.
    for (const TOutputStream& s : out.Streams) EXPECT_NE(s.Encoder, nullptr);
    if (c.Width) {
      const TOutputStream* video = FirstStream(out, AVMEDIA_TYPE_VIDEO);
      ASSERT_NE(video, nullptr);
      EXPECT_EQ(video->Enc->width, c.Width);
      EXPECT_EQ(video->Enc->height, c.Height);
    }
    // Creating the output already puts a file on disk, named with ".partial" appended to the
    // requested name.
    EXPECT_TRUE(std::filesystem::exists(dir_ / c.File + ".partial"));
  }
}

}  // namespace
}  // namespace tavo

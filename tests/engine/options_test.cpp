// The named options of a job.
#include <gtest/gtest.h>

#include <functional>

#include "support/engine.h"

using namespace tavo;

namespace {

TEST_F(EngineTest, DefaultsOfANewJob) {
  const TOptionState& o = Opt();
  EXPECT_EQ(o.AudioSampleRate, 44100);
  EXPECT_EQ(o.AudioChannels, 2);
  EXPECT_EQ(o.FramePixFmt, -1);
  EXPECT_EQ(o.RecordingTime, INT64_MAX);
  EXPECT_EQ(o.MaxFrames[0], INT_MAX);
  EXPECT_FLOAT_EQ(o.MuxPreload, 0.5f);
  EXPECT_FLOAT_EQ(o.MuxMaxDelay, 0.7f);
  EXPECT_EQ(o.AudioVolume, 256);
  EXPECT_EQ(o.VideoSyncMethod, -1);
  EXPECT_EQ(o.IntraDcPrecision, 8);
  EXPECT_EQ(o.ThreadCount, 0);
  EXPECT_EQ(Job().TotalDuration(), -1);
  // Each media type has its own codec option set from the start, which CodecInt and the
  // type-specific options rely on.
  for (int t = 0; t < kMediaTypeCount; ++t) ASSERT_NE(Job().CodecOptionSet(t), nullptr);
  // Reset brings a used job back to these.
  Job().ParseOption("ar", "22050");
  // g lands in the codec option set, not in TOptionState, so the check after Reset reads it back
  // from there.
  Job().ParseOption("g", "77");
  Job().Reset();
  EXPECT_EQ(Opt().AudioSampleRate, 44100);
  // Reset also clears the list of names set on the option sets.
  EXPECT_TRUE(Job().SetOptionNames().empty());
  EXPECT_NE(CodecInt(AVMEDIA_TYPE_VIDEO, "g"), 77);
}

TEST_F(EngineTest, ValueOptions) {
  // "9", then 62 commas, then ",7" makes 63 commas and so 64 fields: 9, 62 empty ones, then 7.
  static const std::string kMatrix = "9" + std::string(62, ',') + ",7";
  // Each row parses one option on a fresh job, then tests the state with its own check.
  const struct {
    const char* Name;
    const char* Value;
    std::function<bool(const TOptionState&)> Check;
  } cases[] = {
      {"an", "1", [](auto& o) { return o.AudioDisable; }},
      {"an", "yes", [](auto& o) { return o.AudioDisable; }},
      {"an", "0", [](auto& o) { return !o.AudioDisable; }},
      {"copyts", "0", [](auto& o) { return o.CopyTs; }},
      {"xerror", "0", [](auto& o) { return o.ExitOnError; }},
      {"ar", "0", [](auto& o) { return o.AudioSampleRate == 44100; }},
      {"ar", "22050", [](auto& o) { return o.AudioSampleRate == 22050; }},
      {"ac", "-1", [](auto& o) { return o.AudioChannels == 2; }},
      {"ac", "1", [](auto& o) { return o.AudioChannels == 1; }},
      {"qscale", "255", [](auto& o) { return o.VideoQScale == 255; }},
      {"aspect", "16:9", [](auto& o) { return o.FrameAspectRatio == 1.7777778f; }},
      {"aspect", "1.5", [](auto& o) { return o.FrameAspectRatio == 1.5f; }},
      {"vframes", "10", [](auto& o) { return o.MaxFrames[0] == 10; }},
      {"aframes", "11", [](auto& o) { return o.MaxFrames[1] == 11; }},
      {"dframes", "12", [](auto& o) { return o.MaxFrames[2] == 12; }},
      {"vsync", "2", [](auto& o) { return o.VideoSyncMethod == 2; }},
      {"async", "1", [](auto& o) { return o.AudioSyncMethod == 1; }},
      {"adrift_threshold", "0.5", [](auto& o) { return o.AudioDriftThreshold == 0.5f; }},
      {"threads", "4", [](auto& o) { return o.ThreadCount == 4; }},
      {"threads", "0", [](auto& o) { return o.ThreadCount == 0; }},
      {"t", "10", [](auto& o) { return o.RecordingTime == 10000000; }},
      {"ss", "1:30", [](auto& o) { return o.StartTime == 90000000; }},
      {"itsoffset", "-0.5", [](auto& o) { return o.InputTsOffset == -500000; }},
      {"timestamp", "2021-05-04T03:02:01Z", [](auto& o) { return o.RecTimestamp == 1620097321; }},
      {"fs", "1000000", [](auto& o) { return o.LimitFileSize == 1000000; }},
      {"vtag", "xvid", [](auto& o) { return o.VideoCodecTag == MKTAG('x', 'v', 'i', 'd'); }},
      {"pix_fmt", "yuv422p", [](auto& o) { return o.FramePixFmt == AV_PIX_FMT_YUV422P; }},
      {"sample_fmt", "s16", [](auto& o) { return o.AudioSampleFmt == AV_SAMPLE_FMT_S16; }},
      {"r", "30000/1001", [](auto& o) { return o.FrameRate == TRational{30000, 1001}; }},
      {"r", "ntsc", [](auto& o) { return o.FrameRate == TRational{30000, 1001}; }},
      {"s", "vga", [](auto& o) { return o.FrameWidth == 640 && o.FrameHeight == 480; }},
      {"s", "", [](auto& o) { return o.FrameWidth == 0; }},
      {"vcodec", "copy", [](auto& o) { return o.VideoStreamCopy && o.VideoCodecName.empty(); }},
      {"acodec", "libmp3lame", [](auto& o) { return o.AudioCodecName == "libmp3lame" && !o.AudioStreamCopy; }},
      {"vf", "scale=100:100", [](auto& o) { return o.VFilters == "scale=100:100"; }},
      {"metadata", "title=a=b", [](auto& o) { return o.Metadata.size() == 1 && o.Metadata[0].first == "title" && o.Metadata[0].second == "a=b"; }},
      {"streamid", "1:33", [](auto& o) { return o.StreamIdMap[1] == 33; }},
      {"itsscale", "2:1.5", [](auto& o) { return o.TsScale[0][2] == 1.5; }},
      {"intra_matrix", kMatrix.c_str(), [](auto& o) { return o.IntraMatrix.size() == 64 && o.IntraMatrix[0] == 9 && o.IntraMatrix[63] == 7; }},
      {"f", "pgmyuv", [](auto& o) { return o.ForcedFormat == "image2" && o.PgmyuvCompat; }},
      {"vstats", "", [](auto& o) { return o.VStatsFileName.find("vstats_") != std::string::npos && o.VStatsFileName.size() > 15; }},
      {"nosuchoption", "1", [](auto&) { return true; }},  // ignored without a message
  };
  // Reset before each row so no earlier option changes the outcome.
  for (const auto& c : cases) {
    Job().Reset();
    // Rows that keep the defaults ("ar" 0, "ac" -1) show that out-of-range values are ignored
    // rather than raised. Boolean flags such as copyts and xerror are set by the option's presence
    // even with "0", while "an" reads its value. Unknown names are ignored without any exception.
    EXPECT_NO_THROW(Job().ParseOption(c.Name, c.Value)) << c.Name << "=" << c.Value;
    EXPECT_TRUE(c.Check(Opt())) << c.Name << "=" << c.Value;
  }
}

TEST_F(EngineTest, FailingOptionsRaiseTheirTextAndWriteNothing) {
  const struct {
    const char* Name;
    const char* Value;
    const char* Message;
  } cases[] = {
      {"qscale", "0", "qscale must be > 0.0 and <= 255"},
      {"qscale", "256", "qscale must be > 0.0 and <= 255"},
      {"aspect", "4:0", "Incorrect aspect ratio specification."},
      {"aspect", "abc", "Incorrect aspect ratio specification."},
      {"padtop", "10", "Please use vfilters=pad"},
      {"padcolor", "", "Please use vfilters=pad"},
      {"pass", "3", "pass number can be only 1 or 2"},
      {"vtag", "xvi", "video tag parameter must be 4 chars"},
      {"atag", "mp4aa", "audio tag parameter must be 4 chars"},
      {"stag", "x", "subtitle tag parameter must be 4 chars"},
      {"metadata", "title", "Missing ="},
      {"streamid", ":1", "Invalid value \":1\" for option \"streamid\", required syntax is \"index:value\""},
      {"streamid", "1:", "Invalid value \"1:\" for option \"streamid\", required syntax is \"index:value\""},
      {"itsscale", "20:1.0", "stream index over MAX_STREAMS(20)"},
      {"r", "fast", "Incorrect frame rate"},
      {"s", "big", "Incorrect frame size"},
      {"pix_fmt", "nonesuch", "Unknown pixel format requested: nonesuch"},
      {"t", "later", "Invalid duration specification for t: later"},
      {"timestamp", "someday", "Invalid date specification for timestamp: someday"},
      {"intra_matrix", "1,2,3", "Syntax error in matrix \"1,2,3\" at coeff 2"},
      {"vbsf", "nosuchfilter", "Unknown bitstream filter nosuchfilter"},
      {"newvideo", "", "At least one output file must be specified"},
      {"newaudio", "", "At least one output file must be specified"},
      {"vframes", "many", "'many' is not a valid integer value"},
      {"threads", "-2", "Invalid thread count: -2"},
      {"target", "pal-bluray", "Unknown target type"},
      {"target", "dvd", "frame_rate is invalid."},
  };
  for (const auto& c : cases) {
    Job().Reset();
    // qscale 5 and aspect 2 are set before the failing call. The checks after it show that a
    // refused option writes nothing, even a refused qscale or aspect.
    Job().ParseOption("qscale", "5");
    Job().ParseOption("aspect", "2");
    EXPECT_EQ(RaisedBy([&] { Job().ParseOption(c.Name, c.Value); }), c.Message) << c.Name << "=" << c.Value;
    EXPECT_EQ(Opt().VideoQScale, 5.0f) << c.Name;
    EXPECT_EQ(Opt().FrameAspectRatio, 2.0f) << c.Name;
    // A refused pass number leaves DoPass at 0.
    EXPECT_EQ(Opt().DoPass, 0) << c.Name;
  }
}

TEST_F(EngineTest, StreamAndMetadataMaps) {
  // A map without a sync part uses its own file and stream for sync. A number is read with its
  // base prefix, so "0x1:010" is file 1, stream 8, which gives {1, 8, 1, 8}.
  Job().ParseOption("map", "0:1");
  Job().ParseOption("map", "0.1:2.0");
  Job().ParseOption("map", "0x1:010");
  // In "1:0", the output file comes first and the input file second.
  Job().ParseOption("map_meta_data", "1:0");
  ASSERT_EQ(Opt().StreamMaps.size(), 3u);
  const TStreamMap expected[] = {{0, 1, 0, 1}, {0, 1, 2, 0}, {1, 8, 1, 8}};
  for (int i = 0; i < 3; ++i) {
    const TStreamMap& m = Opt().StreamMaps[size_t(i)];
    EXPECT_EQ(m.File, expected[i].File) << i;
    EXPECT_EQ(m.Stream, expected[i].Stream) << i;
    EXPECT_EQ(m.SyncFile, expected[i].SyncFile) << i;
    EXPECT_EQ(m.SyncStream, expected[i].SyncStream) << i;
  }
  ASSERT_EQ(Opt().MetaDataMaps.size(), 1u);
  EXPECT_EQ(Opt().MetaDataMaps[0].OutFile, 1);
  EXPECT_EQ(Opt().MetaDataMaps[0].InFile, 0);
}

TEST_F(EngineTest, CropBandsFollowTheFrameSize) {
  TLogCapture log;
  Job().ParseOption("s", "320x240");
  // Cropping shrinks the frame size already set: 320 − 10 = 310. The option is still applied, with
  // a deprecation warning.
  Job().ParseOption("cropleft", "10");
  EXPECT_EQ(Opt().FrameWidth, 310);
  EXPECT_EQ(Opt().CropLeft, 10);
  EXPECT_TRUE(log.Contains("CropXXX is deprecated in favor of the crop avfilter", llWarning));
  // A crop of 320 on a 320-wide frame is refused, and the width stays at 310 afterwards.
  EXPECT_EQ(RaisedBy([&] { Job().ParseOption("cropleft", "320"); }),
            "Horizontal crop dimensions are outside the range of the original image.\n"
            "Remember to crop first and scale second.");
  EXPECT_EQ(Opt().FrameWidth, 310);
  EXPECT_EQ(RaisedBy([&] { Job().ParseOption("cropbottom", "240"); }),
            "Vertical crop dimensions are outside the range of the original image.\n"
            "Remember to crop first and scale second.");
  // A zero crop changes nothing, and the refused cropbottom of 240 left the height at 240.
  Job().ParseOption("croptop", "0");
  EXPECT_EQ(Opt().FrameHeight, 240);
}

TEST_F(EngineTest, BitRatesWarnWhenGivenInKilobits) {
  TLogCapture log;
  const char* kWarning = "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s";
  // Values this low are kept as given, but a warning says they are read as bits/s. 128000 passes
  // without it.
  Job().ParseOption("b", "128");
  EXPECT_EQ(CodecInt(AVMEDIA_TYPE_VIDEO, "b"), 128);
  EXPECT_TRUE(log.Contains(kWarning, llWarning));
  log.Clear();
  Job().ParseOption("b", "128000");
  EXPECT_FALSE(log.Contains(kWarning));
  // "vb" reaches the video settings only, "ab" the audio ones.
  Job().ParseOption("vb", "900000");
  Job().ParseOption("ab", "96000");
  EXPECT_EQ(CodecInt(AVMEDIA_TYPE_VIDEO, "b"), 900000);
  EXPECT_EQ(CodecInt(AVMEDIA_TYPE_AUDIO, "b"), 96000);
  EXPECT_FALSE(log.Contains(kWarning));
}

TEST_F(EngineTest, GenericOptions) {
  TLogCapture log;
  // Spaces around both name and value are trimmed before the option is looked up.
  EXPECT_TRUE(Job().SetGenericOption(" g ", " 12 "));
  EXPECT_EQ(CodecInt(AVMEDIA_TYPE_VIDEO, "g"), 12);
  EXPECT_TRUE(Job().SetIntOption("ar", 22050)) << "audio setting on the codec options";
  // Names not found in the codec options are tried on the format option set.
  EXPECT_TRUE(Job().SetGenericOption("packetsize", "2324"));  // a format option
  int64_t packet = 0;
  ff::av_opt_get_int(Job().FormatOptionSet(), "packetsize", 0, &packet);
  EXPECT_EQ(packet, 2324);
  EXPECT_FALSE(Job().SetGenericOption("g", ""));
  EXPECT_FALSE(Job().SetGenericOption("", "1"));
  // Empty names, empty values and unknown names all return false. Only a known name with a bad
  // value writes an error to the log.
  EXPECT_FALSE(Job().SetGenericOption("nosuchoption", "1"));
  EXPECT_FALSE(log.Contains("nosuchoption")) << "unknown names fail silently";
  EXPECT_FALSE(Job().SetGenericOption("g", "many"));
  EXPECT_TRUE(log.Contains("Invalid value \"many\" for option \"g\"", llError));
  const auto& names = Job().SetOptionNames();
  // Each name is listed once, even after failed attempts at setting g again.
  EXPECT_EQ(std::count(names.begin(), names.end(), "g"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "packetsize"), 1);
  // Options of one encoder or muxer only, checked against the named encoder.
  EXPECT_TRUE(Job().SetGenericOption("muxrate", "1411200"));
  // coder and partitions are private options of the encoder. They are accepted only once vcodec
  // names one, and values are checked against that encoder.
  Job().ParseOption("vcodec", "libx264");
  EXPECT_TRUE(Job().SetGenericOption("coder", "1"));
  EXPECT_TRUE(Job().SetGenericOption("partitions", "i4x4,p8x8"));
  EXPECT_FALSE(Job().SetGenericOption("coder", "sideways"));
}

TEST_F(EngineTest, LoggedOptions) {
  TLogCapture log;
  Job().ParseOption("version", "");
  EXPECT_TRUE(log.Contains("Do nothing: option - version", llInfo));
  Job().ParseOption("timelimit", "10");
  EXPECT_TRUE(log.Contains("Warning: -timelimit not implemented on Windows", llWarning));
  Job().ParseOption("f", "pgmyuv");
  EXPECT_TRUE(log.Contains("pgmyuv format is deprecated, use image2", llInfo));
  Job().ParseOption("pix_fmt", "list");
  EXPECT_TRUE(log.Contains("yuv420p"));
  // The log level is a process-wide setting, so it is put back to llInfo for later tests.
  Job().ParseOption("loglevel", "debug");
  EXPECT_EQ(FFLogger().LogLevel(), llDebug);
  FFLogger().SetLogLevel(llInfo);
}

TEST_F(EngineTest, DirectSettersKeepTheirLimits) {
  // A negative volume is ignored, keeping 256.
  Job().SetVolume(-1);
  EXPECT_EQ(Opt().AudioVolume, 256);
  Job().SetVolume(512);
  EXPECT_EQ(Opt().AudioVolume, 512);
  // A zero delay and a negative preload are ignored, keeping 0.7 and 0.5.
  Job().SetMuxDelay(0);
  Job().SetMuxPreload(-1);
  EXPECT_FLOAT_EQ(Opt().MuxMaxDelay, 0.7f);
  EXPECT_FLOAT_EQ(Opt().MuxPreload, 0.5f);
  // kNoTime turns back into the unlimited INT64_MAX recording time. A real time also sets the
  // job's total duration.
  Job().SetRecordingTime(kNoTime);
  EXPECT_EQ(Opt().RecordingTime, INT64_MAX);
  Job().SetRecordingTime(5000000);
  EXPECT_EQ(Job().TotalDuration(), 5000000);
  // kNoTime as a start time leaves 0, the start of the input.
  Job().SetStartTime(kNoTime);
  EXPECT_EQ(Opt().StartTime, 0);
}

}  // namespace

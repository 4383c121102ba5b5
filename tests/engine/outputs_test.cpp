// Creating the outputs of a job.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/engine.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

using namespace tavo;
namespace fs = std::filesystem;

namespace {

// The fixture adds a temporary folder to EngineTest's job, so each test writes its outputs to its
// own folder and cannot see another test's files.
class OutputTest : public EngineTest {
 protected:
  std::string Out(const std::string& name) { return tmp_ / name; }
  // Collects the codec id of each stream of one output, in stream order; slot indexes
  // Job().Outputs() unchecked, so it must be a slot an earlier AddOutputFile returned.
  std::vector<AVCodecID> CodecIds(int slot = 0) {
    std::vector<AVCodecID> ids;
    for (const auto& s : Job().Outputs()[size_t(slot)]->Streams) ids.push_back(s.St->codecpar->codec_id);
    return ids;
  }
  TTempDir tmp_;
};

// The first output takes its video size, time base and audio rate from the input; the second shows
// that options given before an add override the input and are used up by that add.
TEST_F(OutputTest, OutputInheritsTheInputsParameters) {
  ASSERT_TRUE(Job().AddInputFile(Fixture("clip.mp4")));
  // AddOutputFile returns the number of output slots after the add (1 here, 2 for the next one) or
  // -1 on failure.
  ASSERT_EQ(Job().AddOutputFile(Out("out.avi")), 1) << Job().LastErrMsg();
  const TOutputFile& out = *Job().Outputs()[0];
  ASSERT_EQ(out.Streams.size(), 2u);
  const AVCodecContext* v = out.Streams[0].Enc.get();
  EXPECT_EQ(v->width, 320);
  EXPECT_EQ(v->height, 240);
  EXPECT_EQ(v->time_base.num, 1);
  EXPECT_EQ(v->time_base.den, 25);
  EXPECT_EQ(out.Streams[1].Enc->sample_rate, 44100);
  // The file is opened under its name plus ".partial" as soon as the output is added; the real
  // name appears only when the file is whole (see ExistingFileIsReplacedOnceTheNewOneIsWhole).
  EXPECT_TRUE(fs::exists(Out("out.avi.partial"))) << "the file is created with the output, under its partial name";
  EXPECT_FALSE(fs::exists(Out("out.avi"))) << "the final name waits for a whole file";
  // Given sizes win over the input's.
  Job().ParseOption("s", "160x120");
  Job().ParseOption("vcodec", "mpeg4");
  // mpeg4 has no yuv444p, so the test expects the encoder's first listed format, yuv420p, in its
  // place.
  Job().ParseOption("pix_fmt", "yuv444p");
  ASSERT_EQ(Job().AddOutputFile(Out("small.mp4")), 2) << Job().LastErrMsg();
  const AVCodecContext* s = Job().Outputs()[1]->Streams[0].Enc.get();
  EXPECT_EQ(s->width, 160);
  EXPECT_EQ(s->pix_fmt, AV_PIX_FMT_YUV420P) << "a format the encoder lacks becomes its first";
  // After the add, the pixel format and codec name go back to their unset values (-1 and empty),
  // so they do not carry into the next output.
  EXPECT_EQ(Opt().FramePixFmt, -1);
  EXPECT_TRUE(Opt().VideoCodecName.empty());
}

// Each case sets its options, then expects the add to fail with -1, the exact message and no slot
// left behind; the ogg case also checks the full three-line text with its CR LF breaks.
TEST_F(OutputTest, FormatChoiceAndFailures) {
  ASSERT_TRUE(Job().AddInputFile(Fixture("clip.mp4")));
  const struct {
    std::function<void(TFFmpeg&)> Before;
    std::string File;
    std::string Error;
  } cases[] = {
      {nullptr, "out.nosuchext", "Unable to find a suitable output format for '" + Out("out.nosuchext") + "'"},
      {[](TFFmpeg& j) { j.ParseOption("f", "nosuchformat"); }, "out.mp4",
       "Requested output format 'nosuchformat' is not a suitable output format"},
      {nullptr, "missing-folder/out.mp4", Out("missing-folder/out.mp4") + ": No such file or directory"},
      {[](TFFmpeg& j) { j.ParseOption("vcodec", "nosuchencoder"); }, "out.mp4",
       "new_video_stream fail: Unknown encoder 'nosuchencoder'"},
      {[](TFFmpeg& j) { j.ParseOption("acodec", "vorbis"); }, "out.ogg",
       "new_audio_stream fail: encoder 'vorbis' is experimental and might produce bad results.\r\n"
       "Add '-strict experimental' if you want to use it.\r\nOr use the non experimental encoder 'libvorbis'."},
      {[](TFFmpeg& j) { j.ParseOption("rc_override", "1,2"); }, "out.avi", "new_video_stream fail: error parsing rc_override"},
  };
  for (const auto& c : cases) {
    if (c.Before) c.Before(Job());
    EXPECT_EQ(Job().AddOutputFile(Out(c.File)), -1) << c.File;
    EXPECT_EQ(Job().LastErrMsg(), c.Error);
    EXPECT_TRUE(Job().Outputs().empty());
    // RcOverride is cleared by hand after each case, so the bad value from the last case cannot
    // reach the closing ok.mkv add.
    Job().OptionState().RcOverride.clear();
  }
  // A plain add still gets slot 1, which shows that the failed adds left neither a slot nor the
  // bad -f, vcodec or acodec values behind.
  EXPECT_EQ(Job().AddOutputFile(Out("ok.mkv")), 1) << Job().LastErrMsg();
}

// The input is a copy in the temporary folder, so the test can try to overwrite it by its own
// path, through a symlink and through a "./" spelling.
TEST_F(OutputTest, TheSourceIsNeverOverwritten) {
  const std::string source = tmp_ / "source.mp4";
  fs::copy_file(Fixture("clip.mp4"), source);
  // The size is taken before any attempt; an unchanged size at the end shows that no refused add
  // truncated the source.
  const auto size = fs::file_size(source);
  ASSERT_TRUE(Job().AddInputFile(source));
  fs::create_symlink(source, tmp_ / "link.mp4");
  for (const std::string& target : {source, tmp_ / "link.mp4", tmp_.Path() + "/./source.mp4"}) {
    EXPECT_EQ(Job().AddOutputFile(target), -1) << target;
    EXPECT_NE(Job().LastErrMsg().find("one of the input files"), std::string::npos);
  }
  EXPECT_EQ(fs::file_size(source), size);
}

// All three spellings of the output's path are refused as inputs, and every message names the
// plain path, so the path is compared after the prefix and "./" are removed.
TEST_F(OutputTest, AnOutputIsNeverOpenedAsAnInput) {
  ASSERT_TRUE(Job().AddInputFile(Fixture("clip.mp4")));
  ASSERT_EQ(Job().AddOutputFile(Out("b.mkv")), 1) << Job().LastErrMsg();
  for (const std::string& name : {Out("b.mkv"), "unicode:utf8:" + Out("b.mkv"), tmp_.Path() + "/./b.mkv"}) {
    EXPECT_FALSE(Job().AddInputFile(name)) << name;
    EXPECT_EQ(Job().LastErrMsg(), Out("b.mkv") + ": the output file is one of the input files (input #1)");
  }
  EXPECT_EQ(Job().Inputs().size(), 1u);
  // Nor the other way round through the file layer's prefix.
  EXPECT_EQ(Job().AddOutputFile("unicode:utf8:" + Fixture("clip.mp4")), -1);
  // The prefixed spelling of the input is refused as an output too, and the message names input
  // #0.
  EXPECT_NE(Job().LastErrMsg().find("one of the input files (input #0)"), std::string::npos) << Job().LastErrMsg();
}

// A 100000-byte file stands at the target before the job, so its size shows whether the old or the
// new file is there at each step.
TEST_F(OutputTest, ExistingFileIsReplacedOnceTheNewOneIsWhole) {
  {
    std::ofstream old(Out("old.mkv"));
    old << std::string(100000, 'x');
  }
  ASSERT_TRUE(Job().AddInputFile(Fixture("clip.mp4")));
  ASSERT_EQ(Job().AddOutputFile(Out("old.mkv")), 1);
  // Adding the output writes only to the ".partial" file, so the old file stays at its full size.
  EXPECT_EQ(fs::file_size(Out("old.mkv")), 100000u) << "kept while the new one is written";
  ASSERT_TRUE(Job().Start(false)) << Job().ErrorText();
  EXPECT_TRUE(Job().Completed()) << Job().ErrorText();
  // After the run, the smaller new file has replaced the old one, no ".partial" file is left, and
  // FinishedFiles lists the final name.
  EXPECT_LT(fs::file_size(Out("old.mkv")), 100000u);
  EXPECT_FALSE(fs::exists(Out("old.mkv.partial")));
  ASSERT_EQ(Job().FinishedFiles().size(), 1u);
  EXPECT_EQ(Job().FinishedFiles()[0], Out("old.mkv"));
}

TEST_F(OutputTest, StreamsFollowTheInputsAndTheOptions) {
  ASSERT_TRUE(Job().AddInputFile(Fixture("audio.mp3")));
  Job().ParseOption("vcodec", "mpeg4");
  ASSERT_EQ(Job().AddOutputFile(Out("a.mp4")), 1);
  // An audio-only input gives no video stream even though vcodec was set; the only stream is AAC.
  EXPECT_EQ(CodecIds(), std::vector<AVCodecID>{AV_CODEC_ID_AAC}) << "no video in the inputs: no video stream";

  Job().ParseOption("acodec", "copy");
  ASSERT_EQ(Job().AddOutputFile(Out("b.mkv")), 2);
  EXPECT_TRUE(Job().Outputs()[1]->Streams[0].StreamCopy);
  // The stream copy flag is used up by b.mkv, so the option goes back to false.
  EXPECT_FALSE(Opt().AudioStreamCopy) << "the copy flag is for one stream";

  // With "an" set and no video in the input, the output is still added (slot 3), but it has no
  // streams.
  Job().ParseOption("an", "1");
  EXPECT_EQ(Job().AddOutputFile(Out("c.mp4")), 3);
  EXPECT_TRUE(Job().Outputs()[2]->Streams.empty());
}

TEST_F(OutputTest, AddedStreamsMetadataAndIds) {
  ASSERT_TRUE(Job().AddInputFile(Fixture("two_audio.mkv")));
  Job().ParseOption("metadata", "title=First");
  // Two titles are given and the test expects "First", so the first value given is kept.
  Job().ParseOption("metadata", "title=Second");
  // "0:33" sets the id of output stream 0 to 33; afterwards the map entry goes back to 0.
  Job().ParseOption("streamid", "0:33");
  Job().ParseOption("alang", "eng");
  ASSERT_EQ(Job().AddOutputFile(Out("multi.mkv")), 1);
  Job().ParseOption("acodec", "mp2");
  Job().ParseOption("alang", "deu");
  // newaudio adds a third stream to the existing output, using the acodec and alang given after
  // the add.
  Job().ParseOption("newaudio", "");
  const TOutputFile& out = *Job().Outputs()[0];
  ASSERT_EQ(out.Streams.size(), 3u);
  EXPECT_EQ(out.Streams[0].St->id, 33);
  EXPECT_STREQ(out.Streams[2].Encoder->name, "mp2");
  const AVDictionaryEntry* title = ff::av_dict_get(out.Ctx->metadata, "title", nullptr, 0);
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title->value, "First");
  EXPECT_STREQ(ff::av_dict_get(out.Streams[1].St->metadata, "language", nullptr, 0)->value, "eng");
  EXPECT_STREQ(ff::av_dict_get(out.Streams[2].St->metadata, "language", nullptr, 0)->value, "deu");
  EXPECT_TRUE(Opt().Metadata.empty());
  EXPECT_EQ(Opt().StreamIdMap[0], 0);
}

// With join, one output takes a slot for each input, so the return is 3 and slots 0 and 2 hold the
// same output object; the total duration is the sum of the input durations.
TEST_F(OutputTest, JoinOccupiesOneSlotPerInput) {
  for (const char* f : {"clip.mp4", "clip.avi", "clip.mkv"}) ASSERT_TRUE(Job().AddInputFile(Fixture(f)));
  int64_t sum = 0;
  for (const auto& in : Job().Inputs()) sum += in->Ctx->duration;
  ASSERT_EQ(Job().AddOutputFile(Out("joined.mp4"), true), 3) << Job().LastErrMsg();
  EXPECT_EQ(Job().TotalDuration(), sum);
  EXPECT_EQ(Job().Outputs()[0], Job().Outputs()[2]);
  // Once an output is joined, any further output is refused.
  EXPECT_EQ(Job().AddOutputFile(Out("second.mp4")), -1);
  EXPECT_EQ(Job().LastErrMsg(), "Cannot join more than one output file.");

  // After Reset, join with a single input takes one slot, and the next output is added normally as
  // slot 2.
  Job().Reset();
  ASSERT_TRUE(Job().AddInputFile(Fixture("clip.mp4")));
  EXPECT_EQ(Job().AddOutputFile(Out("one.mp4"), true), 1);
  EXPECT_EQ(Job().AddOutputFile(Out("two.mp4")), 2) << "one input: nothing joined";
}

// libmp3lame does not accept 44000 Hz, so the test expects the closest rate it lists, 44100, and a
// warning in the captured log.
TEST_F(OutputTest, ClosestSupportedSampleRate) {
  TLogCapture log;
  ASSERT_TRUE(Job().AddInputFile(Fixture("audio.wav")));
  Job().ParseOption("ar", "44000");
  Job().ParseOption("acodec", "libmp3lame");
  ASSERT_EQ(Job().AddOutputFile(Out("rate.mp3")), 1) << Job().LastErrMsg();
  EXPECT_EQ(Job().Outputs()[0]->Streams[0].Enc->sample_rate, 44100);
  EXPECT_TRUE(log.Contains("Requested sampling rate unsupported using closest supported (44100)", llWarning));
}

}  // namespace

namespace {

// Each case asks for yuv420p; mjpeg is expected to get yuvj420p, and dvvideo gets a format that
// depends on the frame size (yuv411p at 720x480, yuv420p at 720x576).
TEST_F(OutputTest, PixelFormatsTheEncodersAccept) {
  ASSERT_TRUE(Job().AddInputFile(Fixture("clip.mp4")));  // yuv420p
  const struct {
    const char* Codec;
    const char* Size;
    const char* File;
    AVPixelFormat Expected;
  } cases[] = {{"mjpeg", "320x240", "mj.avi", AV_PIX_FMT_YUVJ420P},
               {"dvvideo", "720x480", "ntsc.dv", AV_PIX_FMT_YUV411P},
               {"dvvideo", "720x576", "pal.dv", AV_PIX_FMT_YUV420P},
               {"mpeg4", "320x240", "m.avi", AV_PIX_FMT_YUV420P}};
  for (const auto& c : cases) {
    Job().ParseOption("vcodec", c.Codec);
    Job().ParseOption("s", c.Size);
    Job().ParseOption("pix_fmt", "yuv420p");
    // The return is the slot count, so slots - 1 indexes the output just added.
    const int slots = Job().AddOutputFile(Out(c.File));
    ASSERT_GT(slots, 0) << Job().LastErrMsg();
    EXPECT_EQ(Job().Outputs()[size_t(slots - 1)]->Streams[0].Enc->pix_fmt, c.Expected) << c.Codec << " " << c.Size;
  }
}

}  // namespace

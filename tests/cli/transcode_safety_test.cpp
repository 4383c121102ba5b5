// tavo-cli transcode never harms a source and never leaves a failure behind
// as if it were a conversion.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>

#include "cli/transcode_fixture.h"

namespace fs = std::filesystem;

namespace {

// Occurrences of text in s.
int Count(const std::string& s, const std::string& text) {
  int n = 0;
  for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + text.size())) ++n;
  return n;
}

// Writes a big-endian or little-endian number over bytes at.
void Put(std::string& bytes, size_t at, uint32_t value, int size, bool bigEndian) {
  for (int i = 0; i < size; ++i) {
    const int shift = 8 * (bigEndian ? size - 1 - i : i);
    bytes[at + size_t(i)] = char((value >> shift) & 0xff);
  }
}

class TranscodeSafety : public TranscodeCommand {
 protected:
  // The command run in the test's folder, so that names can be relative.
  TResult RunHere(const std::string& args) { return Run(args, tmp_.Path()); }
};

TEST_F(TranscodeSafety, ASourceNamedAnyWayIsNeverWritten) {
  const std::string source = Out("s.mp4");
  fs::copy_file(Fixture("clip.mp4"), source);
  fs::copy_file(Fixture("clip.mkv"), Out("other.mkv"));
  fs::create_symlink("s.mp4", Out("link.mp4"));
  fs::create_hard_link(source, Out("hard.mp4"));
  fs::create_directory(Out("sub"));
  const size_t original = std::hash<std::string>{}(ReadBytes(source));
  const std::string encode = " -vcodec mpeg4 -acodec aac ";
  const std::string cases[] = {
      "-i s.mp4" + encode + "s.mp4",
      "-i s.mp4" + encode + "./s.mp4",
      "-i s.mp4" + encode + "sub/../s.mp4",
      "-i s.mp4" + encode + ShellQuote(source),
      "-i s.mp4" + encode + "link.mp4",
      "-i link.mp4" + encode + "s.mp4",
      "-i s.mp4" + encode + "hard.mp4",
      "-i s.mp4" + encode + "unicode:utf8:s.mp4",
      "-i unicode:utf8:s.mp4" + encode + "s.mp4",
      "-i unicode:utf8:./s.mp4" + encode + "unicode:utf8:hard.mp4",
      "-i subfile,,start,0,end,0,,:s.mp4" + encode + "s.mp4",
      // The output named before the input that it is.
      "-i other.mkv" + encode + "s.mp4 -i s.mp4",
      "-i other.mkv" + encode + "unicode:utf8:s.mp4 -i link.mp4",
  };
  for (const std::string& args : cases) {
    SCOPED_TRACE(args);
    const TResult r = RunHere(args);
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_NE(r.Err.find("the output file is one of the input files"), std::string::npos) << r.Err;
    ASSERT_EQ(std::hash<std::string>{}(ReadBytes(source)), original) << "the source was written";
    EXPECT_TRUE(fs::is_symlink(Out("link.mp4")));
    EXPECT_EQ(fs::hard_link_count(source), 2u);
  }
  EXPECT_FALSE(fs::exists(Out("unicode:utf8:s.mp4")));
}

TEST_F(TranscodeSafety, AFailureIsReportedOnceAndLeavesNoFile) {
  // Pictures whose headers promise sizes no decoder takes.
  std::string bmp = ReadBytes(Fixture("opt_picture.bmp"));
  ASSERT_GT(bmp.size(), 26u);
  Put(bmp, 18, 30000, 4, false);
  Put(bmp, 22, 30000, 4, false);
  WriteBytes(Out("huge.bmp"), bmp);
  std::string avi = ReadBytes(Fixture("opt_mjpeg.avi"));
  for (const char* chunk : {"avih", "strf"}) {
    const size_t at = avi.find(chunk);
    ASSERT_NE(at, std::string::npos) << chunk;
    const size_t size = at + 8 + (std::string(chunk) == "avih" ? 32 : 4);
    Put(avi, size, 65520, 4, false);
    Put(avi, size + 4, 65520, 4, false);
  }
  int frames = 0;
  for (size_t at = avi.find("\xff\xc0"); at != std::string::npos; at = avi.find("\xff\xc0", at + 2), ++frames) {
    Put(avi, at + 5, 65520, 2, true);
    Put(avi, at + 7, 65520, 2, true);
  }
  ASSERT_GT(frames, 0);
  WriteBytes(Out("huge.avi"), avi);
  // Statistics of a first pass over half the clip: the second pass over the
  // whole clip fails in its middle, after the header was written.
  const std::string stats = ShellQuote(Out("half"));
  ASSERT_EQ(Run("-i " + In("clip.mp4") + " -t 1 -an -vcodec mpeg4 -pass 1 -passlogfile " + stats + " " +
                ShellQuote(Out("half.avi")))
                .Status,
            0);

  const struct {
    std::string Args;
    std::string Output;
    std::string Message;  // printed once
  } cases[] = {
      {"-i " + ShellQuote(Out("huge.bmp")) + " -s 320x240 -vcodec mpeg4", "bmp.mp4",
       "No frame could be encoded for output stream #0.0 (Video)"},
      {"-i " + ShellQuote(Out("huge.avi")) + " -s 320x240 -vcodec mpeg4", "mjpeg.mp4",
       "No frame could be encoded for output stream #0.0 (Video)"},
      {"-i " + In("clip.mp4") + " -an -vcodec mpeg4 -pass 2 -passlogfile " + stats, "second_pass.avi",
       "Video encoding failed"},
      {"-i " + In("clip.mp4") + " -vcodec libx264 -s 7x7", "odd.mp4", "Error while opening encoder for output stream #0.0"},
      {"-i " + In("clip.mp4") + " -ss 5", "past_the_end.mkv", "No frame could be encoded"},
      // A full disk says so, not that the parameters were wrong.
      {"-i " + In("clip.mp4") + " -f mp4", "/dev/full", "No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args);
    const std::string out = c.Output[0] == '/' ? c.Output : Out(c.Output);
    const TResult r = Run(c.Args + " " + ShellQuote(out));
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_EQ(Count(r.Err, c.Message), 1) << r.Err;
    EXPECT_EQ(r.Err.find("incorrect codec parameters"), std::string::npos) << r.Err;
    if (c.Output[0] != '/') {
      EXPECT_FALSE(fs::exists(out)) << "a failed run left its part";
    }
  }
  EXPECT_TRUE(fs::exists(Out("half-0.log"))) << "a failed second pass keeps the statistics to try again";
}

TEST_F(TranscodeSafety, TwoPassStatisticsBelongToTheirJob) {
  // Two jobs in one folder, the encoder keeping its own statistics file.
  auto pass = [&](const std::string& job, const std::string& input, int number) {
    const std::string out = job + std::to_string(number) + ".mp4";
    const TResult r = RunHere("-i " + In(input) + " -an -vcodec libx264 -b 200k -pass " + std::to_string(number) +
                              " -passlogfile " + job + " " + out);
    EXPECT_EQ(r.Status, 0) << r.Err;
    return Out(out);
  };
  pass("a", "clip.mp4", 1);
  pass("b", "keys_1s.mkv", 1);
  ASSERT_TRUE(fs::exists(Out("a-0.log")));
  ASSERT_TRUE(fs::exists(Out("b-0.log")));
  EXPECT_NE(ReadBytes(Out("a-0.log")), ReadBytes(Out("b-0.log")));
  const std::string a = pass("a", "clip.mp4", 2), b = pass("b", "keys_1s.mkv", 2);
  EXPECT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(a) + " -i " + ShellQuote(b) +
                       " -map 0 -map 1 -f null - 2>&1"),
            "");
  // Nothing in the folder but the outputs: no shared file, no empty log, no
  // statistics once the second pass is done.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(tmp_.Path())) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a1.mp4", "a2.mp4", "b1.mp4", "b2.mp4", "stderr"}));
}

}  // namespace

// tavo-cli info as a user runs it.
#include <gtest/gtest.h>

#include "support/ffprobe.h"
#include "support/fixtures.h"

namespace {

// Outcome of one tavo-cli run: its exit status and what it wrote to stdout and stderr.
struct TResult {
  int Status;
  std::string Out;
  std::string Err;
};

// Stdout comes back from RunCommand directly, while stderr goes to a file named with this
// process's id; a second command reads that file and deletes it.
TResult RunCli(const std::string& args) {
  const std::string err = "/tmp/tavo-cli-test-stderr-" + std::to_string(::getpid());
  TResult r;
  r.Out = RunCommand(std::string(TAVO_CLI) + " " + args + " 2>" + err, &r.Status);
  r.Err = RunCommand("cat " + err + "; rm -f " + err);
  return r;
}

TEST(InfoCommand, DescribesEveryFixture) {
  for (const char* name : {"clip.mp4", "clip.avi", "clip.mkv", "clip.ts", "audio.mp3", "two_audio.mkv", "subs.mkv",
                           "名前 with space: colon.mp4"}) {
    const TResult r = RunCli("info " + ShellQuote(Fixture(name)));
    EXPECT_EQ(r.Status, 0) << name << ": " << r.Err;
    // rfind at position 0 returning 0 means the output starts with the "File Name:" line for this
    // very path.
    EXPECT_EQ(r.Out.rfind("File Name: " + Fixture(name) + "\n", 0), 0u) << r.Out;
    EXPECT_NE(r.Out.find("\nStream #0"), std::string::npos) << r.Out;
    EXPECT_EQ(r.Err, "");
  }
}

TEST(InfoCommand, BadFilesGiveTheErrorAndExitCodeOne) {
  // Every unreadable file, including one that does not exist, gives exit status 1, no stdout, and
  // a stderr line that starts with its path.
  for (const char* name : {"truncated.mp4", "text.mp4", "empty.mp4", "missing.mp4"}) {
    const TResult r = RunCli("info " + ShellQuote(Fixture(name)));
    EXPECT_EQ(r.Status, 1) << name;
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err.rfind(Fixture(name) + ": ", 0), 0u) << r.Err;
  }
}

TEST(InfoCommand, GoodFilesAreDescribedEvenWhenOthersFail) {
  // One bad file among good ones still makes the exit status 1, but the good files before and
  // after it are still described.
  const TResult r = RunCli("info " + ShellQuote(Fixture("audio.wav")) + " " + ShellQuote(Fixture("text.mp4")) + " " +
                        ShellQuote(Fixture("audio.ogg")));
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Out.find("File Name: " + Fixture("audio.wav")), std::string::npos);
  EXPECT_NE(r.Out.find("File Name: " + Fixture("audio.ogg")), std::string::npos);
  EXPECT_NE(r.Err.find("text.mp4: Invalid data found when processing input"), std::string::npos) << r.Err;
}

TEST(InfoCommand, UsageErrors) {
  EXPECT_EQ(RunCli("").Status, 2);
  EXPECT_EQ(RunCli("info").Status, 2);
  EXPECT_EQ(RunCli("frobnicate").Status, 2);
}

// readelf's NEEDED entries list the direct dynamic dependencies, so none of these libraries may
// appear there.
TEST(Executables, NoMediaLibraryIsLinked) {
  int status = 0;
  const std::string needed = RunCommand("readelf -d " + std::string(TAVO_CLI) + " | grep NEEDED", &status);
  ASSERT_FALSE(needed.empty());
  for (const char* lib : {"libavcodec", "libavformat", "libavutil", "libswscale", "libswresample", "libavfilter", "SDL"})
    EXPECT_EQ(needed.find(lib), std::string::npos) << needed;
}

}  // namespace

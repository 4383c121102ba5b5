// tavo-cli play ends on SIGTERM and SIGINT while a file plays (SDL's sound
// must not take the signals over), closing the file first; it prints its
// help rather than take an option for a file, and tells what became of the
// pictures. Only play loads the window libraries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/ffprobe.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

namespace {

TEST(PlayCommand, SignalsEndItWhilePlaying) {
  struct TCase {
    const char* File;
    const char* Signal;
    const char* Status;
  };
  for (const TCase c : {TCase{"clip.mp4", "TERM", "143\n"}, TCase{"audio.wav", "INT", "130\n"}}) {
    SCOPED_TRACE(std::string(c.File) + " SIG" + c.Signal);
    TTempDir temp;
    const std::string out = temp / "out.txt";
    // The signal goes out once the first picture (or the waveform) is shown;
    // a player that ignores it is killed after 10 seconds and reported (it
    // ends within a tenth of one; sanitizer builds paint far slower).
    const std::string script = "QT_QPA_PLATFORM=offscreen " + std::string(TAVO_CLI) +
                               " play --audio-driver dummy --first-picture --quit-after 20 " +
                               ShellQuote(Fixture(c.File)) + " >" + ShellQuote(out) + " 2>/dev/null & pid=$!\n" +
                               "for i in $(seq 500); do grep -q 'first picture' " + ShellQuote(out) +
                               " && break; sleep 0.02; done\n" + "kill -" + c.Signal +
                               " $pid\n"
                               "for i in $(seq 200); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done\n"
                               "if kill -0 $pid 2>/dev/null; then kill -KILL $pid; echo still running; fi\n"
                               "wait $pid; echo $?";
    EXPECT_EQ(RunCommand("sh -c " + ShellQuote(script)), c.Status);
    const std::string text = ReadBytes(out);
    EXPECT_NE(text.find("first picture: "), std::string::npos) << text;
    EXPECT_NE(text.find("pictures painted: "), std::string::npos) << text;  // it closed the file and reported
  }
}

TEST(PlayCommand, HelpAndOptionsAreNeverTakenForAFile) {
  struct TCase {
    const char* Args;
    const char* Status;
    bool UsageOnStdout;
  };
  for (const TCase c : {TCase{"--help", "0\n", true}, TCase{"-h", "0\n", true}, TCase{"--help clip.mp4", "2\n", false},
                        TCase{"--quit-at-end --frobnicate clip.mp4", "2\n", false}, TCase{"", "2\n", false}}) {
    SCOPED_TRACE(c.Args);
    TTempDir temp;
    const std::string out = temp / "out.txt", err = temp / "err.txt";
    EXPECT_EQ(RunCommand("QT_QPA_PLATFORM=offscreen " + std::string(TAVO_CLI) + " play " + c.Args + " >" +
                         ShellQuote(out) + " 2>" + ShellQuote(err) + "; echo $?"),
              c.Status);
    const std::string usage = ReadBytes(c.UsageOnStdout ? out : err);
    EXPECT_NE(usage.find("usage: tavo-cli play"), std::string::npos) << usage;
    EXPECT_NE(usage.find("--first-picture"), std::string::npos) << usage;
  }
}

// What became of the pictures of a whole clip: each one decoded is accounted
// for, and those handed to the window are painted.
TEST(PlayCommand, FirstPictureReportsWhatBecameOfThePictures) {
  TTempDir temp;
  const std::string out = temp / "out.txt";
  EXPECT_EQ(RunCommand("QT_QPA_PLATFORM=offscreen " + std::string(TAVO_CLI) +
                       " play --audio-driver dummy --first-picture --quit-at-end --quit-after 20 " +
                       ShellQuote(Fixture("clip.mp4")) + " >" + ShellQuote(out) + " 2>/dev/null; echo $?"),
            "0\n");
  const std::string text = ReadBytes(out);
  auto number = [&](const std::string& key) {
    const size_t at = text.find(key + ": ");
    return at == std::string::npos ? -1LL : std::atoll(text.c_str() + at + key.size() + 2);
  };
  const long long decoded = number("pictures decoded"), handed = number("pictures handed"),
                  painted = number("pictures painted"), dropped = number("pictures dropped"),
                  redrawn = number("pictures redrawn");
  EXPECT_EQ(decoded, 50) << text;
  EXPECT_GT(painted, 0) << text;
  EXPECT_LE(painted, handed) << text;
  EXPECT_GE(dropped, 0) << text;
  // A resize or expose hands the picture on screen again.
  EXPECT_GE(redrawn, 0) << text;
  EXPECT_LE(painted + dropped, decoded + redrawn) << text;
  EXPECT_NE(text.find("overtaken by newer ones"), std::string::npos) << text;
  EXPECT_NE(text.find("first picture: "), std::string::npos) << text;
}

// tavo-cli itself needs no widgets: info loads the media libraries and never
// Qt Widgets; play runs tavo-play, which does.
TEST(PlayCommand, OnlyPlayLoadsTheWindowLibraries) {
  int status = -1;
  const std::string needed = RunCommand("readelf -d " + std::string(TAVO_CLI) + " 2>&1", &status);
  ASSERT_EQ(status, 0) << needed;
  EXPECT_NE(needed.find("(NEEDED)"), std::string::npos) << needed;
  EXPECT_EQ(needed.find("Qt6Widgets"), std::string::npos) << needed;

  const std::string info =
      RunCommand("LD_DEBUG=libs " + std::string(TAVO_CLI) + " info " + ShellQuote(Fixture("clip.mp4")) + " 2>&1",
                 &status);
  EXPECT_EQ(status, 0) << info.substr(info.size() > 4000 ? info.size() - 4000 : 0);
  EXPECT_NE(info.find("libavformat"), std::string::npos) << "the loader's libraries show in the trace";
  EXPECT_EQ(info.find("libQt6Widgets"), std::string::npos) << "info loaded Qt Widgets";

  TTempDir temp;
  const std::string trace = temp / "trace.txt";
  EXPECT_EQ(RunCommand("QT_QPA_PLATFORM=offscreen LD_DEBUG=libs LD_DEBUG_OUTPUT=" + ShellQuote(trace) + " " +
                       std::string(TAVO_CLI) + " play --audio-driver dummy --quit-at-end --quit-after 20 " +
                       ShellQuote(Fixture("clip.mp4")) + " >/dev/null 2>&1; echo $?"),
            "0\n");
  std::string loaded;
  for (const auto& entry : std::filesystem::directory_iterator(temp.Path()))
    if (entry.path().filename().string().rfind("trace.txt", 0) == 0) loaded += ReadBytes(entry.path().string());
  EXPECT_NE(loaded.find("libQt6Widgets"), std::string::npos) << "play shows its window with Qt Widgets";
}

}  // namespace

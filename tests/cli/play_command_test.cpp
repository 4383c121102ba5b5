// tavo-cli play ends on SIGTERM and SIGINT while a file plays (SDL's sound
// must not take the signals over), closing the file first.
#include <gtest/gtest.h>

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
    EXPECT_NE(text.find("pictures shown: "), std::string::npos) << text;  // it closed the file and reported
  }
}

}  // namespace

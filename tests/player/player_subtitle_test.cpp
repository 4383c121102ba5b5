// Text subtitles drawn by the player: the track chosen is drawn into the
// pictures in its own style and time, and turned off again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "player/player.h"
#include "player_harness.h"
#include "support/ffprobe.h"
#include "support/libraries.h"
#include "support/temp_dir.h"

using namespace tavo;
using namespace tavo::test;

namespace {

// Pixels of the picture's lower third far from the clip's even grey.
int MarkedPixels(const FrameBitmap& bmp) {
  // Counts pixels whose middle byte of three differs from the grey's 128 by more than 60, so only
  // drawn text counts; the clip's even grey adds nothing.
  int marked = 0;
  // Starts at two thirds of the height: for 240 rows, y runs from 160 to 239.
  for (int y = bmp.Height() * 2 / 3; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x) marked += std::abs(int(bmp.Row(y)[x * 3 + 1]) - 128) > 60;
  return marked;
}

TEST(PlayerTextSubtitles, TheChosenTrackIsDrawnAndTurnedOff) {
  REQUIRE_LIBRARIES(PlayerLibraries);
  TTempDir dir;
  {
    std::ofstream srt(dir / "lines.srt");
    // One cue from 0 to 3.9 s, so any drawing must come before 3,900,000 microseconds.
    srt << "1\n00:00:00,000 --> 00:00:03,900\nHELLO WORLD HELLO\n\n";
  }
  const std::string file = dir / "grey.mkv";
  int status = -1;
  RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i color=c=0x808080:s=320x240:r=25 -i " +
                 ShellQuote(dir / "lines.srt") + " -t 4 -map 0 -map 1 -c:v mpeg4 -q:v 2 -c:s srt "
                 "-metadata:s:s:0 language=eng " + ShellQuote(file) + " 2>&1",
             &status);
  ASSERT_EQ(status, 0);
  TDUVuveru player;
  player.SetAudioDriver(adDummy);
  ASSERT_TRUE(player.Open(file, nullptr)) << player.LastErrMsg();
  EXPECT_EQ(player.TextSubtitleTracks(), std::vector<std::string>{"1: eng, subrip"});
  EXPECT_EQ(player.TextSubtitleTrack(), -1) << "none drawn at first";
  player.SetTextSubtitleTrack(0);
  EXPECT_EQ(player.TextSubtitleTrack(), 0);
  int64_t pts = -1;
  int drawn = 0;
  // pts stays -1 until a picture is shown, so no picture counts as nothing drawn.
  ASSERT_TRUE(PumpUntil([&] {
    const FrameBitmap& bmp = player.GetCurrentFrame(pts);
    drawn = pts >= 0 ? MarkedPixels(bmp) : 0;
    return drawn > 100;
  }, 10)) << "no subtitle drawn, last picture at " << pts;
  EXPECT_LT(pts, 3900000);
  const int64_t drawnAt = pts;
  // With one track, cycling on from track 0 turns the subtitles off.
  EXPECT_EQ(player.CycleTextSubtitleTrack(), -1) << "after the last track: none";
  ASSERT_TRUE(PumpUntil([&] {
    const FrameBitmap& bmp = player.GetCurrentFrame(pts);
    // Waiting 200 ms past the drawn picture lets pictures already made with the text pass before
    // none must be marked.
    return pts > drawnAt + 200000 && MarkedPixels(bmp) == 0;
  }, 10)) << "still drawn at " << pts;
  // Still inside the cue, so the text went because it was turned off, not because the cue ended.
  EXPECT_LT(pts, 3900000);
  player.Stop(true);
}

}  // namespace

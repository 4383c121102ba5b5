// The player without windows: sound through SDL's "disk" driver, positions,
// states, seeking, captured pictures and the hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "player/player.h"
#include "player_harness.h"
#include "support/ffprobe.h"
#include "support/fixtures.h"
#include "support/fresh_process.h"
#include "support/libraries.h"
#include "support/temp_dir.h"

using namespace tavo;
using namespace tavo::test;

namespace {

std::vector<int16_t> Samples(const std::string& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

// The source decoded by the ffmpeg CLI as signed 16-bit.
std::vector<int16_t> DecodedSource(const std::string& file, int channels) {
  return Samples(RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(file) + " -f s16le -ac " +
                            std::to_string(channels) + " -"));
}

class PlayerTest : public testing::Test {
 protected:
  void SetUp() override { REQUIRE_LIBRARIES(PlayerLibraries); }
  // Plays the file to its end with the disk driver; returns what was written.
  std::string PlayToDisk(TCustomPlayer& player, const std::string& file, TEventRecord& record) {
    const std::string out = temp_ / "sound.raw";
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    player.SetAudioDriver(adDisk);
    record.Attach(player);
    EXPECT_TRUE(player.Open(file, nullptr)) << player.LastErrMsg();
    EXPECT_TRUE(PumpUntil([&] { return record.Count(psEnd) > 0; }, 20));
    PumpFor(0.3);  // the rest of the last buffer, and no second end
    player.Stop(true);
    return ReadBytes(out);
  }
  TTempDir temp_;
};

TEST(PlayerWithoutLibraries, OpenFailsWithTheDocumentedText) {
  EXPECT_IN_FRESH_PROCESS([] {
    TChecks check;
    TDUVuveru player;
    check(!player.Open(Fixture("clip.mp4"), nullptr), "opened");
    check.Eq(player.LastErrMsg(), std::string("libav or libsdl not loaded."), player.LastErrMsg());
    check(!player.IsOpen(), "open");
    return check.Result();
  });
}

TEST_F(PlayerTest, FilesThatCannotBePlayedFailToOpen) {
  for (const char* name : {"missing.mp4", "text.mp4", "empty.mp4"}) {
    TDUVuveru player;
    player.SetAudioDriver(adDummy);
    const std::string file = Fixture(name);
    EXPECT_FALSE(player.Open(file, nullptr)) << name;
    EXPECT_EQ(player.LastErrMsg().rfind(file, 0), 0u) << player.LastErrMsg();
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.CurrentPTS(), -1);
  }
}

// Volume v writes each sample s as s * v / 128 (SDL's mixing); mute writes
// silence while the clock, the positions and the end still come.
struct TSoundCase {
  bool Mute;
  int Volume;
  friend void PrintTo(const TSoundCase& c, std::ostream* os) {
    *os << (c.Mute ? "muted" : "volume ") << c.Volume;
  }
};
class PlayerSound : public PlayerTest, public testing::WithParamInterface<TSoundCase> {};

TEST_P(PlayerSound, DiskOutputIsTheDecodedSourceAtTheVolume) {
  const TSoundCase c = GetParam();
  TDUVuveru player;
  player.SetMute(c.Mute);
  player.SetAudioVolume(c.Volume);
  TEventRecord record;
  const std::vector<int16_t> out = Samples(PlayToDisk(player, Fixture("audio.wav"), record));
  const std::vector<int16_t> src = DecodedSource(Fixture("audio.wav"), 1);
  ASSERT_EQ(src.size(), 88200u);
  ASSERT_GE(out.size(), src.size()) << "less sound written than the source holds";
  EXPECT_EQ(record.Count(psEnd), 1);
  ASSERT_FALSE(record.Positions.empty());
  EXPECT_EQ(record.Positions.back(), 2000000);
  EXPECT_TRUE(std::is_sorted(record.Positions.begin(), record.Positions.end()));
  const bool silent = c.Mute || c.Volume == 0;
  if (silent) {
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
    return;
  }
  // Where the source starts (leading buffers may be silence).
  size_t start = 0;
  auto expected = [&](size_t i) { return int16_t(src[i] * c.Volume / 128); };
  while (start + src.size() <= out.size() && !(out[start + 1] == expected(1) && out[start + 100] == expected(100)))
    ++start;
  ASSERT_LE(start + src.size(), out.size()) << "the source's sound was not found";
  for (size_t i = 0; i < start; ++i) ASSERT_EQ(out[i], 0) << "before the sound, at " << i;
  for (size_t i = 0; i < src.size(); ++i) ASSERT_EQ(out[start + i], expected(i)) << "sample " << i;
  for (size_t i = start + src.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "after the sound, at " << i;
}

INSTANTIATE_TEST_SUITE_P(Volumes, PlayerSound,
                         testing::Values(TSoundCase{false, 128}, TSoundCase{false, 64}, TSoundCase{false, 0},
                                         TSoundCase{true, 128}));

// The codecs of the newer profiles play: a picture like the ffmpeg CLI's
// decoding of the clip on screen, or the whole sound to its end.
struct TCodecCase {
  const char* Name;
  const char* File;
  bool Picture;
};
void PrintTo(const TCodecCase& c, std::ostream* os) { *os << c.Name; }
class PlayerCodecs : public PlayerTest, public testing::WithParamInterface<TCodecCase> {};

double RootMeanSquareOfTheSound(const std::vector<int16_t>& samples) {
  // Between the first and the last sample that is not silent.
  const auto first = std::find_if(samples.begin(), samples.end(), [](int16_t s) { return s != 0; });
  const auto last = std::find_if(samples.rbegin(), samples.rend(), [](int16_t s) { return s != 0; }).base();
  if (first >= last) return 0;
  double sum = 0;
  for (auto it = first; it != last; ++it) sum += double(*it) * *it;
  return std::sqrt(sum / double(last - first));
}

TEST_P(PlayerCodecs, ShowsThePictureOrPlaysTheSound) {
  const TCodecCase c = GetParam();
  const std::string file = Fixture(c.File);
  TDUVuveru player;
  if (!c.Picture) {
    TEventRecord record;
    const std::vector<int16_t> out = Samples(PlayToDisk(player, file, record));
    EXPECT_EQ(record.Count(psEnd), 1);
    ASSERT_FALSE(record.Positions.empty());
    EXPECT_NEAR(double(record.Positions.back()), 1e6, 6e4);
    const double expected = RootMeanSquareOfTheSound(DecodedSource(file, 2));
    ASSERT_GT(expected, 1000.0);
    EXPECT_NEAR(RootMeanSquareOfTheSound(out), expected, expected * 0.1);
    return;
  }
  player.SetAudioDriver(adDummy);
  ASSERT_TRUE(player.Open(file, nullptr)) << player.LastErrMsg();
  int64_t pts = -1;
  ASSERT_TRUE(PumpUntil([&] { return player.GetCurrentFrame(pts), pts >= 0; }, 10)) << "no picture shown";
  const FrameBitmap& bmp = player.CurrentFrame();
  ASSERT_EQ(bmp.Width(), 320);
  ASSERT_EQ(bmp.Height(), 180);
  const std::string reference =
      RunCommand("ffmpeg -nostdin -v error -ss " + std::to_string(pts / 1e6) + " -i " + ShellQuote(file) +
                 " -frames:v 1 -f rawvideo -pix_fmt bgr24 -");
  ASSERT_EQ(reference.size(), 320u * 180u * 3u);
  double sum = 0;
  for (unsigned char b : reference) sum += b;
  EXPECT_NEAR(MeanLevel(bmp, 0, 0, 320, 180), sum / double(reference.size()), 6.0);
  player.Stop(true);
}

INSTANTIATE_TEST_SUITE_P(NewerProfiles, PlayerCodecs,
                         testing::Values(TCodecCase{"Hevc", "modern_hevc.mp4", true},
                                         TCodecCase{"Av1", "modern_av1.webm", true},
                                         TCodecCase{"Vp9", "modern_vp9.webm", true},
                                         TCodecCase{"Gif", "modern_anim.gif", true},
                                         TCodecCase{"Opus", "modern_opus.opus", false},
                                         TCodecCase{"Flac", "modern_flac.flac", false},
                                         TCodecCase{"Alac", "modern_alac.m4a", false}),
                         [](const testing::TestParamInfo<TCodecCase>& info) { return info.param.Name; });

// Positions rise to the duration, which is reported, and the end comes once.
TEST_F(PlayerTest, PositionsRiseToTheDurationAndTheEndComesOnce) {
  for (const char* name : {"clip.mp4", "audio.mp3", "clip.avi"}) {
    SCOPED_TRACE(name);
    TDUVuveru player;
    player.SetAudioDriver(adDummy);
    TEventRecord record;
    record.Attach(player);
    TMemorySurface surface(320, 240);
    ASSERT_TRUE(player.Open(Fixture(name), &surface)) << player.LastErrMsg();
    const int64_t duration = player.Duration();
    ASSERT_GT(duration, 1500000);
    ASSERT_TRUE(PumpUntil([&] { return record.Count(psEnd) > 0; }, 20));
    PumpFor(0.5);
    EXPECT_EQ(record.Count(psEnd), 1);
    ASSERT_GE(record.Positions.size(), 10u);
    EXPECT_EQ(record.Positions.back(), duration);
    EXPECT_EQ(std::count(record.Positions.begin(), record.Positions.end(), duration), 1);
    // The picture clock may step back by less than a frame when a late
    // picture is followed by one shown at once.
    for (size_t i = 1; i < record.Positions.size(); ++i) {
      EXPECT_GT(record.Positions[i] - record.Positions[i - 1], -40000) << "position went back at " << i;
      if (i + 1 < record.Positions.size()) {
        EXPECT_GT(std::llabs(record.Positions[i] - record.Positions[i - 1]), 10000) << "closer than 10 ms at " << i;
      }
    }
    player.Stop(true);
    EXPECT_EQ(record.States.front(), psPlay);
    EXPECT_EQ(record.States.back(), psStop);
    EXPECT_FALSE(player.IsOpen());
  }
}

// Key frames every second at 25 pictures a second: the picture shown after a
// seek is the one at the target.
TEST_F(PlayerTest, SeekLandsWithinOneFrame) {
  TDUVuveru player;
  player.SetAudioDriver(adDummy);
  TMemorySurface surface(160, 120);
  ASSERT_TRUE(player.Open(Fixture("keys_1s.mkv"), &surface)) << player.LastErrMsg();
  for (const bool paused : {true, false}) {
    if (paused) player.Pause();
    for (const int64_t target : {2360000, 500000, 1000000, 3200000, 40000}) {
      SCOPED_TRACE(std::to_string(target) + (paused ? " paused" : " playing"));
      const auto asked = std::chrono::steady_clock::now();
      player.Seek(0, true, target);
      int64_t pts = -1;
      const FrameBitmap& bmp = player.GetCurrentFrame(pts);
      const int64_t waited =
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - asked).count();
      EXPECT_EQ(bmp.Width(), 160);
      EXPECT_EQ(bmp.Height(), 120);
      // A landing on the key frame would show a picture up to a second early.
      EXPECT_GE(pts, target - 20000);
      // Playing, a slow machine may drop the first pictures as late, and the
      // picture moves on for as long as this thread took to look at it.
      EXPECT_LE(pts, target + (paused ? 40000 : 200000 + waited)) << "looked after " << waited << " us";
      if (paused) {
        PumpFor(0.2);  // a paused player stays on that picture
        player.GetCurrentFrame(pts);
        EXPECT_LT(pts, target + 40000);
      }
    }
    if (paused) player.Resume();
  }
  player.Stop(true);
}

TEST_F(PlayerTest, SeekBeyondTheEndGoesToTheEnd) {
  TDUVuveru player;
  player.SetAudioDriver(adDummy);
  TEventRecord record;
  record.Attach(player);
  ASSERT_TRUE(player.Open(Fixture("keys_1s.mkv"), nullptr));
  player.Seek(0, true, 60000000);
  ASSERT_TRUE(PumpUntil([&] { return record.Count(psEnd) > 0; }, 10));
  PumpFor(0.2);
  EXPECT_EQ(record.Positions.back(), player.Duration());
  // Rewinding at the end plays the file again, to a second end.
  player.Seek(4, true, 0);
  ASSERT_TRUE(PumpUntil([&] { return record.Count(psEnd) == 2; }, 10));
  player.Stop(true);
}

// CurrentFrame: black at the video size before the first picture; the
// picture on screen after; 0 x 0 and no time for sound alone.
TEST_F(PlayerTest, CurrentFrameIsThePictureOnScreen) {
  TDUVuveru player;
  player.SetAudioDriver(adDummy);
  std::mutex gate;
  gate.lock();  // holds up the first picture in the hook
  player.SetHook(true);
  player.OnHook = [&](TCustomPlayer&, FrameBitmap&, int64_t) { std::lock_guard wait(gate); };
  ASSERT_TRUE(player.Open(Fixture("clip.mp4"), nullptr));
  int64_t pts = 0;
  FrameBitmap* bmp = &player.GetCurrentFrame(pts);
  EXPECT_EQ(bmp->Width(), 320);
  EXPECT_EQ(bmp->Height(), 240);
  EXPECT_EQ(pts, -1);
  EXPECT_EQ(MeanLevel(*bmp, 0, 0, 320, 240), 0.0);
  gate.unlock();
  ASSERT_TRUE(PumpUntil([&] { return player.GetCurrentFrame(pts), pts >= 0; }, 5));
  bmp = &player.CurrentFrame();
  EXPECT_EQ(bmp->Width(), 320);
  EXPECT_GT(MeanLevel(*bmp, 0, 0, 320, 240), 20.0);  // the test pattern
  player.Stop(true);
  bmp = &player.GetCurrentFrame(pts);
  EXPECT_EQ(bmp->Width(), 0);
  EXPECT_EQ(pts, -1);

  ASSERT_TRUE(player.Open(Fixture("audio.mp3"), nullptr));
  PumpFor(0.3);
  bmp = &player.GetCurrentFrame(pts);
  EXPECT_EQ(bmp->Width(), 0);
  EXPECT_EQ(bmp->Height(), 0);
  EXPECT_EQ(pts, -1);
  EXPECT_GT(player.CurrentPTS(), 0);  // audio positions run
  player.Stop(true);
}

// The hook's drawing is what is shown; a hook that fails leaves the picture
// as decoded and playback goes on.
TEST_F(PlayerTest, HookDrawsIntoThePictureAndItsErrorsAreContained) {
  TDUVuveru player;
  player.SetAudioDriver(adDummy);
  player.SetHook(true);
  std::atomic<int> calls{0};
  std::atomic<bool> fail{false};
  std::vector<int64_t> times;
  player.OnHook = [&](TCustomPlayer&, FrameBitmap& bmp, int64_t pts) {
    ++calls;
    times.push_back(pts);
    if (fail) throw std::runtime_error("hook failed");
    for (int y = 0; y < bmp.Height(); ++y)
      for (int x = 0; x < bmp.Width(); ++x) {
        uint8_t* p = bmp.Row(y) + x * 3;
        p[0] = 0, p[1] = 0, p[2] = 255;  // red
      }
  };
  TMemorySurface surface(320, 240);
  ASSERT_TRUE(player.Open(Fixture("clip.mp4"), &surface));
  ASSERT_TRUE(PumpUntil([&] { return surface.Shown() > 3; }, 5));
  const FrameBitmap& bmp = player.CurrentFrame();
  EXPECT_NEAR(bmp.Row(120)[160 * 3 + 2], 255, 12);
  EXPECT_NEAR(bmp.Row(120)[160 * 3 + 1], 0, 12);
  fail = true;
  TEventRecord record;
  record.Attach(player);
  ASSERT_TRUE(PumpUntil([&] { return record.Count(psEnd) > 0; }, 10));
  // The test pattern again, not a red picture.
  const FrameBitmap& last = player.CurrentFrame();
  double redness = 0;
  for (int y = 0; y < last.Height(); ++y)
    for (int x = 0; x < last.Width(); ++x) redness += last.Row(y)[x * 3 + 2] - last.Row(y)[x * 3 + 1];
  EXPECT_LT(redness / (last.Width() * last.Height()), 150);
  player.Stop(true);
  EXPECT_GE(calls.load(), 40);  // 50 pictures, a few may be skipped
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  EXPECT_EQ(times.front(), 0);
}

// The picture fills the surface's height or width at its aspect ratio, centred.
TEST_F(PlayerTest, DisplayRectangleKeepsTheAspectRatio) {
  struct TCase {
    const char* File;
    float Aspect;
    int SurfaceW, SurfaceH, W, H, X, Y;
  };
  for (const TCase c : {TCase{"clip.mp4", 0, 640, 240, 320, 240, 160, 0},
                        TCase{"clip.mp4", 0, 320, 480, 320, 240, 0, 120},
                        TCase{"anamorphic.mp4", 0, 640, 480, 640, 360, 0, 60},
                        TCase{"clip.mp4", -1, 500, 100, 500, 100, 0, 0},
                        TCase{"clip.mp4", 2, 400, 400, 400, 200, 0, 100}}) {
    SCOPED_TRACE(std::string(c.File) + " " + std::to_string(c.SurfaceW) + "x" + std::to_string(c.SurfaceH));
    TDUVuveru player;
    player.SetAudioDriver(adDummy);
    player.SetAspectRatio(c.Aspect);
    TMemorySurface surface(c.SurfaceW, c.SurfaceH);
    ASSERT_TRUE(player.Open(Fixture(c.File), &surface));
    ASSERT_TRUE(PumpUntil([&] { return surface.Shown() > 0; }, 5));
    int w, h, x, y;
    surface.Last(w, h, x, y);
    EXPECT_EQ(w, c.W);
    EXPECT_EQ(h, c.H);
    EXPECT_EQ(x, c.X);
    EXPECT_EQ(y, c.Y);
    player.Stop(true);
  }
}

// Widths as phones and cameras record them (rows no multiple of the vector
// size): played at their own size on 24- and 32-bit surfaces, hooked and
// captured.
TEST_F(PlayerTest, OddWidthsPlayAtTheirOwnSizeWithHookAndCapture) {
  struct TCase {
    const char* File;
    int Width, Height;
  };
  for (const TCase c : {TCase{"play_w360.mp4", 360, 640}, TCase{"play_w1080.mp4", 1080, 1920},
                        TCase{"play_w174.avi", 174, 96}})
    for (const bool pixels32 : {false, true}) {
      SCOPED_TRACE(std::string(c.File) + (pixels32 ? " 32-bit" : " 24-bit"));
      TDUVuveru player;
      player.SetAudioDriver(adDummy);
      player.SetHook(true);
      std::atomic<int> hooked{0};
      player.OnHook = [&](TCustomPlayer&, FrameBitmap& bmp, int64_t) {
        ++hooked;
        EXPECT_EQ(bmp.Width(), c.Width);
        for (int y = 0; y < 8; ++y)  // a red square at the top left
          for (int x = 0; x < 8; ++x) {
            uint8_t* p = bmp.Row(y) + x * 3;
            p[0] = 0, p[1] = 0, p[2] = 255;
          }
      };
      TMemorySurface surface(c.Width, c.Height, pixels32);
      ASSERT_TRUE(player.Open(Fixture(c.File), &surface)) << player.LastErrMsg();
      ASSERT_TRUE(PumpUntil([&] { return surface.Shown() > 2; }, 10));
      int w, h, x, y;
      surface.Last(w, h, x, y);
      EXPECT_EQ(w, c.Width & ~1);
      EXPECT_EQ(h, c.Height);
      const std::array<int, 3> shown = surface.Pixel(2, 2);
      EXPECT_TRUE(shown[2] > 180 && shown[1] < 70 && shown[0] < 70) << shown[0] << " " << shown[1] << " " << shown[2];
      int64_t pts = -1;
      const FrameBitmap& bmp = player.GetCurrentFrame(pts);
      EXPECT_GE(pts, 0);
      ASSERT_EQ(bmp.Width(), c.Width);
      ASSERT_EQ(bmp.Height(), c.Height);
      EXPECT_GT(bmp.Row(2)[2 * 3 + 2], 180);  // the hook's square is in the picture
      player.Stop(true);
      EXPECT_GT(hooked.load(), 2);
    }
}

TEST_F(PlayerTest, PauseHoldsThePositionAndResumeGoesOn) {
  TDUVuveru player;
  player.SetAudioDriver(adDummy);
  TEventRecord record;
  record.Attach(player);
  ASSERT_TRUE(player.Open(Fixture("clip.mkv"), nullptr));
  ASSERT_TRUE(PumpUntil([&] { return player.CurrentPTS() > 300000; }, 5));
  player.Pause();
  PumpFor(0.1);
  const int64_t held = player.CurrentPTS();
  PumpFor(0.4);
  EXPECT_LE(std::llabs(player.CurrentPTS() - held), 30000);
  EXPECT_EQ(player.State(), psPause);
  player.Resume();
  ASSERT_TRUE(PumpUntil([&] { return player.CurrentPTS() > held + 200000; }, 5));
  player.Stop(true);
  EXPECT_NE(std::find(record.States.begin(), record.States.end(), psPause), record.States.end());
  EXPECT_NE(std::find(record.States.begin(), record.States.end(), psResume), record.States.end());
}

}  // namespace

// The sound device: the user's choice of SDL driver is kept unless one is
// set; without a device, sound alone still shows its waveform, in silence.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>

#include "player/player.h"
#include "player_harness.h"
#include "support/fixtures.h"
#include "support/libraries.h"
#include "support/temp_dir.h"

using namespace tavo;
using namespace tavo::test;

namespace {

// Sets an environment variable for the test's duration.
class TEnvironment {
 public:
  TEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~TEnvironment() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

bool HasSound(const std::string& bytes) {
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    if (bytes[i] != 0 || bytes[i + 1] != 0) return true;
  return false;
}

// The environment asks for SDL's disk driver: the player's default keeps it,
// a driver set on the player wins over it.
TEST(PlayerSoundDriver, TheEnvironmentsDriverIsKeptUnlessOneIsSet) {
  REQUIRE_LIBRARIES(PlayerLibraries);
  for (const TAudioDriver driver : {adDefault, adDummy}) {
    SCOPED_TRACE(driver == adDefault ? "default" : "dummy");
    TTempDir temp;
    const std::string out = temp / "sound.raw";
    TEnvironment chosen("SDL_AUDIODRIVER", "disk");
    TEnvironment file("SDL_DISKAUDIOFILE", out);
    TDUVuveru player;
    player.SetAudioDriver(driver);
    ASSERT_TRUE(player.Open(Fixture("audio.wav"), nullptr)) << player.LastErrMsg();
    EXPECT_STREQ(std::getenv("SDL_AUDIODRIVER"), "disk");
    ASSERT_TRUE(PumpUntil([&] { return player.CurrentPTS() > 300000; }, 5));
    player.Stop(true);
    EXPECT_EQ(HasSound(ReadBytes(out)), driver == adDefault);
  }
}

// No device can be opened (the disk driver cannot write its file).
TEST(PlayerSoundDevice, WithoutADeviceSoundAloneShowsItsWaveformSilently) {
  REQUIRE_LIBRARIES(PlayerLibraries);
  TEnvironment file("SDL_DISKAUDIOFILE", "/nonexistent-folder/sound.raw");
  {
    SCOPED_TRACE("sound alone");
    TDUVuveru player;
    player.SetAudioDriver(adDisk);
    TEventRecord record;
    record.Attach(player);
    TMemorySurface surface(200, 100);
    ASSERT_TRUE(player.Open(Fixture("audio.wav"), &surface)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return record.Count(psEnd) > 0; }, 10));
    EXPECT_GT(surface.Shown(), 10);  // the waveform, redrawn as the sound goes on
    ASSERT_FALSE(record.Positions.empty());
    EXPECT_EQ(record.Positions.back(), player.Duration());
    player.Stop(true);
  }
  {
    SCOPED_TRACE("sound alone, no display");
    TDUVuveru player;
    player.SetAudioDriver(adDisk);
    player.SetDisableDisplay(true);
    EXPECT_FALSE(player.Open(Fixture("audio.wav"), nullptr));
    EXPECT_EQ(player.LastErrMsg().rfind(Fixture("audio.wav") + ": could not open the sound device: ", 0), 0u)
        << player.LastErrMsg();
  }
  {
    SCOPED_TRACE("picture and sound");
    TDUVuveru player;
    player.SetAudioDriver(adDisk);
    TMemorySurface surface(160, 120);
    ASSERT_TRUE(player.Open(Fixture("clip.mp4"), &surface)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return player.CurrentPTS() > 500000 && surface.Shown() > 5; }, 5));
    EXPECT_EQ(player.AudioClock(), -1);  // the picture keeps its own time
    player.Stop(true);
  }
}

// SDL's sound start would put its own handlers on SIGINT and SIGTERM and turn
// them into quit events that nobody reads: the program could not be ended.
TEST(PlayerSignals, PlayingLeavesTheSignalHandlersAsTheyWere) {
  REQUIRE_LIBRARIES(PlayerLibraries);
  struct sigaction before[2], after[2];
  const int signals[2] = {SIGINT, SIGTERM};
  for (int i = 0; i < 2; ++i) sigaction(signals[i], nullptr, &before[i]);
  TDUVuveru player;
  player.SetAudioDriver(adDummy);
  ASSERT_TRUE(player.Open(Fixture("audio.wav"), nullptr)) << player.LastErrMsg();
  for (int i = 0; i < 2; ++i) sigaction(signals[i], nullptr, &after[i]);
  player.Stop(true);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(after[i].sa_handler, before[i].sa_handler) << "signal " << signals[i];
}

}  // namespace

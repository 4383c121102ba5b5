// An installed copy, in a prefix of its own: it finds its data files through
// ../share/tavo/ and keeps its settings in the XDG config folder, never beside
// the executable, even though the prefix is writable.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "profiles/settings_file.h"
#include "support/ffprobe.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

// The POSIX environment list of this process, declared by hand. It is copied below, with HOME and
// XDG_CONFIG_HOME replaced, for the spawned window program.
extern char** environ;

namespace tavo {
namespace {

namespace fs = std::filesystem;

// The settings file's name, looked for both beside the executable and in the config folder.
constexpr char kSettings[] = "nuvrazi4divezodizeraza.ini";

class InstalledCopy : public testing::Test {
 protected:
  // The install runs once per suite into one temporary prefix shared by every test. Each test then
  // gets its own Dir for home and config, so the tests share installed files but not settings. The
  // combined cmake output is shown if the install fails.
  static void SetUpTestSuite() {
    Prefix = std::make_unique<TTempDir>();
    int status = -1;
    const std::string out =
        RunCommand(ShellQuote(TAVO_CMAKE_COMMAND) + " --install " + ShellQuote(TAVO_BUILD_DIR_PATH) + " --prefix " +
                       ShellQuote(Prefix->Path()) + " 2>&1",
                   &status);
    ASSERT_EQ(status, 0) << out;
  }
  // Releasing the prefix after the last test.
  static void TearDownTestSuite() { Prefix.reset(); }

  std::string Bin(const std::string& name = "") const { return Prefix->Path() + "/bin/" + name; }
  std::string ConfigSettings() const { return Dir / "config/tavo/" + kSettings; }
  std::string Home() const { return Dir / "home"; }
  // Prefix for every command line: env replaces HOME and XDG_CONFIG_HOME, so the installed
  // programs read and write only in this test's folders.
  std::string Env() const {
    return "env HOME=" + ShellQuote(Home()) + " XDG_CONFIG_HOME=" + ShellQuote(Dir / "config") + " ";
  }
  // Runs the installed tavo-cli with this test's home and config folders.
  std::string Cli(const std::string& args, int& status) const {
    return RunCommand(Env() + ShellQuote(Bin("tavo-cli")) + " " + args + " 2>&1", &status);
  }
  // Converts with profile 2400; the tests below expect an .mp3 from it.
  std::string Convert(const std::string& source, int& status) const {
    return Cli("convert --profile 2400 " + ShellQuote(source), status);
  }
  // Names of everything in the installed bin folder. The tests compare them with exactly tavo and
  // tavo-cli to show that nothing was written beside the executables.
  std::set<std::string> BinFiles() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Bin())) names.insert(entry.path().filename().string());
    return names;
  }

  static std::unique_ptr<TTempDir> Prefix;
  TTempDir Dir;
};

std::unique_ptr<TTempDir> InstalledCopy::Prefix;

TEST_F(InstalledCopy, PlacesProgramsDataPictureIconAndDesktopEntry) {
  const std::string p = Prefix->Path();
  // Both programs must be regular files that this user can execute.
  for (const std::string& file : {p + "/bin/tavo", p + "/bin/tavo-cli"}) {
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
    EXPECT_EQ(::access(file.c_str(), X_OK), 0) << file;
  }
  for (const std::string& file :
       {p + "/share/tavo/nuvramp4format.ini", p + "/share/tavo/skin/mp4videocover.jpg", p + "/share/doc/tavo/README.md", p + "/share/doc/tavo/manual.html",
        p + "/share/applications/tavo.desktop", p + "/share/icons/hicolor/scalable/apps/tavo.svg",
        p + "/share/icons/hicolor/256x256/apps/tavo.png"})
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
  EXPECT_EQ(BinFiles(), (std::set<std::string>{"tavo", "tavo-cli"}));
  // The player's window program, which tavo-cli play runs.
  EXPECT_EQ(::access((p + "/libexec/tavo/tavo-play").c_str(), X_OK), 0);
  int status = -1;
  const std::string play = Cli("play --help", status);
  EXPECT_EQ(status, 0) << play;
  EXPECT_NE(play.find("usage: tavo-cli play"), std::string::npos) << play;

  // The desktop entry must start the program and find its icon by bare name, relying on the
  // installed bin and icon folders.
  const TIniFile desktop(p + "/share/applications/tavo.desktop");
  EXPECT_EQ(desktop.ReadString("Desktop Entry", "Exec", ""), "tavo");
  EXPECT_EQ(desktop.ReadString("Desktop Entry", "Icon", ""), "tavo");
  EXPECT_EQ(desktop.ReadString("Desktop Entry", "Type", ""), "Application");

  // The installed splash picture is probed for its exact size of 399 by 239.
  auto splash = FFprobe(p + "/share/tavo/skin/mp4videocover.jpg");
  EXPECT_EQ(splash["streams.stream.0.width"], "399");
  EXPECT_EQ(splash["streams.stream.0.height"], "239");
}

TEST_F(InstalledCopy, ConvertsWithItsFormatFileAndWritesSettingsInTheConfigFolder) {
  // The test creates the home folder; the program itself makes the default output folder
  // videoconverter under it.
  fs::create_directories(Home());
  int status = -1;
  std::string out = Cli("profiles", status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("MP3 MPEG Layer-3 Audio"), std::string::npos) << "the installed format file is read";

  // A fresh start: output in the default folder, nothing written anywhere.
  out = Convert(Fixture("audio.wav"), status);
  ASSERT_EQ(status, 0) << out;
  // The first conversion is named audio_(new).mp3; converting the same source into the same folder
  // again gives audio_(new_1).mp3.
  EXPECT_TRUE(fs::is_regular_file(Home() + "/videoconverter/audio_(new).mp3")) << out;
  EXPECT_EQ(FFprobe(Home() + "/videoconverter/audio_(new).mp3")["streams.stream.0.codec_name"], "mp3");

  // The stored output folder cannot be made: the default is stored instead,
  // and that write lands in the config folder.
  WriteBytes(Dir / "blocked", "a file, not a folder");
  // blocked is a regular file, so blocked/out cannot be created as a folder.
  ASSERT_TRUE(TSettingsFile(ConfigSettings()).SetOutPutDir(Dir / "blocked/out"));
  out = Convert(Fixture("audio.wav"), status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("Cannot create output directory:"), std::string::npos) << out;
  // After the failure, the default under HOME replaces the stored folder in the config-folder
  // settings file.
  EXPECT_EQ(TSettingsFile(ConfigSettings()).OutPutDir(), Home() + "/videoconverter");
  EXPECT_TRUE(fs::is_regular_file(Home() + "/videoconverter/audio_(new_1).mp3"));

  // The stored folder is used.
  ASSERT_TRUE(TSettingsFile(ConfigSettings()).SetOutPutDir(Dir / "chosen"));
  out = Convert(Fixture("audio.wav"), status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_TRUE(fs::is_regular_file(Dir / "chosen/audio_(new).mp3")) << out;

  EXPECT_EQ(BinFiles(), (std::set<std::string>{"tavo", "tavo-cli"})) << "nothing beside the executable";
  EXPECT_FALSE(fs::exists(Prefix->Path() + "/share/tavo/" + kSettings));
}

TEST_F(InstalledCopy, ASettingsFileBesideTheExecutableMakesItPortable) {
  fs::create_directories(Home());
  const std::string beside = Bin(kSettings);
  ASSERT_TRUE(TSettingsFile(beside).SetOutPutDir(Dir / "portable"));
  int status = -1;
  const std::string out = Convert(Fixture("audio.wav"), status);
  // Removed before any assertion can stop the test, so the shared prefix never keeps this file for
  // the tests that follow.
  fs::remove(beside);
  ASSERT_EQ(status, 0) << out;
  EXPECT_TRUE(fs::is_regular_file(Dir / "portable/audio_(new).mp3")) << out;
  // Only the file beside the executable was used; the config-folder copy was never created.
  EXPECT_FALSE(fs::exists(ConfigSettings()));
}

// Spawned with posix_spawn, not through a shell, so the child's own pid is known and can be polled
// and ended.
TEST_F(InstalledCopy, TheWindowProgramStartsAndKeepsRunning) {
  fs::create_directories(Home());
  const std::string home = "HOME=" + Home();
  const std::string config = "XDG_CONFIG_HOME=" + (Dir / "config");
  std::vector<std::string> env;
  // HOME and XDG_CONFIG_HOME entries are dropped, so the replacements added below are the only
  // ones the child sees.
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.rfind("HOME=", 0) != 0 && v.rfind("XDG_CONFIG_HOME=", 0) != 0) env.push_back(v);
  }
  env.push_back(home);
  env.push_back(config);
  // envp points into env's strings, so env must outlive the spawn; the list ends with the null
  // pointer that posix_spawn needs.
  std::vector<char*> envp;
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string exe = Bin("tavo");
  char* argv[] = {exe.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);

  // Running after two seconds means it got past start-up and into its loop.
  int status = 0;
  pid_t ended = 0;
  // Forty polls of 50 ms make the two seconds. waitpid with WNOHANG returns 0 while the child runs
  // and its pid once it has ended.
  for (int i = 0; i < 40 && ended == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ended = ::waitpid(pid, &status, WNOHANG);
  }
  EXPECT_EQ(ended, 0) << "the program ended at start-up, status " << status;
  // Only a child still running is signalled and then reaped, so no zombie is left behind.
  if (ended == 0) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);
  }
  EXPECT_EQ(BinFiles(), (std::set<std::string>{"tavo", "tavo-cli"})) << "nothing beside the executable";
}

}  // namespace
}  // namespace tavo

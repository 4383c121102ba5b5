/*
 * Tests TSettingsFile against an INI file in a temporary folder, with HOME faked as /home/ann so
 * that the defaults are predictable. The fixture gives each test a path; tests write raw INI text
 * with Store, then read values through the getters. Setters write through to the file, and the
 * tests compare its exact bytes. Free helpers are tested alone: the thread-priority mapping, the
 * name of a format's section and the default output folder.
 */
#include "profiles/settings_file.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "support/fake_env.h"
#include "support/temp_dir.h"

namespace tavo {

namespace {


class SettingsFileTest : public testing::Test {
 protected:
  std::string Path() const { return Dir / "settings.ini"; }
  // Each call builds a fresh TSettingsFile, so a read made after Store always sees what the file
  // holds at that moment.
  TSettingsFile Settings() const { return TSettingsFile(Path(), FakeEnv({{"HOME", "/home/ann"}})); }
  void Store(const std::string& content) const { WriteBytes(Path(), content); }

  TTempDir Dir;
};

// With no file at all, every getter falls back to its default. The output folders derive from the
// faked HOME.
TEST_F(SettingsFileTest, FirstStartReadsDefaults) {
  const TSettingsFile s = Settings();
  EXPECT_EQ(s.OutPutDir(), "/home/ann/videoconverter");
  EXPECT_EQ(s.SnapOutPutDir(), "/home/ann/videoconverter");
  EXPECT_EQ(s.FormatCode(), 1);
  EXPECT_EQ(s.FormatCodeText(), "1");
  EXPECT_EQ(s.FormatName(), "iPod Video MPEG-4");
  EXPECT_EQ(s.FormatName(kDefaultFormatNameInList), "Apple iPod Video MPEG-4 Movie (*.mp4)");
  EXPECT_EQ(s.OutPutFormat(), 0);
  EXPECT_EQ(s.SkinIndex(), 0);
  EXPECT_EQ(s.Volume(), 0);
  EXPECT_FALSE(s.Mute());
  EXPECT_TRUE(s.SnapFullSize());
  EXPECT_TRUE(s.SnapSmallSize());
  EXPECT_TRUE(s.SnapBmp());
  EXPECT_TRUE(s.SnapJpg());
  EXPECT_EQ(s.JpgCmp(), 30);
  EXPECT_EQ(s.Priority(), 1);
  EXPECT_EQ(s.ThreadPriority(), tpNormal);
  // Categories 0 through 29 are all expected to be collapsed when the lstformat section is
  // missing.
  for (int category = 0; category < 30; ++category) EXPECT_TRUE(s.CategoryCollapsed(category));
  EXPECT_EQ(s.ReadFormatInfo(101, kKeyParaVideoSize, "as source"), "as source");
  EXPECT_FALSE(std::filesystem::exists(Path())) << "reading must not create the file";
}

TEST_F(SettingsFileTest, StoredValuesWinOverDefaults) {
  // Section and key names are spelt in mixed case ("SETTINGS", "OUTPUTDIR", "skinIndex"), so
  // lookups are expected to ignore case.
  Store(
      "[SETTINGS]\nOUTPUTDIR=/data/out\nsnapoutputdir=\nformatcode=205\nFormatName=PSP\n"
      "skinIndex=9\nmute=1\nsnapBmp=0\njpgCmp=100\n[lstformat]\n2=0\n");
  const TSettingsFile s = Settings();
  EXPECT_EQ(s.OutPutDir(), "/data/out");
  EXPECT_EQ(s.SnapOutPutDir(), "") << "a stored empty folder is not a missing one";
  EXPECT_EQ(s.FormatCode(), 205);
  EXPECT_EQ(s.FormatCodeText(), "205");
  EXPECT_EQ(s.FormatName(), "PSP");
  // The stored value is returned as it is, with no range check.
  EXPECT_EQ(s.SkinIndex(), 9) << "out-of-range themes are refused by the caller";
  EXPECT_TRUE(s.Mute());
  EXPECT_FALSE(s.SnapBmp());
  EXPECT_EQ(s.JpgCmp(), 100);
  EXPECT_FALSE(s.CategoryCollapsed(2));
  EXPECT_TRUE(s.CategoryCollapsed(3));
}

// Volume is kept only within 0..128 and falls back to 64; for example "129" gives 64 and "128"
// gives 128. jpgCmp is kept only within 1..100 and falls back to 30, so "0" gives 30 while "1"
// gives 1. Text that is not a number, such as "abc", gives volume 0.
TEST_F(SettingsFileTest, RangeRulesOfVolumeAndJpegQuality) {
  const struct {
    const char* Stored;
    int Volume;
    int JpgCmp;
  } cases[] = {
      {"200", 64, 30}, {"-1", 64, 30},    {"129", 64, 30},  {"128", 128, 30}, {"0", 0, 30},
      {"1", 1, 1},     {"100", 100, 100}, {"101", 101, 30}, {"abc", 0, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    // Each pass overwrites the file, so no case sees another case's values.
    Store(std::string("[settings]\nvolume=") + c.Stored + "\njpgCmp=" + c.Stored + "\n");
    EXPECT_EQ(Settings().Volume(), c.Volume);
    EXPECT_EQ(Settings().JpgCmp(), c.JpgCmp);
  }
}

// Stored 0..3 map to idle, normal, lower and lowest, in that order. Anything else has no mapping.
// The reverse mapping is checked only for values that map.
TEST(ThreadPriority, StoredValuesMapOutOfOrder) {
  const struct {
    int Stored;
    std::optional<TThreadPriority> Priority;
  } cases[] = {
      {0, tpIdle},       {1, tpNormal},      {2, tpLower},       {3, tpLowest},
      {4, std::nullopt}, {-1, std::nullopt}, {99, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    EXPECT_EQ(PriorityFromStored(c.Stored), c.Priority);
    if (c.Priority) {
      EXPECT_EQ(StoredFromPriority(*c.Priority), c.Stored);
    }
  }
}

// Starting from no file, keys are written in the order of their first write. The settings section
// is lowercase, and sections are separated by a blank line. A value holding "=" is written raw and
// reads back whole.
TEST_F(SettingsFileTest, WritesUseTheDocumentedKeyNames) {
  TSettingsFile s = Settings();
  ASSERT_TRUE(s.SetOutPutDir("/o"));
  ASSERT_TRUE(s.SetFormatCode(102));
  ASSERT_TRUE(s.SetFormatName("Name"));
  ASSERT_TRUE(s.SetOutPutFormat(4));
  ASSERT_TRUE(s.SetSkinIndex(3));
  ASSERT_TRUE(s.SetVolume(90));
  ASSERT_TRUE(s.SetMute(true));
  ASSERT_TRUE(s.SetSnapOutPutDir("/s"));
  ASSERT_TRUE(s.SetSnapFullSize(false));
  ASSERT_TRUE(s.SetSnapSmallSize(true));
  ASSERT_TRUE(s.SetSnapBmp(false));
  ASSERT_TRUE(s.SetSnapJpg(true));
  ASSERT_TRUE(s.SetJpgCmp(75));
  ASSERT_TRUE(s.SetThreadPriority(tpLowest));
  ASSERT_TRUE(s.SetCategoryCollapsed(0, false));
  ASSERT_TRUE(s.SetCategoryCollapsed(12, true));
  ASSERT_TRUE(s.WriteFormatInfo(102, kKeyParaVideoSize, "320x240"));
  ASSERT_TRUE(s.WriteFormatInfo(102, kKeyDescription, "a = b"));

  EXPECT_EQ(ReadBytes(Path()),
            "[settings]\nOutPutDir=/o\nFormatCode=102\nFormatName=Name\nOutPutFormat=4\n"
            "skinIndex=3\nvolume=90\nmute=1\nSnapOutPutDir=/s\nsnapFullSize=0\n"
            "snapSmallSize=1\nsnapBmp=0\nsnapJpg=1\njpgCmp=75\npriority=3\n"
            "\n[lstformat]\n0=0\n12=1\n"
            "\n[formatInfo102]\nparaVideoSize=320x240\nDescription=a = b\n");
  EXPECT_EQ(s.ThreadPriority(), tpLowest);
  // The key is read back in a different case from the one written ("description" against
  // "Description").
  EXPECT_EQ(s.ReadFormatInfo(102, "description", ""), "a = b");
}

// Rewriting a key keeps the spelling already in the file ("Priority", "snapOutPutDir") instead of
// adding a second key.
TEST_F(SettingsFileTest, OtherSpellingsOfAKeyAreTheSameKey) {
  Store("[settings]\nPriority=0\nsnapOutPutDir=/snaps\n");
  TSettingsFile s = Settings();
  EXPECT_EQ(s.ThreadPriority(), tpIdle);
  EXPECT_EQ(s.SnapOutPutDir(), "/snaps");
  ASSERT_TRUE(s.SetPriority(2));
  ASSERT_TRUE(s.SetSnapOutPutDir("/other"));
  EXPECT_EQ(ReadBytes(Path()), "[settings]\nPriority=2\nsnapOutPutDir=/other\n");
}

// The raw number is still readable through Priority even though it maps to no thread priority.
TEST_F(SettingsFileTest, UnknownPriorityLeavesItAsItWas) {
  Store("[settings]\npriority=7\n");
  EXPECT_EQ(Settings().Priority(), 7);
  EXPECT_EQ(Settings().ThreadPriority(), std::nullopt);
}

TEST(SettingsFile, FormatInfoSectionName) {
  EXPECT_EQ(FormatInfoSection(0), "formatInfo0");
  EXPECT_EQ(FormatInfoSection(1203), "formatInfo1203");
}

// Trailing slashes of HOME are dropped, and a HOME of "/" gives "/videoconverter" with no doubled
// slash.
TEST(SettingsFile, DefaultOutputDirFollowsTheHomeFolder) {
  EXPECT_EQ(DefaultOutputDir(FakeEnv({{"HOME", "/home/bob"}})), "/home/bob/videoconverter");
  EXPECT_EQ(DefaultOutputDir(FakeEnv({{"HOME", "/home/bob//"}})), "/home/bob/videoconverter");
  EXPECT_EQ(DefaultOutputDir(FakeEnv({{"HOME", "/"}})), "/videoconverter");

  // Without HOME, the user's passwd entry names the home folder.
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  std::string home = entry->pw_dir;
  // This trims the passwd folder the same way, so the expected value matches for any home folder,
  // the root included.
  if (home.size() > 1 && home.back() == '/') home.pop_back();
  const std::string expected = (home == "/" ? "" : home) + "/videoconverter";
  EXPECT_EQ(DefaultOutputDir(FakeEnv({})), expected);
  EXPECT_EQ(DefaultOutputDir(FakeEnv({{"HOME", ""}})), expected);
}

// A directory standing at the file's path makes the write fail. The setter returns false,
// LastErrMsg holds the path and the system's error text, and the value stays at its default.
TEST_F(SettingsFileTest, UnwritableSettingsReportTheFailure) {
  std::filesystem::create_directory(Path());  // a folder where the file should be
  TSettingsFile s = Settings();
  EXPECT_FALSE(s.SetVolume(10));
  EXPECT_EQ(s.LastErrMsg(), "Cannot write settings file " + Path() + ": Is a directory");
  EXPECT_EQ(s.Volume(), 0);
}

}  // namespace

}  // namespace tavo

/*
 * Tests reading, defaulting and writing the preferences kept in the settings file's settings
 * section. HOME is faked, so the default snapshot folder is predictable. Reading falls back to
 * defaults when a file or key is missing or a number is out of range; writing skips invalid
 * numbers and keeps unrelated keys.
 */
#include "profiles/preferences.h"

#include <gtest/gtest.h>

#include "support/fake_env.h"
#include "support/temp_dir.h"

namespace tavo {
namespace {

class PreferencesTest : public testing::Test {
 protected:
  std::string Path() const { return Dir / "settings.ini"; }
  // The faked HOME of /home/ann is what makes the default folder /home/ann/videoconverter.
  TSettingsFile Settings() const { return TSettingsFile(Path(), FakeEnv({{"HOME", "/home/ann"}})); }

  TTempDir Dir;
};

// With no file at all, reading gives all four snapshot boxes checked. These differ from
// DefaultPreferences, which writes full size and BMP only, with quality 20.
TEST_F(PreferencesTest, FirstStartShowsEveryBoxCheckedQuality30Normal) {
  const TPreferences p = ReadPreferences(Settings());
  EXPECT_EQ(p.SnapOutPutDir, "/home/ann/videoconverter");
  EXPECT_TRUE(p.SnapFullSize && p.SnapSmallSize && p.SnapBmp && p.SnapJpg);
  EXPECT_EQ(p.JpgCmp, 30);
  EXPECT_EQ(p.Priority, 1);
}

TEST_F(PreferencesTest, StoredValuesAreReadWithAnySpellingOfTheKeys) {
  // Section and key names vary in case, and snapJpg=7 still reads as checked.
  WriteBytes(Path(),
             "[Settings]\nsnapOutPutDir=/pics\nSNAPFULLSIZE=0\nsnapsmallsize=1\nsnapBmp=0\nsnapJpg=7\n"
             "JpgCmp=85\nPriority=3\n");
  const TPreferences p = ReadPreferences(Settings());
  // Fields in order: folder, full size, small size, BMP, JPEG, JPEG quality, priority.
  EXPECT_EQ(p, (TPreferences{"/pics", false, true, false, true, 85, 3}));
}

TEST_F(PreferencesTest, OutOfRangeStoredValuesReadAsDefaults) {
  const struct {
    const char* Stored;
    int JpgCmp;
    int Priority;
  } cases[] = {
      {"jpgCmp=0\npriority=4\n", 30, 1}, {"jpgCmp=101\npriority=-1\n", 30, 1}, {"jpgCmp=abc\npriority=x\n", 30, 1},
      {"jpgCmp=1\npriority=0\n", 1, 0},  {"jpgCmp=100\npriority=2\n", 100, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    WriteBytes(Path(), std::string("[settings]\n") + c.Stored);
    const TPreferences p = ReadPreferences(Settings());
    EXPECT_EQ(p.JpgCmp, c.JpgCmp);
    EXPECT_EQ(p.Priority, c.Priority);
  }
}

TEST_F(PreferencesTest, DefaultsWrittenStoreFullSizeBmpQuality20Normal) {
  // volume is not a preference; it checks that writing leaves other keys untouched.
  WriteBytes(Path(), "[settings]\nSnapOutPutDir=/old\nsnapSmallSize=1\nsnapJpg=1\njpgCmp=77\npriority=0\nvolume=9\n");
  TSettingsFile settings = Settings();
  ASSERT_TRUE(WritePreferences(settings, DefaultPreferences(settings))) << settings.LastErrMsg();
  const TIniFile& ini = settings.Ini();
  EXPECT_EQ(ini.ReadString("settings", "SnapOutPutDir", ""), "/home/ann/videoconverter");
  EXPECT_EQ(ini.ReadString("settings", "snapSmallSize", ""), "0");
  EXPECT_EQ(ini.ReadString("settings", "snapFullSize", ""), "1");
  EXPECT_EQ(ini.ReadString("settings", "snapBmp", ""), "1");
  EXPECT_EQ(ini.ReadString("settings", "snapJpg", ""), "0");
  EXPECT_EQ(ini.ReadString("settings", "jpgCmp", ""), "20");
  EXPECT_EQ(ini.ReadString("settings", "priority", ""), "1");
  EXPECT_EQ(ini.ReadString("settings", "volume", ""), "9") << "other keys stay";
}

TEST_F(PreferencesTest, EmptyFolderStoresTheDefaultAndInvalidNumbersAreNotWritten) {
  WriteBytes(Path(), "[settings]\njpgCmp=44\npriority=2\n");
  TSettingsFile settings = Settings();
  TPreferences p = ReadPreferences(settings);
  // An empty folder is stored as the HOME default. JPEG quality 0 and priority -1 are out of range
  // and are skipped, so 44 and 2 stay.
  p.SnapOutPutDir.clear();
  p.JpgCmp = 0;
  p.Priority = -1;
  ASSERT_TRUE(WritePreferences(settings, p));
  EXPECT_EQ(settings.SnapOutPutDir(), "/home/ann/videoconverter");
  EXPECT_EQ(settings.Ini().ReadString("settings", "jpgCmp", ""), "44");
  EXPECT_EQ(settings.Ini().ReadString("settings", "priority", ""), "2");
}

TEST_F(PreferencesTest, AFailedWriteIsReported) {
  WriteBytes(Dir / "file", "not a folder");
  // The settings path runs through a regular file, so the file cannot be created.
  TSettingsFile settings(Dir / "file/settings.ini", FakeEnv({{"HOME", "/home/ann"}}));
  EXPECT_FALSE(WritePreferences(settings, DefaultPreferences(settings)));
  EXPECT_FALSE(settings.LastErrMsg().empty());
}

}  // namespace
}  // namespace tavo

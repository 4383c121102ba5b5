#pragma once
// A temporary settings file beside the shipped format file (or a format file
// of the test's own), for the profile field, option panel and settings editor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QWidget>
#include <string>

#include "context/global_object.h"
#include "profiles/settings_file.h"
#include "support/temp_dir.h"

namespace tavo::test {

class TPanelTest : public testing::Test {
 protected:
  TPanelTest() : FGlobal(Locations(TAVO_FORMAT_FILE)) {}

  TAppLocations Locations(const std::string& formatFile) const {
    TAppLocations l;
    l.ExeDir = Dir.Path() + "/";
    l.SettingsFileName = Dir / "settings.ini";
    l.FormatFileName = formatFile;
    l.LibraryDir = Dir / "LibAV";
    return l;
  }
  // Switches to a format file written by the test.
  void UseFormats(const std::string& content) {
    WriteBytes(Dir / "format.ini", content);
    FGlobal.SetFormatFileName(Dir / "format.ini");
  }
  void StoreSettings(const std::string& content) const { WriteBytes(Dir / "settings.ini", content); }
  std::string Setting(int profile, const std::string& key, const std::string& def = "<none>") const {
    return TSettingsFile(FGlobal.SettingsFileName()).ReadFormatInfo(profile, key, def);
  }
  std::string Setting(const std::string& section, const std::string& key) const {
    return TIniFile(FGlobal.SettingsFileName()).ReadString(section, key, "<none>");
  }
  std::string SettingsBytes() const { return ReadBytes(Dir / "settings.ini"); }

  // A choice in a box's drop-down, as the user makes it.
  static void Choose(QComboBox& box, int index) {
    box.setCurrentIndex(index);
    emit box.activated(index);
  }
  // Shows a host window and makes it the active one, so focus moves as for a user.
  static void ShowActive(QWidget& window) {
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  TTempDir Dir;
  TGlobalObject FGlobal;
};

}  // namespace tavo::test

// The main window with a format file that lost the chosen profile: the rows
// fail with the reason instead of converting without their picture.
#include <filesystem>

#include "main_window_harness.h"

namespace fs = std::filesystem;

namespace {

TEST_F(TMainWindowTest, AProfileMissingFromTheFormatFileFailsTheRowsNamingIt) {
  // The cut case is taken from the format file the build ships. The next lines first check that
  // section 400 is still in it before slicing.
  const std::string shipped = ReadBytes(BuildDir() + "/src/nuvramp4format.ini");
  const size_t psp = shipped.find("[formatInfo400]");
  ASSERT_NE(psp, std::string::npos);
  // Two broken files: one empty, and one cut just before the section's VideoEncoder key, so
  // section 400 starts but is incomplete.
  const struct {
    const char* Name;
    std::string Content;
  } cases[] = {
      {"empty", ""},
      {"cut inside the section", shipped.substr(0, shipped.find("VideoEncoder=", psp))},
  };
  // Pointing the harness at a file in the test folder makes MakeWindow read the broken copy.
  formatFile_ = dir_ / "format.ini";
  UseTestFolders();
  // Profile 400 is stored as chosen before any window is built, so each window starts on the
  // profile the broken file cannot supply.
  ASSERT_TRUE(tavo::TSettingsFile(SettingsPath()).SetFormatCode(400));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteBytes(formatFile_, c.Content);
    auto& w = MakeWindow();
    w.AddFiles({QString::fromStdString(Fixture("clip.mp4"))});
    ASSERT_EQ(w.FileList().Count(), 1);
    w.Start();
    ASSERT_TRUE(WaitForRunEnd());
    QTreeWidgetItem* row = w.FileList().topLevelItem(0);
    EXPECT_EQ(row->text(tavo::fcProgress), "Failed");
    const std::string reason = row->toolTip(tavo::fcProgress).toStdString();
    // The tooltip holds the reason; a substring match leaves room for whatever follows the format
    // file's path.
    EXPECT_NE(reason.find("profile 400 (PSP MPEG-4 Excellent Quality (*.mp4)) cannot be used: the format file " +
                          formatFile_),
              std::string::npos)
        << reason;
    EXPECT_TRUE(!fs::exists(OutputDir()) || fs::is_empty(OutputDir())) << "a refused row leaves no file";
  }
}

}  // namespace

// The kept file list: written and read back whole, damaged files, and the
// clean-up after a run that never ended. Also the "files at once" setting.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>

#include "profiles/kept_list.h"
#include "profiles/preferences.h"
#include "profiles/settings_file.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace tavo;

namespace {

TKeptRow EditedRow(const std::string& source) {
  TKeptRow row;
  TlvFilesRecord& r = row.Record;
  r.SelectionIndex = 2;
  r.SourceFile = source;
  r.DestFile = "/out/clip_(new).mp4";
  r.DurationSecs = 61;
  r.TrimStart = 1500000;
  r.TrimLength = 2250000;
  r.ZoomMode = "full";
  r.FrameCropTop = 8, r.FrameCropLeft = 16, r.FrameCropBottom = 24, r.FrameCropRight = 32;
  r.ViewCropTop = 1, r.ViewCropLeft = 2, r.ViewCropBottom = 3, r.ViewCropRight = 4;
  r.MarkText = "  two lines\nwith \\ and = and ; ";
  r.MarkFont = {"DejaVu Sans", 14, 0x0000ff, true, false, true, false};
  r.MarkTextX = 10, r.MarkTextY = 20, r.MarkTextHorzPct = 30, r.MarkTextVertPct = 40;
  r.MarkImageFile = "/pictures/logo [1].bmp";
  r.MarkImageAlpha = 99;
  r.MarkImageStyle = 2;
  r.Brightness = 200, r.Contrast = -5, r.Saturation = 128, r.Exposure = 7;
  r.ProcessText = true;
  row.Checked = false;
  row.State = TRowState::rsFailed;
  row.Failure = "Invalid data found\r\nwhen processing input";
  return row;
}

bool SameRow(const TKeptRow& a, const TKeptRow& b) {
  return KeptListSections({a}) == KeptListSections({b});
}

}  // namespace

TEST(KeptList, EveryEditAndOutcomeComesBackAsWritten) {
  TTempDir dir;
  TIniFile file(dir / "list.ini");
  std::vector<TKeptRow> rows = {EditedRow("/videos/clip é.mkv"), EditedRow("/videos/second.avi")};
  rows[1].Checked = true;
  rows[1].State = TRowState::rsDone;
  rows[1].Failure.clear();
  rows[1].Record.MarkText.clear();
  ASSERT_TRUE(WriteKeptList(file, rows)) << file.LastErrMsg();
  const std::vector<TKeptRow> back = ReadKeptList(file);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(SameRow(back[0], rows[0]));
  EXPECT_TRUE(SameRow(back[1], rows[1]));
  EXPECT_EQ(back[0].Record.MarkText, rows[0].Record.MarkText);
  EXPECT_EQ(back[0].Failure, rows[0].Failure);
  EXPECT_EQ(back[0].Record.MarkFont.Name, "DejaVu Sans");
  EXPECT_EQ(back[0].State, TRowState::rsFailed);
  EXPECT_FALSE(back[0].Checked);
  // A shorter list replaces the longer one whole.
  ASSERT_TRUE(WriteKeptList(file, {rows[1]}));
  ASSERT_EQ(ReadKeptList(file).size(), 1u);
  EXPECT_EQ(ReadKeptList(file)[0].Record.SourceFile, "/videos/second.avi");
}

TEST(KeptList, MissingForeignOrDamagedFilesGiveWhatCanBeRead) {
  TTempDir dir;
  const struct {
    const char* what;
    const char* text;
    size_t rows;
  } cases[] = {
      {"no file", nullptr, 0},
      {"not ours (no version)", "[row0]\nSourceFile=/a.mp4\n", 0},
      {"another version", "[list]\nVersion=9\n[row0]\nSourceFile=/a.mp4\n", 0},
      {"binary rubbish", "\x01\x02\xff\xfe[[[\n=\n", 0},
      {"a row without a source is left out", "[list]\nVersion=1\n[row0]\nChecked=1\n[row1]\nSourceFile=/b.mp4\n", 1},
  };
  for (const auto& c : cases) {
    const std::string path = dir / "list.ini";
    fs::remove(path);
    if (c.text) WriteBytes(path, c.text);
    const auto rows = ReadKeptList(TIniFile(path));
    EXPECT_EQ(rows.size(), c.rows) << c.what;
  }
  // Values that do not parse keep the record's defaults.
  WriteBytes(dir / "list.ini", "[list]\nVersion=1\n[row1]\nSourceFile=/b.mp4\nTrimStart=abc\nDurationSecs=99999999999\n"
                               "Checked=7\nBrightness=\n");
  const auto rows = ReadKeptList(TIniFile(dir / "list.ini"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Record.TrimStart, 0);
  EXPECT_EQ(rows[0].Record.DurationSecs, 0);
  EXPECT_TRUE(rows[0].Checked);
  EXPECT_EQ(rows[0].Record.Brightness, 255);
  // Rows come in the order of their numbers.
  WriteBytes(dir / "list.ini", "[list]\nVersion=1\n[row5]\nSourceFile=/b.mp4\n[row2]\nSourceFile=/a.mp4\n");
  const auto ordered = ReadKeptList(TIniFile(dir / "list.ini"));
  ASSERT_EQ(ordered.size(), 2u);
  EXPECT_EQ(ordered[0].Record.SourceFile, "/a.mp4");
}

TEST(KeptList, AnInterruptedRunLosesOnlyItsPartialFiles) {
  TTempDir dir;
  const int64_t runStart = int64_t(std::time(nullptr)) - 60;
  auto row = [&](const std::string& source, const std::string& output, bool writing) {
    TKeptRow r;
    r.Record.SourceFile = source;
    r.Record.DestFile = output;
    r.Writing = writing;
    r.WritingSince = writing ? runStart : 0;
    r.State = writing ? TRowState::rsNone : TRowState::rsDone;
    return r;
  };
  WriteBytes(dir / "done.mp4", "finished output");
  WriteBytes(dir / "partial.mp4", "half an output");
  WriteBytes(dir / "old.mp4", "made before the run");
  const std::string old = dir / "old.mp4";
  struct utimbuf times {};
  times.actime = times.modtime = std::time_t(runStart - 3600);
  ASSERT_EQ(::utime(old.c_str(), &times), 0);
  WriteBytes(dir / "source.mp4", "a source named as an output");
  fs::create_directory(dir / "folder.mp4");
  std::vector<TKeptRow> rows = {
      row("/a.mp4", dir / "done.mp4", false),        // finished before the crash
      row("/b.mp4", dir / "partial.mp4", true),      // being written
      row("/c.mp4", dir / "never.mp4", true),        // queued, not started
      row("/d.mp4", old, true),                      // an older file of that name
      row(dir / "source.mp4", dir / "source.mp4", true),  // would remove a source
      row("/e.mp4", dir / "folder.mp4", true),       // not a regular file
  };
  EXPECT_TRUE(RecoverInterruptedRows(rows).empty());
  EXPECT_TRUE(fs::exists(dir / "done.mp4"));
  EXPECT_FALSE(fs::exists(dir / "partial.mp4"));
  EXPECT_TRUE(fs::exists(old));
  EXPECT_TRUE(fs::exists(dir / "source.mp4"));
  EXPECT_TRUE(fs::is_directory(dir / "folder.mp4"));
  EXPECT_EQ(rows[0].State, TRowState::rsDone);
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].State, TRowState::rsInterrupted) << i;
    EXPECT_FALSE(rows[i].Writing) << i;
  }
}

TEST(FilesAtOnceSetting, StoredCountsAndWhatOddValuesReadAs) {
  TTempDir dir;
  TSettingsFile settings(dir / "settings.ini");
  EXPECT_EQ(settings.FilesAtOnce(), kFilesAtOnceAutomatic);  // no file
  const struct {
    const char* stored;
    int expected;
  } cases[] = {{"0", kFilesAtOnceAutomatic}, {"1", 1}, {"4", 4}, {"-3", kFilesAtOnceAutomatic},
               {"many", kFilesAtOnceAutomatic}, {"", kFilesAtOnceAutomatic}};
  for (const auto& c : cases) {
    TIniFile(dir / "settings.ini").WriteString(kSectionSettings, kKeyFilesAtOnce, c.stored);
    EXPECT_EQ(settings.FilesAtOnce(), c.expected) << c.stored;
  }
  TPreferences p = ReadPreferences(settings);
  p.FilesAtOnce = 2;
  ASSERT_TRUE(WritePreferences(settings, p));
  EXPECT_EQ(ReadPreferences(settings).FilesAtOnce, 2);
  EXPECT_EQ(DefaultPreferences(settings).FilesAtOnce, kFilesAtOnceAutomatic);
}

// The kept file list: written and read back whole, damaged files, and the
// clean-up after a run that never ended. Also the "files at once" setting.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <filesystem>

#include "profiles/kept_list.h"
#include "profiles/kept_list_lock.h"
#include "profiles/preferences.h"
#include "profiles/settings_file.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace tavo;

namespace {

// Fills a row with values that are hard to store: text with leading and trailing spaces, a
// newline, a backslash, '=' and ';'; a CRLF in the failure text; brackets and parentheses in
// paths; a negative contrast. A round trip through the list file then shows whether any field is
// lost or escaped wrongly.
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
  row.Writing = true;
  row.WritingSince = 1700000000;
  // No file exists for these device and inode numbers; here they only have to survive the round
  // trip.
  row.Claim = {"/out/clip_(new).mp4.partial", 2049, 1234567, 0};
  return row;
}

// Compares two rows by the sections the list writer produces for each. Equality covers every field
// the writer stores without naming each one, but a field the writer leaves out is never compared.
// That is why the test below also checks some fields directly.
bool SameRow(const TKeptRow& a, const TKeptRow& b) {
  return KeptListSections({a}) == KeptListSections({b});
}

}  // namespace

TEST(KeptList, EveryEditAndOutcomeComesBackAsWritten) {
  TTempDir dir;
  TIniFile file(dir / "list.ini");
  // The accented source name checks that non-ASCII paths are written and read back byte for byte.
  std::vector<TKeptRow> rows = {EditedRow("/videos/clip é.mkv"), EditedRow("/videos/second.avi")};
  // The second row takes the other checked value, the done state, an empty failure and an empty
  // mark text, so empty strings round-trip as well.
  rows[1].Checked = true;
  rows[1].State = TRowState::rsDone;
  rows[1].Failure.clear();
  rows[1].Record.MarkText.clear();
  ASSERT_TRUE(WriteKeptList(file, rows)) << file.LastErrMsg();
  const std::vector<TKeptRow> back = ReadKeptList(file);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(SameRow(back[0], rows[0]));
  EXPECT_TRUE(SameRow(back[1], rows[1]));
  // Direct checks on the escaped fields: the multi-line text and the CRLF must come back exactly,
  // not merely give equal sections.
  EXPECT_EQ(back[0].Record.MarkText, rows[0].Record.MarkText);
  EXPECT_EQ(back[0].Failure, rows[0].Failure);
  EXPECT_EQ(back[0].Record.MarkFont.Name, "DejaVu Sans");
  EXPECT_EQ(back[0].State, TRowState::rsFailed);
  EXPECT_FALSE(back[0].Checked);
  EXPECT_EQ(back[0].Claim, rows[0].Claim);
  EXPECT_TRUE(back[0].Writing);
  // A shorter list replaces the longer one whole.
  ASSERT_TRUE(WriteKeptList(file, {rows[1]}));
  // The row1 section from the earlier write must be gone, or this read would find two rows.
  ASSERT_EQ(ReadKeptList(file).size(), 1u);
  EXPECT_EQ(ReadKeptList(file)[0].Record.SourceFile, "/videos/second.avi");
}

TEST(KeptList, MissingForeignOrDamagedFilesGiveWhatCanBeRead) {
  TTempDir dir;
  const struct {
    const char* what;
    const char* text;
    // Rows expected from each text; a null text means no file is written at all.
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
    // Removes the previous case's file so that it cannot leak into this case; the no-file case
    // depends on this.
    fs::remove(path);
    if (c.text) WriteBytes(path, c.text);
    // Only a list section with Version=1 is accepted here: both a missing version and version 9
    // give no rows, even though a row with a source follows.
    const auto rows = ReadKeptList(TIniFile(path));
    EXPECT_EQ(rows.size(), c.rows) << c.what;
  }
  // Values that do not parse keep the record's defaults.
  WriteBytes(dir / "list.ini", "[list]\nVersion=1\n[row1]\nSourceFile=/b.mp4\nTrimStart=abc\nDurationSecs=99999999999\n"
                               "Checked=7\nBrightness=\n");
  const auto rows = ReadKeptList(TIniFile(dir / "list.ini"));
  ASSERT_EQ(rows.size(), 1u);
  // Both bad numbers fall back to 0, while Checked=7 still reads as true.
  EXPECT_EQ(rows[0].Record.TrimStart, 0);
  EXPECT_EQ(rows[0].Record.DurationSecs, 0);
  EXPECT_TRUE(rows[0].Checked);
  // 255 is the Brightness default, as this expectation pins it, since the empty value is not taken
  // as a number.
  EXPECT_EQ(rows[0].Record.Brightness, 255);
  // Rows come in the order of their numbers.
  WriteBytes(dir / "list.ini", "[list]\nVersion=1\n[row5]\nSourceFile=/b.mp4\n[row2]\nSourceFile=/a.mp4\n");
  const auto ordered = ReadKeptList(TIniFile(dir / "list.ini"));
  ASSERT_EQ(ordered.size(), 2u);
  EXPECT_EQ(ordered[0].Record.SourceFile, "/a.mp4");
}

// After a run that never ended, only the very partial file claimed for a row
// goes; whatever else a kept row names (made by hand, linked, swapped in
// since) stays, and the row says so.
TEST(KeptList, AnInterruptedRunLosesOnlyItsOwnPartialFiles) {
  TTempDir dir;
  const std::string out = dir / "out", elsewhere = dir / "elsewhere";
  fs::create_directories(out);
  fs::create_directories(elsewhere);
  // The device and inode pair identifies a file whatever its name; lstat describes a symbolic link
  // itself, not its target.
  auto inode = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return std::pair<uint64_t, uint64_t>(st.st_dev, st.st_ino);
  };
  // A row being written into `partial`, claimed as the file `claimed` had then.
  auto writing = [&](const std::string& source, const std::string& dest, const std::string& partial,
                     const std::string& claimed) {
    TKeptRow r;
    r.Record.SourceFile = source;
    r.Record.DestFile = dest;
    r.Writing = true;
    // The run started a minute ago and never ended.
    r.WritingSince = int64_t(std::time(nullptr)) - 60;
    // The claim takes the identity of `claimed` but the name `partial`, so a row can name one file
    // while its claim describes another.
    const auto [device, ino] = inode(claimed);
    r.Claim = {partial, device, ino, 0};
    return r;
  };
  WriteBytes(out + "/own.mp4.partial", "half an output");
  WriteBytes(out + "/whole.mp4", "a finished output, named before the end");
  WriteBytes(elsewhere + "/precious.txt", "unrelated");
  WriteBytes(out + "/unrelated.mp4", "a video of the user's");
  WriteBytes(out + "/source.mp4", "a listed source");
  // A partial file of ours, later swapped for another file of the same name.
  WriteBytes(out + "/swapped.mp4.partial", "ours");
  const auto swappedOurs = inode(out + "/swapped.mp4.partial");
  WriteBytes(out + "/theirs", "theirs");
  fs::rename(out + "/theirs", out + "/swapped.mp4.partial");
  // A hard link and a symbolic link to files not ours, under partial names.
  fs::create_hard_link(elsewhere + "/precious.txt", out + "/linked.mp4.partial");
  fs::create_symlink(elsewhere + "/precious.txt", out + "/symlink.mp4.partial");
  fs::create_hard_link(out + "/source.mp4", out + "/source_(new).mp4.partial");
  WriteBytes(elsewhere + "/moved.mp4.partial", "a partial file in another folder");

  // Only row 0 names a partial file whose identity matches its claim, sits beside its destination
  // and is not a link. Each other row breaks one of those conditions in a different way.
  std::vector<TKeptRow> rows = {
      writing("/a.mp4", out + "/own.mp4", out + "/own.mp4.partial", out + "/own.mp4.partial"),
      writing("/b.mp4", out + "/whole.mp4", out + "/whole.mp4.partial", out + "/whole.mp4"),
      writing("/c.mp4", out + "/c.mp4", out + "/unrelated.mp4", out + "/unrelated.mp4"),
      writing("/d.mp4", out + "/x.mp4", elsewhere + "/precious.txt", elsewhere + "/precious.txt"),
      writing("/e.mp4", out + "/linked.mp4", out + "/linked.mp4.partial", out + "/linked.mp4.partial"),
      writing("/f.mp4", out + "/symlink.mp4", out + "/symlink.mp4.partial", out + "/symlink.mp4.partial"),
      writing("/g.mp4", out + "/swapped.mp4", out + "/swapped.mp4.partial", out + "/source.mp4"),
      writing(out + "/source.mp4", out + "/source_(new).mp4", out + "/source_(new).mp4.partial",
              out + "/source_(new).mp4.partial"),
      writing("/h.mp4", out + "/moved.mp4", elsewhere + "/moved.mp4.partial", elsewhere + "/moved.mp4.partial"),
  };
  // Row 6 now claims the inode the partial file had before the swap, not the inode of source.mp4
  // passed above.
  rows[6].Claim.Device = swappedOurs.first;
  rows[6].Claim.Inode = swappedOurs.second;
  TKeptRow finished;
  finished.Record.SourceFile = "/z.mp4";
  finished.Record.DestFile = out + "/done.mp4";
  finished.State = TRowState::rsDone;
  rows.push_back(finished);
  // With no claim there is nothing to match, so the in-place output must stay.
  TKeptRow legacy;  // kept by a version that wrote outputs in place: no claim
  legacy.Record.SourceFile = "/y.mp4";
  legacy.Record.DestFile = out + "/legacy.mp4";
  legacy.Writing = true;
  legacy.WritingSince = int64_t(std::time(nullptr)) - 60;
  WriteBytes(out + "/legacy.mp4", "written in place during that run");
  rows.push_back(legacy);

  // Every row is examined in place: files may be removed, and states, failure texts, Writing and
  // claims are rewritten.
  RecoverInterruptedRows(rows);
  EXPECT_FALSE(fs::exists(out + "/own.mp4.partial")) << "the row's own partial file goes";
  const struct {
    std::string Path, Content;
  } kept[] = {{out + "/whole.mp4", "a finished output, named before the end"},
              {out + "/unrelated.mp4", "a video of the user's"},
              {elsewhere + "/precious.txt", "unrelated"},
              {out + "/linked.mp4.partial", "unrelated"},
              {out + "/swapped.mp4.partial", "theirs"},
              {out + "/source.mp4", "a listed source"},
              {out + "/source_(new).mp4.partial", "a listed source"},
              {elsewhere + "/moved.mp4.partial", "a partial file in another folder"},
              {out + "/legacy.mp4", "written in place during that run"}};
  for (const auto& k : kept) EXPECT_EQ(ReadBytes(k.Path), k.Content) << k.Path;
  // The link itself must survive, not just its target's contents.
  EXPECT_TRUE(fs::is_symlink(out + "/symlink.mp4.partial"));

  EXPECT_EQ(rows[0].State, TRowState::rsInterrupted);
  EXPECT_EQ(rows[0].Failure, "");
  // whole.mp4.partial does not exist, but whole.mp4 carries the claimed inode, so the output is
  // taken as finished.
  EXPECT_EQ(rows[1].State, TRowState::rsDone) << "its claimed file took its final name: whole";
  const struct {
    size_t Row;
    std::string Kept;
  } noted[] = {{2, out + "/unrelated.mp4"},
               {3, elsewhere + "/precious.txt"},
               {4, out + "/linked.mp4.partial"},
               {5, out + "/symlink.mp4.partial"},
               {6, out + "/swapped.mp4.partial"},
               {7, out + "/source_(new).mp4.partial"},
               {8, elsewhere + "/moved.mp4.partial"},
               {10, out + "/legacy.mp4"}};
  for (const auto& n : noted) {
    EXPECT_EQ(rows[n.Row].State, TRowState::rsInterrupted) << n.Row;
    EXPECT_EQ(rows[n.Row].Failure, "partial file kept: " + n.Kept) << n.Row;
    // InterruptedText wraps the stored note for display; the stored note itself carries no prefix.
    EXPECT_EQ(InterruptedText(rows[n.Row].Failure), "Not converted (partial file kept: " + n.Kept + ")");
  }
  // A row that was not being written keeps its done state.
  EXPECT_EQ(rows[9].State, TRowState::rsDone);
  // After recovery no row remains marked as writing, and every claim is cleared, kept files
  // included.
  for (const TKeptRow& r : rows) {
    EXPECT_FALSE(r.Writing);
    EXPECT_EQ(r.Claim, TRowClaim{});
  }
}

// One running program owns a list; a second one is told who does; the lock of
// one that has gone is taken over.
TEST(KeptListLock, OneOwnerAtATimeAndAGoneOwnersLockIsTakenOver) {
  TTempDir dir;
  const std::string list = dir / "tavo-filelist.ini";
  {
    TKeptListLock first(list);
    ASSERT_TRUE(first.Owned()) << first.Problem();
    // A second lock in the same process stands in for another program. It is refused without
    // error: Problem stays empty and Owner gives the holder's pid.
    TKeptListLock second(list);  // another open of the file: as another program
    EXPECT_FALSE(second.Owned());
    EXPECT_EQ(second.Owner(), ::getpid());
    EXPECT_TRUE(second.Problem().empty());
  }
  // A lock file naming a process that has gone (killed, the computer
  // switched off) holds nothing.
  const pid_t child = ::fork();
  if (child == 0) _exit(0);
  ::waitpid(child, nullptr, 0);
  // A lock file in the form the lock writes, naming that gone pid.
  WriteBytes(list + ".lock", std::to_string(child) + " 1 host boot\n");
  TKeptListLock after(list);
  EXPECT_TRUE(after.Owned());
  // A settings folder not made yet is made (a first start).
  TKeptListLock first(dir / "new/folder/tavo-filelist.ini");
  EXPECT_TRUE(first.Owned()) << first.Problem();
  // A place the lock cannot be made in: not owned, and why.
  WriteBytes(dir / "file", "not a folder");
  // A regular file stands where a folder should be, so creating the lock fails. Problem carries
  // the system's message for that error.
  TKeptListLock nowhere(dir / "file/tavo-filelist.ini");
  EXPECT_FALSE(nowhere.Owned());
  EXPECT_NE(nowhere.Problem().find("Not a directory"), std::string::npos) << nowhere.Problem();
}

TEST(FilesAtOnceSetting, StoredCountsAndWhatOddValuesReadAs) {
  TTempDir dir;
  TSettingsFile settings(dir / "settings.ini");
  // With no settings file at all, the setting reads as automatic.
  EXPECT_EQ(settings.FilesAtOnce(), kFilesAtOnceAutomatic);  // no file
  const struct {
    const char* stored;
    int expected;
  } cases[] = {{"0", kFilesAtOnceAutomatic}, {"1", 1}, {"4", 4}, {"-3", kFilesAtOnceAutomatic},
               {"many", kFilesAtOnceAutomatic}, {"", kFilesAtOnceAutomatic}};
  for (const auto& c : cases) {
    // Each value is written through a fresh TIniFile while `settings` stays open, so FilesAtOnce
    // must read the file anew on each call.
    TIniFile(dir / "settings.ini").WriteString(kSectionSettings, kKeyFilesAtOnce, c.stored);
    EXPECT_EQ(settings.FilesAtOnce(), c.expected) << c.stored;
  }
  TPreferences p = ReadPreferences(settings);
  p.FilesAtOnce = 2;
  // A count written through the preferences is stored and read back unchanged.
  ASSERT_TRUE(WritePreferences(settings, p));
  EXPECT_EQ(ReadPreferences(settings).FilesAtOnce, 2);
  // Defaults ignore the stored 2 and give automatic.
  EXPECT_EQ(DefaultPreferences(settings).FilesAtOnce, kFilesAtOnceAutomatic);
}

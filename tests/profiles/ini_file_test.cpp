/*
 * Exercises TIniFile in both directions. Table-driven reads cover layouts (ASCII-only case
 * folding, CRLF, BOM, comments, duplicates, binary bytes), whole-number and boolean parsing, and
 * the listing of sections and keys. Write tests compare the exact bytes left on disk after each
 * edit. They also check that names or values which would break the file's structure are refused,
 * and that failures are reported through LastErrMsg with the file unchanged and no temporary left
 * behind. The last tests cover permissions, symlinks and concurrent writers, reading results back
 * through a new TIniFile or the raw bytes.
 */
#include "profiles/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <filesystem>
#include <functional>
#include <thread>

#include "support/temp_dir.h"

namespace tavo {

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// A default that no stored value in these tests equals, so a missing key cannot be mistaken for an
// empty value.
constexpr char kDef[] = "<default>";

// ---- reading ---------------------------------------------------------------

struct TReadCase {
  const char* Name;
  std::string Content;
  const char* Section;
  const char* Key;
  std::string Expected;
};

// Lets gtest print a case by its name rather than dumping its bytes.
void PrintTo(const TReadCase& c, std::ostream* os) { *os << c.Name; }

class IniReadTest : public testing::TestWithParam<TReadCase> {};

TEST_P(IniReadTest, FindsTheValue) {
  const TReadCase& c = GetParam();
  TTempDir dir;
  WriteBytes(dir / "f.ini", c.Content);
  EXPECT_EQ(TIniFile(dir / "f.ini").ReadString(c.Section, c.Key, kDef), c.Expected);
}

// Notable rows: non-ASCII bytes in names are compared as they are, so names that differ only there
// do not match. Sections repeated in another case merge, so k is found only in the second copy,
// while a repeated key within a section keeps its first value. An unclosed "[t" line is ignored,
// so k still belongs to s, and NUL or high bytes do not stop the parse.
INSTANTIATE_TEST_SUITE_P(
    Layouts, IniReadTest,
    testing::Values(TReadCase{"MissingSection", "[t]\nk=v\n", "s", "k", kDef},
                    TReadCase{"MissingKey", "[s]\nj=v\n", "s", "k", kDef},
                    TReadCase{"CaseInsensitiveNames", "[SeTTings]\nOutPutDir=/a\n", "settings",
                              "OUTPUTDIR", "/a"},
                    TReadCase{"OnlyAsciiIsFolded", "[\xC3\x84x]\nk=1\n", "\xC3\xA4x", "k", kDef},
                    TReadCase{"Crlf", "[s]\r\nk=v\r\n", "s", "k", "v"},
                    TReadCase{"NoTrailingNewline", "[s]\nk=v", "s", "k", "v"},
                    TReadCase{"BlanksTrimmed", "  [ s ]  \n\t k \t=  v w \t\n", "s", "k", "v w"},
                    TReadCase{"EqualsInValue", "[s]\nk=a=b==\n", "s", "k", "a=b=="},
                    TReadCase{"EmptyValueIsNotMissing", "[s]\nk=\n", "s", "k", ""},
                    TReadCase{"FirstDuplicateKeyWins", "[s]\nk=1\nK=2\n", "s", "k", "1"},
                    TReadCase{"DuplicateSectionsMerge", "[s]\na=1\n[t]\nk=0\n[S]\nk=2\n", "s", "k",
                              "2"},
                    TReadCase{"KeyBeforeAnySection", "k=0\n[s]\n", "s", "k", kDef},
                    TReadCase{"CommentsAreNotKeys", "[s]\n;k=1\n  #k=2\n", "s", "k", kDef},
                    TReadCase{"Utf8Bom", "\xEF\xBB\xBF[s]\nk=v\n", "s", "k", "v"},
                    TReadCase{"Utf8Value", "[s]\nk=\xC3\x9C ni \xE6\x97\xA5\n", "s", "k",
                              "\xC3\x9C ni \xE6\x97\xA5"},
                    TReadCase{"LinesWithoutEquals", "[s]\nplain line\n=orphan\nk=v", "s", "k", "v"},
                    TReadCase{"UnclosedHeaderIsNoSection", "[s]\n[t\nk=v\n", "s", "k", "v"},
                    TReadCase{"BinaryGarbage", "\0\xff[s\x01\n=\n\x80\x81\n[s]\n\0junk\nk=v\n"s,
                              "s", "k", "v"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A missing file, a directory and a path under a missing folder all read as empty, and every
// getter returns its default.
TEST(IniFile, MissingOrUnreadableFileGivesDefaults) {
  TTempDir dir;
  fs::create_directory(dir / "adir");
  for (const std::string& path : {dir / "none.ini", dir / "adir", dir / "no/such/dir/f.ini"}) {
    SCOPED_TRACE(path);
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("s", "k", kDef), kDef);
    EXPECT_EQ(ini.ReadInteger("s", "k", -7), -7);
    EXPECT_TRUE(ini.ReadBool("s", "k", true));
    EXPECT_TRUE(ini.ReadSections().empty());
    EXPECT_TRUE(ini.ReadSection("s").empty());
    EXPECT_FALSE(ini.SectionExists("s"));
    EXPECT_FALSE(ini.ValueExists("s", "k"));
  }
}

// Only an optional sign followed by decimal digits, with blanks around them, is accepted, and the
// result must fit in int. "2147483648" is INT_MAX + 1 and falls back to -99. "007" reads as 7, not
// octal, and a hex prefix, a fraction or an inner blank all fall back too.
TEST(IniFile, ReadIntegerAcceptsOnlyWholeDecimalNumbers) {
  const struct {
    const char* Stored;
    int Expected;
  } cases[] = {
      {"42", 42},
      {"  -7 ", -7},
      {"+3", 3},
      {"007", 7},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"2147483648", -99},
      {"-2147483649", -99},
      {"", -99},
      {"12abc", -99},
      {"0x10", -99},
      {"1.5", -99},
      {"- 5", -99},
      {"+", -99},
      {"-", -99},
      {"+-5", -99},
      {"1 2", -99},
      {"abc", -99},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    WriteBytes(dir / "f.ini", std::string("[s]\nk=") + c.Stored + "\n");
    EXPECT_EQ(TIniFile(dir / "f.ini").ReadInteger("s", "k", -99), c.Expected);
  }
}

// A boolean is read as an integer: any non-zero value is true. Text that is no integer, "true"
// included, gives the caller's default, which is why those rows differ between the two columns.
TEST(IniFile, ReadBoolIsNonZeroIntegerElseDefault) {
  const struct {
    const char* Stored;
    bool WhenDefaultFalse;
    bool WhenDefaultTrue;
  } cases[] = {
      {"0", false, false}, {"1", true, true}, {"5", true, true},     {"-1", true, true},
      {"x", false, true},  {"", false, true}, {"true", false, true},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    WriteBytes(dir / "f.ini", std::string("[s]\nk=") + c.Stored + "\n");
    const TIniFile ini(dir / "f.ini");
    EXPECT_EQ(ini.ReadBool("s", "k", false), c.WhenDefaultFalse);
    EXPECT_EQ(ini.ReadBool("s", "k", true), c.WhenDefaultTrue);
  }
}

// "top" lies before any section and the "[]" header is empty, so neither is listed. Sections
// appear once in their first spelling ("b", "A"). ReadSection("B") merges z and a from [b] with y
// from [B], dropping "A" as a repeat of a, and the commented ";c" is no key.
TEST(IniFile, ListsSectionsAndKeysInFileOrderOnce) {
  TTempDir dir;
  WriteBytes(dir / "f.ini", "top=1\n[b]\nz=1\n;c=0\na=2\n[A]\nx=1\n[B]\nA=3\ny=4\n[]\n");
  const TIniFile ini(dir / "f.ini");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"b", "A"}));
  EXPECT_EQ(ini.ReadSection("B"), (std::vector<std::string>{"z", "a", "y"}));
  EXPECT_TRUE(ini.SectionExists("a"));
  EXPECT_FALSE(ini.SectionExists("top"));
  EXPECT_TRUE(ini.ValueExists("b", "Y"));
  EXPECT_FALSE(ini.ValueExists("b", "c"));
}

// ---- writing ---------------------------------------------------------------

TEST(IniFile, WritesAreVisibleToAFreshReader) {
  // The expected head shows several rules. The section header keeps the spelling of its first
  // write ("Main") even when later writes say "main". Booleans are stored as 1 and 0, and a blank
  // line separates sections. The 1 MiB value (1 << 20 bytes) must come back whole.
  TTempDir dir;
  const std::string path = dir / "f.ini";
  const std::string longValue(1 << 20, 'x');
  TIniFile writer(path);
  ASSERT_TRUE(writer.WriteString("Main", "Path", "/home/\xC3\xA9/a=b c"));
  ASSERT_TRUE(writer.WriteInteger("main", "count", -12));
  ASSERT_TRUE(writer.WriteBool("main", "on", true));
  ASSERT_TRUE(writer.WriteBool("other", "off", false));
  ASSERT_TRUE(writer.WriteString("other", "long", longValue));
  EXPECT_EQ(writer.LastErrMsg(), "");

  const TIniFile reader(path);
  EXPECT_EQ(reader.ReadString("MAIN", "path", kDef), "/home/\xC3\xA9/a=b c");
  EXPECT_EQ(reader.ReadInteger("main", "COUNT", 0), -12);
  EXPECT_TRUE(reader.ReadBool("main", "on", false));
  EXPECT_FALSE(reader.ReadBool("other", "off", true));
  EXPECT_EQ(reader.ReadString("other", "long", kDef), longValue);
  const std::string head =
      "[Main]\nPath=/home/\xC3\xA9/a=b c\ncount=-12\non=1\n\n[other]\noff=0\nlong=x";
  EXPECT_EQ(ReadBytes(path).substr(0, head.size()), head);
}

// The first write creates every missing folder on the path, and the check below expects mode 0700
// on them.
TEST(IniFile, FirstWriteCreatesFileAndMissingFolders) {
  TTempDir dir;
  const std::string path = dir / "a/b/c/settings.ini";
  TIniFile ini(path);
  ASSERT_TRUE(ini.WriteString("s", "k", "v")) << ini.LastErrMsg();
  EXPECT_EQ(ReadBytes(path), "[s]\nk=v\n");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Deleting a key or erasing a section of a file that does not exist succeeds and creates neither
// the file nor its folder.
TEST(IniFile, RemovingFromAMissingFileCreatesNothing) {
  TTempDir dir;
  const std::string path = dir / "sub/f.ini";
  TIniFile ini(path);
  EXPECT_TRUE(ini.DeleteKey("s", "k"));
  EXPECT_TRUE(ini.EraseSection("s"));
  EXPECT_FALSE(fs::exists(dir / "sub"));
}

// Edit returns the call's own result, and After is the exact byte content expected afterwards.
struct TEditCase {
  const char* Name;
  std::string Before;
  std::function<bool(TIniFile&)> Edit;
  std::string After;
};

void PrintTo(const TEditCase& c, std::ostream* os) { *os << c.Name; }

class IniEditTest : public testing::TestWithParam<TEditCase> {};

TEST_P(IniEditTest, ChangesOnlyWhatIsAsked) {
  const TEditCase& c = GetParam();
  TTempDir dir;
  WriteBytes(dir / "f.ini", c.Before);
  TIniFile ini(dir / "f.ini");
  ASSERT_TRUE(c.Edit(ini)) << ini.LastErrMsg();
  EXPECT_EQ(ReadBytes(dir / "f.ini"), c.After);
}

// A comment before any section, a comment inside one, a spaced "b = 2" and a blank line, so each
// edit can show which of them survive untouched.
const std::string kSample =
    "; top comment\n"
    "[one]\n"
    "a=1\n"
    "# note\n"
    "b = 2\n"
    "\n"
    "[two]\n"
    "c=3\n";

// Notable rows: an update rewrites only its own line as "b=20", and the key keeps the file's
// spelling rather than the caller's "B". A new key is placed after the section's last non-blank
// line. An equal value leaves even CRLF bytes alone, while a real change rewrites the file with LF
// endings and a final newline. When sections repeat, the update hits the first copy, the one reads
// return. DeleteKey and EraseSection reach every case variant in every copy, and erasing also
// removes comments up to the next header.
INSTANTIATE_TEST_SUITE_P(
    Edits, IniEditTest,
    testing::Values(
        TEditCase{"UpdateKeepsNameSpellingAndNeighbours", kSample,
                  [](TIniFile& f) { return f.WriteString("ONE", "B", "20"); },
                  "; top comment\n[one]\na=1\n# note\nb=20\n\n[two]\nc=3\n"},
        TEditCase{"NewKeyGoesAfterSectionsLastLine", kSample,
                  [](TIniFile& f) { return f.WriteInteger("one", "z", 9); },
                  "; top comment\n[one]\na=1\n# note\nb = 2\nz=9\n\n[two]\nc=3\n"},
        TEditCase{"NewSectionIsAppended", "[one]\na=1",
                  [](TIniFile& f) { return f.WriteString("two", "c", "x=y"); },
                  "[one]\na=1\n\n[two]\nc=x=y\n"},
        TEditCase{"SameValueLeavesFileAlone", "[s]\r\nk = 1\r\n",
                  [](TIniFile& f) { return f.WriteInteger("s", "k", 1); }, "[s]\r\nk = 1\r\n"},
        TEditCase{"CrlfFileIsWrittenWithLf", "[s]\r\nk=1\r\nj=2",
                  [](TIniFile& f) { return f.WriteInteger("s", "k", 2); }, "[s]\nk=2\nj=2\n"},
        TEditCase{"BomIsKept", "\xEF\xBB\xBF[s]\nk=1\n",
                  [](TIniFile& f) { return f.WriteBool("S", "k", false); },
                  "\xEF\xBB\xBF[s]\nk=0\n"},
        TEditCase{"UpdateHitsTheKeyThatReadsSee", "[s]\nk=1\n[t]\n[s]\nk=2\n",
                  [](TIniFile& f) { return f.WriteString("s", "k", "3"); },
                  "[s]\nk=3\n[t]\n[s]\nk=2\n"},
        TEditCase{"DeleteKeyRemovesEveryCopy", "[s]\nk=1\nj=2\nK=3\n[t]\nk=5\n[S]\nk=4\n",
                  [](TIniFile& f) { return f.DeleteKey("s", "k"); }, "[s]\nj=2\n[t]\nk=5\n[S]\n"},
        TEditCase{"EraseSectionRemovesEveryCopy", "top=0\n[a]\nx=1\n;c\n[b]\ny=2\n[A]\nz=3\n",
                  [](TIniFile& f) { return f.EraseSection("a"); }, "top=0\n[b]\ny=2\n"},
        TEditCase{"BinaryGarbageSurvives", "\0\xff\x80\n[s]\nk=1\n"s,
                  [](TIniFile& f) { return f.WriteString("s", "k", "2"); },
                  "\0\xff\x80\n[s]\nk=2\n"s}),
    [](const auto& info) { return std::string(info.param.Name); });

// Refused inputs: a CR or LF in a value, a "]" or LF in a section, "=" in a key, an empty key, a
// blank section, and keys beginning with ";", "[" or "#". Each refusal sets the prefixed message
// and leaves the file byte for byte as it was.
TEST(IniFile, RefusesNamesAndValuesThatWouldBreakTheFile) {
  const struct {
    const char* Section;
    const char* Key;
    const char* Value;
  } cases[] = {
      {"s", "k", "x\n[evil]\ny=1"},
      {"s", "k", "a\rb"},
      {"s", "k\n", "v"},
      {"s]", "k", "v"},
      {"s\n", "k", "v"},
      {"s", "a=b", "v"},
      {"s", "", "v"},
      {" ", "k", "v"},
      {"s", ";k", "v"},
      {"s", "[k", "v"},
      {"s", "#k", "v"},
  };
  TTempDir dir;
  const std::string path = dir / "f.ini";
  WriteBytes(path, "[s]\nk=old\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Section) + "|" + c.Key + "|" + c.Value);
    TIniFile ini(path);
    EXPECT_FALSE(ini.WriteString(c.Section, c.Key, c.Value));
    EXPECT_NE(ini.LastErrMsg().find("Cannot write settings file " + path + ": "),
              std::string::npos);
    EXPECT_EQ(ReadBytes(path), "[s]\nk=old\n");
  }
}

// Write failures tested: the path is a directory, a parent on the path is a regular file, or the
// file exceeds kMaxIniFileSize. The oversized file is made sparse with truncate, so it costs no
// disk space. The message is the fixed prefix plus the system's error text, or "file too large".
TEST(IniFile, FailedWriteReportsAndLeavesNoTrace) {
  TTempDir dir;
  fs::create_directory(dir / "isdir.ini");
  WriteBytes(dir / "plain", "keep me");
  // A sparse file beyond the size we accept: not a settings file, not ours to replace.
  WriteBytes(dir / "huge.ini", "[s]\nk=v\n");
  ASSERT_EQ(::truncate((dir / "huge.ini").c_str(), off_t(kMaxIniFileSize) + 1), 0);

  const struct {
    std::string Path;
    const char* Reason;
  } cases[] = {
      {dir / "isdir.ini", "Is a directory"},
      {dir / "plain/f.ini", "Not a directory"},
      {dir / "plain/sub/f.ini", "Not a directory"},
      {dir / "huge.ini", "file too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    TIniFile ini(c.Path);
    EXPECT_FALSE(ini.WriteString("s", "k", "new"));
    EXPECT_EQ(ini.LastErrMsg(), "Cannot write settings file " + c.Path + ": " + c.Reason);
  }
  // The size limit also stops a delete, so the oversized file is never rewritten.
  EXPECT_FALSE(TIniFile(dir / "huge.ini").DeleteKey("s", "k"));
  EXPECT_EQ(ReadBytes(dir / "plain"), "keep me");
  EXPECT_EQ(fs::file_size(dir / "huge.ini"), kMaxIniFileSize + 1);
  EXPECT_TRUE(fs::is_empty(dir / "isdir.ini"));
  // The folder must hold exactly isdir.ini, plain and huge.ini; any leftover temporary file would
  // raise the count.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.Path())) ++entries;
  EXPECT_EQ(entries, 3u) << "a temporary file was left behind";

  // The next successful write clears the message.
  TIniFile ini(dir / "isdir.ini");
  ASSERT_FALSE(ini.WriteString("s", "k", "v"));
  ini = TIniFile(dir / "ok.ini");
  EXPECT_TRUE(ini.WriteString("s", "k", "v"));
  EXPECT_EQ(ini.LastErrMsg(), "");
}

// Both a read-only file and one without any permission are left in place. The mode is restored to
// 0644 before ReadBytes so the 0000 file can be opened for the check.
TEST(IniFile, ReadOnlyFileIsNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  TTempDir dir;
  const std::string path = dir / "f.ini";
  WriteBytes(path, "[s]\nk=old\n");
  for (mode_t mode : {0444, 0000}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    TIniFile ini(path);
    EXPECT_FALSE(ini.WriteString("s", "k", "new"));
    EXPECT_EQ(ini.LastErrMsg(), "Cannot write settings file " + path + ": Permission denied");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(ReadBytes(path), "[s]\nk=old\n");
  }
}

// Writing through a symlink rewrites the target, keeps the link a link, and preserves the target's
// mode 0640. The mask 07777 also covers the setuid, setgid and sticky bits.
TEST(IniFile, ReplacingKeepsModeAndSymlink) {
  TTempDir dir;
  fs::create_directory(dir / "real");
  const std::string target = dir / "real/f.ini";
  const std::string link = dir / "link.ini";
  WriteBytes(target, "[s]\nk=1\n");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  fs::create_symlink(target, link);

  TIniFile ini(link);
  ASSERT_TRUE(ini.WriteString("s", "k", "2")) << ini.LastErrMsg();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadBytes(target), "[s]\nk=2\n");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Rows: a dangling link gets its target created. A relative target is resolved against the link's
// own folder. A target whose folder is missing fails without creating that folder, unlike the
// plain path of the folder-creation test. A link to itself fails.
TEST(IniFile, ALinkThatLeadsNowhereStaysALink) {
  TTempDir dir;
  fs::create_directory(dir / "real");
  const struct {
    std::string Link, LinksTo;
    bool Written;  // false: the write fails and changes nothing
    std::string File;
  } cases[] = {
      {dir / "dangling.ini", dir / "real/new.ini", true, dir / "real/new.ini"},
      {dir / "relative.ini", "real/rel.ini", true, dir / "real/rel.ini"},
      {dir / "nofolder.ini", dir / "missing/f.ini", false, dir / "missing/f.ini"},
      {dir / "loop.ini", dir / "loop.ini", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Link);
    fs::create_symlink(c.LinksTo, c.Link);
    TIniFile ini(c.Link);
    EXPECT_EQ(ini.WriteString("s", "k", "v"), c.Written) << ini.LastErrMsg();
    EXPECT_TRUE(fs::is_symlink(c.Link)) << "replaced by a regular file";
    EXPECT_EQ(fs::read_symlink(c.Link), c.LinksTo);
    if (c.Written) {
      EXPECT_EQ(ReadBytes(c.File), "[s]\nk=v\n");
      // The same object that wrote reads the new value back.
      EXPECT_EQ(ini.ReadString("s", "k", ""), "v");
    } else {
      EXPECT_FALSE(ini.LastErrMsg().empty());
      if (!c.File.empty()) EXPECT_FALSE(fs::exists(fs::path(c.File).parent_path())) << "no folder made for a link";
    }
  }
}

// Six threads write fifteen keys each into three shared sections, so two threads share each
// section and a lost read-modify-write cycle would drop keys. Odd threads share one object and
// even threads use their own. The reader keeps asking for the sentinel written first; any miss
// means it saw a partially written file.
TEST(IniFile, ConcurrentWritersLoseNoKeyAndReadersNeverSeeAPartialFile) {
  TTempDir dir;
  const std::string path = dir / "f.ini";
  ASSERT_TRUE(TIniFile(path).WriteString("guard", "sentinel", "ok"));
  constexpr int kThreads = 6;
  constexpr int kKeysEach = 15;

  std::atomic<int> running{kThreads};
  std::atomic<int> badReads{0};
  std::thread reader([&] {
    const TIniFile ini(path);
    while (running.load() > 0)
      if (ini.ReadString("guard", "sentinel", "missing") != "ok") ++badReads;
  });
  TIniFile shared(path);
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      TIniFile own(path);
      // Half the writers share one object, half use their own.
      TIniFile& ini = (t % 2) ? shared : own;
      for (int k = 0; k < kKeysEach; ++k)
        ini.WriteInteger("section" + std::to_string(t % 3),
                         "t" + std::to_string(t) + "k" + std::to_string(k), t * 100 + k);
      // Each writer counts itself out, so the reader stops after the last one finishes.
      --running;
    });
  }
  for (auto& w : writers) w.join();
  reader.join();

  EXPECT_EQ(badReads.load(), 0);
  const TIniFile check(path);
  for (int t = 0; t < kThreads; ++t)
    for (int k = 0; k < kKeysEach; ++k)
      EXPECT_EQ(check.ReadInteger("section" + std::to_string(t % 3),
                                  "t" + std::to_string(t) + "k" + std::to_string(k), -1),
                t * 100 + k);
}

}  // namespace

}  // namespace tavo

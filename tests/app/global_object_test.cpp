/*
 * Checks TGlobalObject and ResolveAppLocations. ResolveAppLocations turns an executable folder, an
 * environment, a writability predicate and an installed data folder into a TAppLocations.
 * TGlobalObject is built from that value and adds a title, a version and URL fields, each with a
 * length-checked setter. Most cases use FakeEnv and a predicate lambda, so the outcome depends
 * only on the arguments. LocationTest adds a temporary tree with bin and data folders for
 * decisions that look at real files. FileUrl, RightChars and FormatFileVersionText are checked
 * directly against tables of inputs and expected outputs.
 */
#include "context/global_object.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>

#include "support/fake_env.h"
#include "support/temp_dir.h"
#include "tavo_version.h"

namespace tavo {

namespace fs = std::filesystem;

namespace {


// The predicate returns true for any path, so the executable folder always counts as writable and
// settings are expected beside it.
TAppLocations SomeLocations() {
  return ResolveAppLocations(
      "/opt/tavo/", FakeEnv({{"HOME", "/home/ann"}}), [](const std::string&) { return true; },
      "/usr/share/tavo");
}

TEST(GlobalObject, ValuesAtCreation) {
  const TGlobalObject g(SomeLocations());
  EXPECT_EQ(g.AppTitle(), "Nuvra ZI4 Divez Odizeraza");
  EXPECT_EQ(g.VersionText(), " ver 1.60 ");
  // Settings sit beside the writable executable folder, while the format file is expected from the
  // data folder given as the last argument.
  EXPECT_EQ(g.SettingsFileName(), "/opt/tavo/nuvrazi4divezodizeraza.ini");
  EXPECT_EQ(g.FormatFileName(), "/usr/share/tavo/nuvramp4format.ini");
  EXPECT_EQ(g.ExeDir(), "/opt/tavo/");
  // LibraryDir is ExeDir with LibAV appended directly, so it relies on ExeDir ending in a slash.
  EXPECT_EQ(g.LibraryDir(), "/opt/tavo/LibAV");
  // The manual wherever it is found (see below); the project's page as this
  // build was configured, for both the web site and support.
  EXPECT_EQ(g.HelpUrl(), g.ManualFileName().empty() ? "" : FileUrl(g.ManualFileName()));
  EXPECT_EQ(g.WebSiteUrl(), TAVO_PROJECT_URL);
  EXPECT_EQ(g.SupportUrl(), g.WebSiteUrl());
}

TEST(GlobalObject, FileUrlsEncodeWhatAnAddressCannotHold) {
  const std::pair<std::string, std::string> cases[] = {
      {"/usr/share/doc/tavo/manual.html", "file:///usr/share/doc/tavo/manual.html"},
      {"/home/ann/my docs/a#1%2?.md", "file:///home/ann/my%20docs/a%231%252%3F.md"},
      {"/opt/\xC3\xA9t\xC3\xA9/x_y-z~.md", "file:///opt/%C3%A9t%C3%A9/x_y-z~.md"},
  };
  for (const auto& [path, url] : cases) EXPECT_EQ(FileUrl(path), url) << path;
}

// Each value in the table is set in turn, starting from the value at creation. The getter must
// show the new value when its length in characters reaches ShortestAccepted, and otherwise keep
// the last accepted one. For SettingsFileName (minimum 4), "", "a", "/ab" and "C:\\" are refused
// and "/abc" is taken. The final multi-byte value is refused although it is six bytes long, which
// shows the check counts characters.
TEST(GlobalObject, SettersAcceptOnlyTheirValues) {
  using TGetter = const std::string& (TGlobalObject::*)() const;
  using TSetter = void (TGlobalObject::*)(std::string_view);
  const struct {
    const char* Field;
    TGetter Get;
    TSetter Set;
    int ShortestAccepted;  // in characters
  } fields[] = {
      {"HelpUrl", &TGlobalObject::HelpUrl, &TGlobalObject::SetHelpUrl, 1},
      {"SettingsFileName", &TGlobalObject::SettingsFileName, &TGlobalObject::SetSettingsFileName,
       4},
      {"FormatFileName", &TGlobalObject::FormatFileName, &TGlobalObject::SetFormatFileName, 4},
      {"AppTitle", &TGlobalObject::AppTitle, &TGlobalObject::SetAppTitle, 1},
      {"VersionText", &TGlobalObject::VersionText, &TGlobalObject::SetVersionText, 1},
      {"WebSiteUrl", &TGlobalObject::WebSiteUrl, &TGlobalObject::SetWebSiteUrl, 1},
  };
  // Each value is n characters long; the last one is n characters but 2n bytes.
  const std::vector<std::pair<std::string, int>> values = {
      {"", 0},
      {"a", 1},
      {"/ab", 3},
      {"C:\\", 3},
      {"/abc", 4},
      {"/home/x.ini", 11},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 3},
  };
  for (const auto& f : fields) {
    SCOPED_TRACE(f.Field);
    TGlobalObject g(SomeLocations());
    // expected follows the last accepted value, because a refused set leaves the field as it was
    // rather than clearing it.
    std::string expected = (g.*f.Get)();
    for (const auto& [value, length] : values) {
      SCOPED_TRACE(value);
      (g.*f.Set)(value);
      if (length >= f.ShortestAccepted) expected = value;
      EXPECT_EQ((g.*f.Get)(), expected);
    }
    // The other fields are untouched.
    const TGlobalObject fresh(SomeLocations());
    for (const auto& other : fields) {
      // Member function pointers compare equal only for the same getter, which skips the field
      // under test.
      if (other.Get != f.Get) {
        EXPECT_EQ((g.*other.Get)(), (fresh.*other.Get)());
      }
    }
  }
}

// RightChars(text, n) gives the last n characters: the whole text when n is larger, and empty when
// n is zero or negative or the text is empty. A multi-byte sequence counts as one character and is
// returned whole. In broken UTF-8, each byte outside a complete sequence is a character of its
// own, so "a" followed by two bytes of a three-byte lead yields only the last byte for n = 1.
TEST(GlobalObject, RightCharsCountsCharactersNotBytes) {
  const struct {
    std::string Text;
    int Count;
    std::string Expected;
  } cases[] = {
      {"abc", 1, "c"},
      {"abc", 2, "bc"},
      {"abc", 3, "abc"},
      {"abc", 10, "abc"},
      {"abc", 0, ""},
      {"abc", -4, ""},
      {"", 2, ""},
      {"/out/", 1, "/"},
      {"/home/\xC3\xA9", 1, "\xC3\xA9"},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 2, "\xE6\x9C\xAC\xE8\xAA\x9E"},
      {"a\xF0\x9F\x8E\xAC", 1, "\xF0\x9F\x8E\xAC"},
      // Broken UTF-8: each stray byte is one character, never split further.
      {"ab\xFF\xFE", 1, "\xFE"},
      {"a\xE6\x97", 1, "\x97"},
      {"\x80\x80", 1, "\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text + " / " + std::to_string(c.Count));
    EXPECT_EQ(TGlobalObject::RightChars(c.Text, c.Count), c.Expected);
  }
}

// The text puts major before the dot and the minor, release and build digits one after another
// behind it, with a space on each side. For example, 10, 0, 12, 3 gives " 10.0123 " and 1, 6, 0, 0
// gives " 1.600 ".
TEST(GlobalObject, FileVersionText) {
  const struct {
    int Major, Minor, Release, Build;
    const char* Expected;
  } cases[] = {
      {3, 4, 5, 6, " 3.456 "},
      {1, 6, 0, 0, " 1.600 "},
      {10, 0, 12, 3, " 10.0123 "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatFileVersionText(c.Major, c.Minor, c.Release, c.Build), c.Expected);

  const TGlobalObject g(SomeLocations());
  // GetFileVersionText must match the formatter fed the build's version macros.
  EXPECT_EQ(g.GetFileVersionText(),
            FormatFileVersionText(TAVO_VERSION_MAJOR, TAVO_VERSION_MINOR, TAVO_VERSION_RELEASE,
                                  TAVO_VERSION_BUILD));
}

// ---- locations -------------------------------------------------------------

class LocationTest : public testing::Test {
 protected:
  // bin plays the executable's folder and data the installed data folder, inside a temporary
  // folder of each test's own.
  LocationTest() {
    fs::create_directory(Dir / "bin");
    fs::create_directory(Dir / "data");
  }
  // The trailing slash matters, because the expected paths below are built by plain string
  // concatenation on it.
  std::string ExeDir() const { return Dir / "bin/"; }
  std::string DataDir() const { return Dir / "data"; }

  TTempDir Dir;
};

// The real IsWritableDir finds the fresh temporary folder writable, so the settings file and LibAV
// both land beside the executable.
TEST_F(LocationTest, SettingsBesideAWritableExecutable) {
  const TAppLocations l =
      ResolveAppLocations(ExeDir(), FakeEnv({{"HOME", "/home/ann"}}), IsWritableDir, DataDir());
  EXPECT_EQ(l.ExeDir, ExeDir());
  EXPECT_EQ(l.SettingsFileName, ExeDir() + "nuvrazi4divezodizeraza.ini");
  EXPECT_EQ(l.LibraryDir, ExeDir() + "LibAV");
}

// Each case makes the executable folder unusable for settings. A non-empty absolute
// XDG_CONFIG_HOME then wins, and a trailing slash in it is not doubled. A relative or empty
// XDG_CONFIG_HOME falls back to HOME/.config. A missing or empty executable folder is treated like
// an unwritable one.
TEST_F(LocationTest, SettingsFallBackToTheConfigFolder) {
  const auto notWritable = [](const std::string&) { return false; };
  const std::string home = Dir / "home";
  const struct {
    const char* Name;
    std::string ExeDir;
    TIsWritableDir Writable;
    std::map<std::string, std::string> Env;
    std::string Expected;
  } cases[] = {
      {"MissingExeDir",
       Dir / "gone/",
       IsWritableDir,
       {{"HOME", home}},
       home + "/.config/tavo/nuvrazi4divezodizeraza.ini"},
      {"NotWritable",
       ExeDir(),
       notWritable,
       {{"HOME", home}, {"XDG_CONFIG_HOME", "/cfg"}},
       "/cfg/tavo/nuvrazi4divezodizeraza.ini"},
      {"XdgWithSlash",
       ExeDir(),
       notWritable,
       {{"HOME", home}, {"XDG_CONFIG_HOME", "/cfg/"}},
       "/cfg/tavo/nuvrazi4divezodizeraza.ini"},
      {"RelativeXdgIgnored",
       ExeDir(),
       notWritable,
       {{"HOME", home}, {"XDG_CONFIG_HOME", "rel/cfg"}},
       home + "/.config/tavo/nuvrazi4divezodizeraza.ini"},
      {"EmptyXdgIgnored",
       ExeDir(),
       notWritable,
       {{"HOME", home}, {"XDG_CONFIG_HOME", ""}},
       home + "/.config/tavo/nuvrazi4divezodizeraza.ini"},
      {"UnknownExeDir",
       "",
       IsWritableDir,
       {{"HOME", home}},
       home + "/.config/tavo/nuvrazi4divezodizeraza.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TAppLocations l = ResolveAppLocations(c.ExeDir, FakeEnv(c.Env), c.Writable, DataDir());
    EXPECT_EQ(l.SettingsFileName, c.Expected);
  }
  // Resolving only computes paths; the folder appears on the first write, as the next test shows.
  EXPECT_FALSE(fs::exists(home)) << "startup must not create the config folder";
}

// The executable folder does not exist, so settings resolve under HOME/.config/tavo. Storing skin
// index 2 must create those folders, and a second TSettingsFile on that path reads the 2 back.
TEST_F(LocationTest, FirstSettingsWriteCreatesTheConfigFolder) {
  const std::string home = Dir / "home";
  const TGlobalObject g(
      ResolveAppLocations(Dir / "gone/", FakeEnv({{"HOME", home}}), IsWritableDir, DataDir()));
  TSettingsFile settings(g.SettingsFileName());
  ASSERT_TRUE(settings.SetSkinIndex(2)) << settings.LastErrMsg();
  EXPECT_EQ(TSettingsFile(home + "/.config/tavo/nuvrazi4divezodizeraza.ini").SkinIndex(), 2);
}

// The checks run in order: with no file beside the executable, the data folder's copy is used; a
// folder with that name does not count; a regular file beside the executable wins.
TEST_F(LocationTest, FormatFileBesideTheExecutableElseInstalled) {
  const auto resolve = [&] {
    return ResolveAppLocations(ExeDir(), FakeEnv({{"HOME", "/h"}}), IsWritableDir, DataDir())
        .FormatFileName;
  };
  EXPECT_EQ(resolve(), DataDir() + "/nuvramp4format.ini");
  fs::create_directory(ExeDir() + "nuvramp4format.ini");  // a folder is not the file
  EXPECT_EQ(resolve(), DataDir() + "/nuvramp4format.ini");
  fs::remove(ExeDir() + "nuvramp4format.ini");
  WriteBytes(ExeDir() + "nuvramp4format.ini", "[formats]\n");
  EXPECT_EQ(resolve(), ExeDir() + "nuvramp4format.ini");
}

// A folder given without its slash gets one, so the derived names join correctly instead of
// running into the folder name.
TEST_F(LocationTest, ExeDirGetsATrailingSlash) {
  const std::string bare = Dir / "bin";
  const TAppLocations l =
      ResolveAppLocations(bare, FakeEnv({{"HOME", "/h"}}), IsWritableDir, DataDir());
  EXPECT_EQ(l.ExeDir, bare + "/");
  EXPECT_EQ(l.SettingsFileName, bare + "/nuvrazi4divezodizeraza.ini");
  EXPECT_EQ(l.LibraryDir, bare + "/LibAV");
}

// Help opens the manual: beside the executable (a build tree, a portable
// copy), else in the documentation folder of an installed copy.
TEST_F(LocationTest, TheManualBesideTheExecutableElseInstalled) {
  // The space and '#' in the prefix make the Help URL go through percent-encoding, which is
  // checked below.
  const std::string prefix = Dir / "my prefix#2";
  fs::create_directories(prefix + "/bin");
  fs::create_directories(prefix + "/share/tavo");
  // A format file under share/tavo gives the prefix the data folder of an installed copy.
  WriteBytes(prefix + "/share/tavo/nuvramp4format.ini", "[formats]\n");
  // A new object is built for each check, so every expectation sees the files as they are at that
  // moment.
  const auto global = [&] {
    return TGlobalObject(ResolveAppLocations(prefix + "/bin/", FakeEnv({{"HOME", "/h"}}), IsWritableDir, DataDir()));
  };
  EXPECT_EQ(global().ManualFileName(), "");
  EXPECT_EQ(global().HelpUrl(), "") << "no manual: nothing to open";

  fs::create_directories(prefix + "/share/doc/tavo/manual.html");  // a folder is not the manual
  EXPECT_EQ(global().HelpUrl(), "");
  fs::remove(prefix + "/share/doc/tavo/manual.html");
  WriteBytes(prefix + "/share/doc/tavo/manual.html", "<html>Tavo</html>\n");
  EXPECT_EQ(global().ManualFileName(), prefix + "/share/doc/tavo/manual.html");
  EXPECT_EQ(global().HelpUrl(), FileUrl(prefix + "/share/doc/tavo/manual.html"));
  // The encoded prefix shows the space and '#' turned into %20 and %23.
  EXPECT_NE(global().HelpUrl().find("my%20prefix%232/share/doc/tavo/manual.html"), std::string::npos);

  fs::create_directories(prefix + "/bin/doc");
  WriteBytes(prefix + "/bin/doc/manual.html", "<html>Tavo</html>\n");
  EXPECT_EQ(global().ManualFileName(), prefix + "/bin/doc/manual.html") << "beside the program first";
}

// prefix/bin/tavo with prefix/share/tavo/: an installed copy keeps its
// settings in the config folder even when the prefix is writable, unless a
// settings file was put beside the executable.
TEST_F(LocationTest, InstalledCopyUsesTheConfigFolderAndItsOwnDataFolder) {
  const std::string prefix = Dir / "prefix";
  fs::create_directories(prefix + "/bin");
  fs::create_directories(prefix + "/share/tavo/skin");
  WriteBytes(prefix + "/share/tavo/nuvramp4format.ini", "[formats]\n");
  const auto env = FakeEnv({{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", "/cfg"}});
  // The real writability check is used here: the temporary prefix is writable, yet the settings go
  // to XDG_CONFIG_HOME.
  const auto resolve = [&] { return ResolveAppLocations(prefix + "/bin/", env, IsWritableDir, DataDir()); };

  TAppLocations l = resolve();
  EXPECT_EQ(l.SettingsFileName, "/cfg/tavo/nuvrazi4divezodizeraza.ini");
  // DataDir carries a trailing slash, and the format file is found inside it.
  EXPECT_EQ(l.DataDir, prefix + "/share/tavo/");
  EXPECT_EQ(l.FormatFileName, prefix + "/share/tavo/nuvramp4format.ini");
  EXPECT_EQ(l.LibraryDir, prefix + "/bin/LibAV");

  // SplashFileName is empty when no picture exists. Otherwise it prefers skin/mp4videocover.jpg
  // beside the executable over the copy in the data folder.
  EXPECT_EQ(TGlobalObject(l).SplashFileName(), "") << "no picture: the built-in one";
  WriteBytes(prefix + "/share/tavo/skin/mp4videocover.jpg", "jpeg");
  EXPECT_EQ(TGlobalObject(l).SplashFileName(), prefix + "/share/tavo/skin/mp4videocover.jpg");
  fs::create_directories(prefix + "/bin/skin");
  WriteBytes(prefix + "/bin/skin/mp4videocover.jpg", "jpeg");
  EXPECT_EQ(TGlobalObject(l).SplashFileName(), prefix + "/bin/skin/mp4videocover.jpg") << "beside the program first";

  WriteBytes(prefix + "/bin/nuvrazi4divezodizeraza.ini", "[settings]\n");
  EXPECT_EQ(resolve().SettingsFileName, prefix + "/bin/nuvrazi4divezodizeraza.ini") << "settings already there";
  // An existing settings file beside the executable is used only when that folder passes the
  // writability check.
  EXPECT_EQ(ResolveAppLocations(prefix + "/bin/", env, [](const std::string&) { return false; }, DataDir())
                .SettingsFileName,
            "/cfg/tavo/nuvrazi4divezodizeraza.ini")
      << "but not in a folder that cannot be written";
  fs::remove(prefix + "/bin/nuvrazi4divezodizeraza.ini");

  // A format file beside the program makes it a portable copy.
  WriteBytes(prefix + "/bin/nuvramp4format.ini", "[formats]\n");
  // With a format file beside the executable, the settings and the data folder both move to bin.
  l = resolve();
  EXPECT_EQ(l.SettingsFileName, prefix + "/bin/nuvrazi4divezodizeraza.ini");
  EXPECT_EQ(l.DataDir, prefix + "/bin/");
}

// Built from the running test binary. ExeDir must end in a slash and contain the file named by
// program_invocation_short_name, the GNU short program name. The settings location is checked only
// when that folder is writable, since otherwise the config-folder fallback applies.
TEST(GlobalObject, DefaultLocationsAreThoseOfThisProgram) {
  const TGlobalObject g;
  const std::string& dir = g.ExeDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_TRUE(fs::is_regular_file(dir + program_invocation_short_name));
  EXPECT_EQ(g.LibraryDir(), dir + "LibAV");
  if (IsWritableDir(dir)) {
    EXPECT_EQ(g.SettingsFileName(), dir + "nuvrazi4divezodizeraza.ini");
  }
}

}  // namespace

}  // namespace tavo

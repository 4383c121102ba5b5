#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "profiles/settings_file.h"

namespace tavo {

inline constexpr char kSettingsFileBaseName[] = "nuvrazi4divezodizeraza.ini";
inline constexpr char kFormatFileBaseName[] = "nuvramp4format.ini";
inline constexpr char kLibraryDirName[] = "LibAV";
// The splash picture that replaces the built-in one, beside the executable or
// in the data folder.
inline constexpr char kSplashFileName[] = "skin/mp4videocover.jpg";
// The data folder of an installed copy, relative to its executable's folder.
inline constexpr char kInstalledDataDirFromBin[] = "../share/tavo/";
inline constexpr char kConfigDirName[] = "tavo";
inline constexpr char kDefaultAppTitle[] = "Nuvra ZI4 Divez Odizeraza";
inline constexpr char kInitialVersionText[] = " ver 1.60 ";
// The manual: beside the executable (a build tree, a portable copy), else in
// the installed documentation folder, found from the data folder.
inline constexpr char kManualBesideExe[] = "doc/manual.html";
inline constexpr char kManualFromDataDir[] = "../doc/tavo/manual.html";

// Where the program's files live.
struct TAppLocations {
  std::string ExeDir;            // with a trailing '/'
  std::string SettingsFileName;  // full path
  std::string FormatFileName;    // full path
  std::string LibraryDir;        // ExeDir + "LibAV"
  std::string DataDir;           // where the shipped data files are, with a trailing '/'
};

using TIsWritableDir = std::function<bool(const std::string& dir)>;
bool IsWritableDir(const std::string& dir);  // access(W_OK)

// The installed data directory of this build.
std::string InstalledDataDir();

// The data folder: the executable's own folder when the format file is
// there (a build tree, a portable copy), else ../share/tavo/ beside an
// installed bin folder when the format file is there, else dataDir.
//
// The settings file sits beside the executable (portable use) when that
// folder is writable and either a settings file is already there or the
// folder is not an installed bin folder (one whose format file comes from
// ../share/tavo/); otherwise in $XDG_CONFIG_HOME/tavo/ (default
// ~/.config/tavo/), which is not created here: the first settings write
// creates it.
TAppLocations ResolveAppLocations(const std::string& exeDir, const TEnvLookup& env,
                                  const TIsWritableDir& isWritableDir = IsWritableDir,
                                  const std::string& dataDir = InstalledDataDir());

// " <major>.<minor><release><build> ", e.g. 3.4.5.6 -> " 3.456 ".
std::string FormatFileVersionText(int major, int minor, int release, int build);

// Number of Unicode code points of UTF-8 text; a byte that does not start a
// valid sequence counts as one.
int CodePointCount(std::string_view text);

// A local path as a file:// address, its bytes percent-encoded as needed.
std::string FileUrl(const std::string& path);

// The application context: file locations, title, version text and addresses.
// Help opens the manual found at creation; the web site and support entries
// open the project's page this build was configured with (none by default).
class TGlobalObject {
 public:
  // Locations of the running executable and this process's environment.
  TGlobalObject();
  explicit TGlobalObject(const TAppLocations& locations);

  const std::string& HelpUrl() const { return FHelpUrl; }
  const std::string& SettingsFileName() const { return FSettingsFileName; }
  const std::string& FormatFileName() const { return FFormatFileName; }
  const std::string& AppTitle() const { return FAppTitle; }
  const std::string& VersionText() const { return FVersionText; }
  const std::string& WebSiteUrl() const { return FWebSiteUrl; }
  // Support and contact: the project's page as well.
  const std::string& SupportUrl() const { return FWebSiteUrl; }

  // Refused values (empty; paths of 3 characters or fewer) are ignored.
  void SetHelpUrl(std::string_view value);
  void SetSettingsFileName(std::string_view value);
  void SetFormatFileName(std::string_view value);
  void SetAppTitle(std::string_view value);
  void SetVersionText(std::string_view value);
  void SetWebSiteUrl(std::string_view value);

  const std::string& ExeDir() const { return FExeDir; }
  const std::string& LibraryDir() const { return FLibraryDir; }
  const std::string& DataDir() const { return FDataDir; }
  // The splash picture beside the executable, else in the data folder; empty
  // when neither exists (the built-in picture is shown).
  std::string SplashFileName() const;
  // The manual beside the executable, else in the installed documentation
  // folder; empty when neither exists.
  std::string ManualFileName() const;

  // The last `count` characters (code points) of text; all of it when shorter.
  static std::string RightChars(std::string_view text, int count);
  // The version text of this build (see FormatFileVersionText).
  std::string GetFileVersionText() const;

 private:
  std::string FHelpUrl;
  std::string FSettingsFileName;
  std::string FFormatFileName;
  std::string FAppTitle;
  std::string FVersionText;
  std::string FWebSiteUrl;
  std::string FExeDir;
  std::string FLibraryDir;
  std::string FDataDir;
};

}  // namespace tavo

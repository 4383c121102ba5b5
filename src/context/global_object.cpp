#include "context/global_object.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "media/paths.h"
#include "tavo_version.h"

namespace tavo {

namespace {

// A UTF-8 continuation byte has the pattern 10xxxxxx, so masking the top two bits and comparing
// with 0x80 tests for one.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the UTF-8 sequence starting at text[i]; 1 for a byte that does not
// start a complete sequence, so invalid text is never cut in odd places.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = 1;
  // Lead bytes outside these ranges keep length 1; that covers continuation bytes, 0xC0, 0xC1 and
  // 0xF5 to 0xFF.
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4;
  // A sequence cut off by the end of the text counts as one byte. For example, text E2 82 at i=0
  // wants 3 bytes but only 2 remain, so 1 is returned and the next byte is measured on its own.
  if (i + length > text.size()) return 1;
  for (std::size_t k = 1; k < length; ++k)
    if (!IsContinuation(static_cast<unsigned char>(text[i + k]))) return 1;
  return length;
}

std::vector<std::size_t> CodePointStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  // Each step is at least 1, so the loop always ends, and each index pushed starts one code point.
  // For example, 61 C3 A9 gives {0, 1}.
  for (std::size_t i = 0; i < text.size(); i += SequenceLength(text, i)) starts.push_back(i);
  return starts;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string WithSlash(std::string dir) {
  // An empty string would become "/", which is why ResolveAppLocations keeps an empty exeDir empty
  // rather than passing it here.
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// $XDG_CONFIG_HOME/tavo/; a relative XDG_CONFIG_HOME is ignored, as the XDG
// rules ask.
std::string ConfigDir(const TEnvLookup& env) {
  // A null lookup function is treated as an unset variable. An empty or relative value falls back
  // to HomeDir's result plus ".config".
  std::optional<std::string> base = env ? env("XDG_CONFIG_HOME") : std::nullopt;
  if (!base || base->empty() || base->front() != '/') base = WithSlash(HomeDir(env)) + ".config";
  return WithSlash(*base) + kConfigDirName + "/";
}

// The count is in code points, not bytes, so a name of four non-ASCII characters passes even
// though it is longer than 3 in bytes too.
bool LongerThan3(std::string_view value) { return CodePointCount(value) > 3; }

void SetIf(std::string& field, std::string_view value, bool accepted) {
  if (accepted) field = std::string(value);
}

}  // namespace

bool IsWritableDir(const std::string& dir) {
  // An empty path is refused before access is called.
  return !dir.empty() && ::access(dir.c_str(), W_OK) == 0;
}

std::string InstalledDataDir() { return TAVO_DATA_DIR; }

TAppLocations ResolveAppLocations(const std::string& exeDir, const TEnvLookup& env,
                                  const TIsWritableDir& isWritableDir, const std::string& dataDir) {
  TAppLocations locations;
  // An empty exeDir marks the executable's folder as unknown. Every probe below is then skipped
  // and the paths fall back to dataDir and the config folder.
  locations.ExeDir = exeDir.empty() ? exeDir : WithSlash(exeDir);
  const bool known = !locations.ExeDir.empty();
  const std::string installedDataDir =
      std::filesystem::path(locations.ExeDir + kInstalledDataDirFromBin).lexically_normal().string();
  const bool formatBesideExe = known && IsRegularFile(locations.ExeDir + kFormatFileBaseName);
  // The installed layout is only considered when the format file is not beside the executable.
  const bool installed = known && !formatBesideExe && IsRegularFile(installedDataDir + kFormatFileBaseName);
  locations.DataDir = formatBesideExe ? locations.ExeDir : installed ? installedDataDir : WithSlash(dataDir);
  locations.FormatFileName = locations.DataDir + kFormatFileBaseName;

  const bool settingsBesideExe = known && IsRegularFile(locations.ExeDir + kSettingsFileBaseName);
  // A writable build tree without an installed data folder gets its settings beside the
  // executable. An installed bin folder gets them there only when a settings file already exists
  // in it; otherwise they go to the config folder, even if the bin folder is writable.
  const bool portable = known && (settingsBesideExe || !installed) && isWritableDir(locations.ExeDir);
  locations.SettingsFileName = (portable ? locations.ExeDir : ConfigDir(env)) + kSettingsFileBaseName;
  // Built from ExeDir even when it is empty, which leaves the bare library folder name.
  locations.LibraryDir = locations.ExeDir + kLibraryDirName;
  return locations;
}

std::string FormatFileVersionText(int major, int minor, int release, int build) {
  // Release and build are appended without separators, so (1, 2, 10, 3) gives " 1.2103 ".
  return " " + std::to_string(major) + "." + std::to_string(minor) + std::to_string(release) +
         std::to_string(build) + " ";
}

int CodePointCount(std::string_view text) { return int(CodePointStarts(text).size()); }

TGlobalObject::TGlobalObject()
    : TGlobalObject(ResolveAppLocations(ExecutableDir(), ProcessEnvironment())) {}

std::string FileUrl(const std::string& path) {
  // Every byte other than ASCII letters, digits and / - . _ ~ becomes % plus two uppercase hex
  // digits, from the high and low nibble. For example, a space (0x20) becomes %20, and each byte
  // of a UTF-8 character is encoded separately.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      url += char(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

TGlobalObject::TGlobalObject(const TAppLocations& locations)
    : FSettingsFileName(locations.SettingsFileName),
      FFormatFileName(locations.FormatFileName),
      FAppTitle(kDefaultAppTitle),
      FVersionText(kInitialVersionText),
      FWebSiteUrl(TAVO_PROJECT_URL),
      FExeDir(locations.ExeDir),
      FLibraryDir(locations.LibraryDir),
      FDataDir(locations.DataDir) {
  // This runs in the body, after FExeDir and FDataDir are set. When no manual is found, FHelpUrl
  // stays empty.
  const std::string manual = ManualFileName();
  if (!manual.empty()) FHelpUrl = FileUrl(manual);
}

void TGlobalObject::SetHelpUrl(std::string_view value) { SetIf(FHelpUrl, value, !value.empty()); }

void TGlobalObject::SetSettingsFileName(std::string_view value) {
  // The setters go through SetIf, so a refused value leaves the current one unchanged.
  SetIf(FSettingsFileName, value, LongerThan3(value));
}

void TGlobalObject::SetFormatFileName(std::string_view value) {
  SetIf(FFormatFileName, value, LongerThan3(value));
}

void TGlobalObject::SetAppTitle(std::string_view value) { SetIf(FAppTitle, value, !value.empty()); }

void TGlobalObject::SetVersionText(std::string_view value) {
  SetIf(FVersionText, value, !value.empty());
}

void TGlobalObject::SetWebSiteUrl(std::string_view value) {
  SetIf(FWebSiteUrl, value, !value.empty());
}

std::string TGlobalObject::RightChars(std::string_view text, int count) {
  // A zero or negative count gives an empty string.
  if (count <= 0) return {};
  const std::vector<std::size_t> starts = CodePointStarts(text);
  if (std::size_t(count) >= starts.size()) return std::string(text);
  // For "añb" the starts are {0, 1, 3}; with count 2 this takes starts[1] = 1 and returns "ñb".
  return std::string(text.substr(starts[starts.size() - std::size_t(count)]));
}

std::string TGlobalObject::SplashFileName() const {
  // The executable's folder is checked first, so a splash picture there wins over the data
  // folder's.
  for (const std::string& dir : {FExeDir, FDataDir})
    if (!dir.empty() && IsRegularFile(dir + kSplashFileName)) return dir + kSplashFileName;
  return {};
}

std::string TGlobalObject::ManualFileName() const {
  // An unknown folder yields an empty candidate, which is skipped. Normalising turns
  // "/usr/share/tavo/../doc/tavo/manual.html" into "/usr/share/doc/tavo/manual.html".
  for (const std::string& path : {FExeDir.empty() ? std::string() : FExeDir + kManualBesideExe,
                                  FDataDir.empty() ? std::string() : FDataDir + kManualFromDataDir})
    if (!path.empty() && IsRegularFile(path)) return std::filesystem::path(path).lexically_normal().string();
  return {};
}

std::string TGlobalObject::GetFileVersionText() const {
  return FormatFileVersionText(TAVO_VERSION_MAJOR, TAVO_VERSION_MINOR, TAVO_VERSION_RELEASE,
                               TAVO_VERSION_BUILD);
}

}  // namespace tavo

/*
 * Reads and writes the program's settings file through TIniFile, giving each key its own default
 * and range rule, and works out the default output folder from the environment. Each TSettingsFile
 * getter reads one key from the "settings", "lstformat" or per-profile "formatInfo<n>" section,
 * and each setter writes one and returns the ini file's success flag. The environment lookup given
 * at construction is kept, so the default folders are worked out again on each read. The
 * one-argument constructor uses the process environment. Thread priorities map to and from their
 * stored numbers through two switch tables.
 */
#include "profiles/settings_file.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace tavo {

// The returned lookup calls getenv each time it runs, so a variable changed later is still seen.
// An unset variable gives nullopt; one set to empty gives "".
TEnvLookup ProcessEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    if (const char* value = std::getenv(name.c_str())) return std::string(value);
    return std::nullopt;
  };
}

namespace {

// The size > 1 test keeps a lone root: "/" stays "/", while "/home/u//" becomes "/home/u".
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Looks up the current user's passwd entry by uid. sysconf can return -1 when there is no fixed
// limit, and 16384 bytes are used then. A failed lookup, no entry, or an empty home field gives
// nullopt.
std::optional<std::string> PasswdHome() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir || !*found->pw_dir)
    return std::nullopt;
  return std::string(found->pw_dir);
}

}  // namespace

// A null lookup skips the variable, and an empty $HOME counts as unset. Example: HOME="" with a
// passwd home of "/home/u/" gives "/home/u".
std::string HomeDir(const TEnvLookup& env) {
  std::optional<std::string> home = env ? env("HOME") : std::nullopt;
  if (!home || home->empty()) home = PasswdHome();
  return WithoutTrailingSlashes(home.value_or("/tmp"));
}

// Avoids a double slash at the root: a home of "/" gives "/videoconverter", and "/home/u" gives
// "/home/u/videoconverter".
std::string DefaultOutputDir(const TEnvLookup& env) {
  const std::string home = HomeDir(env);
  return (home == "/" ? home : home + "/") + kOutputDirName;
}

std::string DefaultOutputDir() { return DefaultOutputDir(ProcessEnvironment()); }

// Any stored value outside 0..3, such as -1 or 4, gives nullopt.
std::optional<TThreadPriority> PriorityFromStored(int stored) {
  switch (stored) {
    case 0:
      return tpIdle;
    case 1:
      return tpNormal;
    case 2:
      return tpLower;
    case 3:
      return tpLowest;
    default:
      return std::nullopt;
  }
}

// tpNormal, and any enum value the switch does not name, falls through to 1.
int StoredFromPriority(TThreadPriority priority) {
  switch (priority) {
    case tpIdle:
      return 0;
    case tpLower:
      return 2;
    case tpLowest:
      return 3;
    case tpNormal:
      break;
  }
  return 1;
}

// Example: profile 2501 gives "formatInfo2501".
std::string FormatInfoSection(int profileNumber) {
  return kSectionFormatInfoPrefix + std::to_string(profileNumber);
}

TSettingsFile::TSettingsFile(std::string fileName)
    : TSettingsFile(std::move(fileName), ProcessEnvironment()) {}

TSettingsFile::TSettingsFile(std::string fileName, TEnvLookup env)
    : FIni(std::move(fileName)), FEnv(std::move(env)) {}

namespace {

// No stored value can hold a line break, so this default marks a missing key
// in one read of the file.
constexpr char kMissing[] = "\n";

// A key stored with an empty value comes back empty. Only a missing key yields the default folder,
// which is worked out from the lookup at the time of the call.
std::string DirOrDefault(const TIniFile& ini, const char* key, const TEnvLookup& env) {
  std::string dir = ini.ReadString(kSectionSettings, key, kMissing);
  return dir == kMissing ? DefaultOutputDir(env) : dir;
}

}  // namespace

std::string TSettingsFile::OutPutDir() const { return DirOrDefault(FIni, kKeyOutPutDir, FEnv); }

bool TSettingsFile::SetOutPutDir(std::string_view dir) {
  return FIni.WriteString(kSectionSettings, kKeyOutPutDir, dir);
}

int TSettingsFile::FormatCode() const {
  return FIni.ReadInteger(kSectionSettings, kKeyFormatCode, kDefaultFormatCode);
}

std::string TSettingsFile::FormatCodeText() const {
  return FIni.ReadString(kSectionSettings, kKeyFormatCode, kDefaultFormatCodeText);
}

bool TSettingsFile::SetFormatCode(int profileNumber) {
  return FIni.WriteInteger(kSectionSettings, kKeyFormatCode, profileNumber);
}

std::string TSettingsFile::FormatName(std::string_view def) const {
  return FIni.ReadString(kSectionSettings, kKeyFormatName, def);
}

bool TSettingsFile::SetFormatName(std::string_view name) {
  return FIni.WriteString(kSectionSettings, kKeyFormatName, name);
}

int TSettingsFile::OutPutFormat() const {
  return FIni.ReadInteger(kSectionSettings, kKeyOutPutFormat, kDefaultOutPutFormat);
}

bool TSettingsFile::SetOutPutFormat(int index) {
  return FIni.WriteInteger(kSectionSettings, kKeyOutPutFormat, index);
}

int TSettingsFile::SkinIndex() const {
  return FIni.ReadInteger(kSectionSettings, kKeySkinIndex, kDefaultSkinIndex);
}

bool TSettingsFile::SetSkinIndex(int index) {
  return FIni.WriteInteger(kSectionSettings, kKeySkinIndex, index);
}

// A missing key reads as kDefaultVolume (0). A stored 200 or -5 reads as 64, and a stored 128
// reads as 128.
int TSettingsFile::Volume() const {
  const int volume = FIni.ReadInteger(kSectionSettings, kKeyVolume, kDefaultVolume);
  return (volume < 0 || volume > kMaxVolume) ? kVolumeOutOfRange : volume;
}

bool TSettingsFile::SetVolume(int volume) {
  return FIni.WriteInteger(kSectionSettings, kKeyVolume, volume);
}

bool TSettingsFile::Mute() const { return FIni.ReadBool(kSectionSettings, kKeyMute, false); }

bool TSettingsFile::SetMute(bool mute) { return FIni.WriteBool(kSectionSettings, kKeyMute, mute); }

std::string TSettingsFile::SnapOutPutDir() const {
  return DirOrDefault(FIni, kKeySnapOutPutDir, FEnv);
}

bool TSettingsFile::SetSnapOutPutDir(std::string_view dir) {
  return FIni.WriteString(kSectionSettings, kKeySnapOutPutDir, dir);
}

bool TSettingsFile::SnapFullSize() const {
  return FIni.ReadBool(kSectionSettings, kKeySnapFullSize, true);
}

bool TSettingsFile::SetSnapFullSize(bool on) {
  return FIni.WriteBool(kSectionSettings, kKeySnapFullSize, on);
}

bool TSettingsFile::SnapSmallSize() const {
  return FIni.ReadBool(kSectionSettings, kKeySnapSmallSize, true);
}

bool TSettingsFile::SetSnapSmallSize(bool on) {
  return FIni.WriteBool(kSectionSettings, kKeySnapSmallSize, on);
}

bool TSettingsFile::SnapBmp() const { return FIni.ReadBool(kSectionSettings, kKeySnapBmp, true); }

bool TSettingsFile::SetSnapBmp(bool on) {
  return FIni.WriteBool(kSectionSettings, kKeySnapBmp, on);
}

bool TSettingsFile::SnapJpg() const { return FIni.ReadBool(kSectionSettings, kKeySnapJpg, true); }

bool TSettingsFile::SetSnapJpg(bool on) {
  return FIni.WriteBool(kSectionSettings, kKeySnapJpg, on);
}

// Example: a stored 0 or 101 reads as 30, and a stored 100 reads as 100.
int TSettingsFile::JpgCmp() const {
  const int quality = FIni.ReadInteger(kSectionSettings, kKeyJpgCmp, kDefaultJpgCmp);
  return (quality < 1 || quality > 100) ? kDefaultJpgCmp : quality;
}

bool TSettingsFile::SetJpgCmp(int quality) {
  return FIni.WriteInteger(kSectionSettings, kKeyJpgCmp, quality);
}

// Returns the raw stored number with no range check; ThreadPriority maps it and refuses unknown
// values.
int TSettingsFile::Priority() const {
  return FIni.ReadInteger(kSectionSettings, kKeyPriority, kDefaultPriority);
}

bool TSettingsFile::SetPriority(int stored) {
  return FIni.WriteInteger(kSectionSettings, kKeyPriority, stored);
}

std::optional<TThreadPriority> TSettingsFile::ThreadPriority() const {
  return PriorityFromStored(Priority());
}

bool TSettingsFile::SetThreadPriority(TThreadPriority priority) {
  return SetPriority(StoredFromPriority(priority));
}

// A negative count reads as 0 (Automatic). Positive counts come back with no upper bound.
int TSettingsFile::FilesAtOnce() const {
  const int count = FIni.ReadInteger(kSectionSettings, kKeyFilesAtOnce, kFilesAtOnceAutomatic);
  return count < 0 ? kFilesAtOnceAutomatic : count;
}

bool TSettingsFile::SetFilesAtOnce(int count) {
  return FIni.WriteInteger(kSectionSettings, kKeyFilesAtOnce, count);
}

// The category number is written as text to form the key. A category never written reads as
// collapsed.
bool TSettingsFile::CategoryCollapsed(int category) const {
  return FIni.ReadBool(kSectionLstFormat, std::to_string(category), true);
}

bool TSettingsFile::SetCategoryCollapsed(int category, bool collapsed) {
  return FIni.WriteBool(kSectionLstFormat, std::to_string(category), collapsed);
}

std::string TSettingsFile::ReadFormatInfo(int profileNumber, std::string_view key,
                                          std::string_view def) const {
  return FIni.ReadString(FormatInfoSection(profileNumber), key, def);
}

bool TSettingsFile::WriteFormatInfo(int profileNumber, std::string_view key,
                                    std::string_view value) {
  return FIni.WriteString(FormatInfoSection(profileNumber), key, value);
}

}  // namespace tavo

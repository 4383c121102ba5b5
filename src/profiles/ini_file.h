#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavo {

// Serialises every read-modify-write of an INI file in this process, so two
// threads writing different keys of the same file never lose each other's key.
std::mutex& IniFileLock();

// Largest INI file we read; anything bigger is not a settings file and is
// neither parsed nor overwritten.
inline constexpr std::size_t kMaxIniFileSize = 16 * 1024 * 1024;

// An INI file with private-profile semantics: section and key names compare
// with ASCII case folding, values are UTF-8 text trimmed of surrounding blanks,
// and every call opens, reads or writes and closes the file again. A write
// replaces the file atomically and keeps every other line as it was.
//
// Duplicate sections read as one section; of duplicate keys the first wins.
// Lines before the first section header are kept but belong to no section.
// A stored value as an integer the way the settings read it (decimal, blanks
// around it allowed); def for anything else.
int IniInteger(std::string_view text, int def);

class TIniFile {
 public:
  explicit TIniFile(std::string fileName);

  const std::string& FileName() const { return FFileName; }

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def) const;
  // Decimal with optional sign; anything else, or out of range, gives def.
  int ReadInteger(std::string_view section, std::string_view key, int def) const;
  // True for any non-zero integer; def when the value is not an integer.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

  // Writes return false on failure (see LastErrMsg) and leave the file as it was.
  // Names must be non-empty single-line text; a section name may not contain
  // ']', a key may not contain '=' nor start with '[', ';' or '#'; a value may
  // not contain a line break.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInteger(std::string_view section, std::string_view key, int value);
  bool WriteBool(std::string_view section, std::string_view key, bool value);

  // Key names of the section in file order (first spelling of each).
  std::vector<std::string> ReadSection(std::string_view section) const;
  // Every key of the section with the value ReadString gives it, from one
  // reading of the file (key names as first written).
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(std::string_view section) const;
  // Section names in file order (first spelling of each).
  std::vector<std::string> ReadSections() const;
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;

  // The whole file from one reading: its sections in file order (first
  // spelling of each, duplicates read as one) with their keys and values as
  // ReadString gives them.
  using TSectionValues = std::vector<std::pair<std::string, std::string>>;
  std::vector<std::pair<std::string, TSectionValues>> ReadAll() const;
  // Replaces the whole file with these sections, atomically, under the same
  // rules for names and values as the writes above.
  bool WriteAll(const std::vector<std::pair<std::string, TSectionValues>>& sections);

  // Remove every occurrence; removing something absent succeeds and does not
  // create the file.
  bool EraseSection(std::string_view section);
  bool DeleteKey(std::string_view section, std::string_view key);

  // Text of the last failed write; empty after a successful one.
  std::string LastErrMsg() const;

 private:
  std::string FFileName;
  std::string FLastErrMsg;  // guarded by IniFileLock()
};

}  // namespace tavo

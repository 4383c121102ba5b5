/*
 * Reads mountinfo lines into entries of mount point, file-system type and source, undoing the
 * kernel's octal escapes, and answers questions over that table. ReadMountTable runs
 * ParseMountInfoLine on each line, which splits with Fields and unescapes with Unescape. MountOf
 * picks the deepest entry covering a path through IsWithin. IsOnOpticalMedia resolves a folder and
 * checks the type of that entry, and UserDrives filters a table down to drives worth offering.
 */
#include "media/mount_table.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace tavo {

namespace {

namespace fs = std::filesystem;

// mountinfo writes blanks, tabs, newlines and backslashes as \ooo.
std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash followed by three octal digits becomes one byte, e.g. \040 gives 0*64+4*8+0 =
    // 32, a blank; any other backslash is copied as it stands.
    if (text[i] == '\\' && i + 3 < text.size()) {
      const std::string_view digits = text.substr(i + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += char((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Splits on runs of blanks and tabs, so repeated separators yield no empty fields.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// True when path is root itself or lies below it.
bool IsWithin(const std::string& path, const std::string& root) {
  // Root "/" needs its own case: the general rule would ask for a slash right after the root's
  // single character.
  if (root == "/") return !path.empty() && path.front() == '/';
  // Whole components only: "/mnt" covers "/mnt" and "/mnt/a" but not "/mnt2".
  return path == root ||
         (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

bool ParseMountInfoLine(std::string_view line, TMountEntry& entry) {
  // id parent major:minor root mount-point options [optional...] - fstype source super-options
  const std::vector<std::string_view> f = Fields(line);
  if (f.size() < 7) return false;
  // Optional fields start at index 6, so the lone "-" is sought from there; two fields must follow
  // it for type and source.
  const auto dash = std::find(f.begin() + 6, f.end(), std::string_view("-"));
  if (dash == f.end() || f.end() - dash < 3) return false;
  if (f[4].empty() || f[4].front() != '/') return false;
  entry.MountPoint = WithoutTrailingSlash(Unescape(f[4]));
  entry.FsType = Unescape(dash[1]);
  entry.Source = Unescape(dash[2]);
  return true;
}

std::vector<TMountEntry> ReadMountTable(const std::string& fileName) {
  std::vector<TMountEntry> table;
  std::ifstream in(fileName);
  std::string line;
  while (std::getline(in, line)) {
    TMountEntry entry;
    if (ParseMountInfoLine(line, entry)) table.push_back(std::move(entry));
  }
  return table;
}

const TMountEntry* MountOf(const std::vector<TMountEntry>& table, const std::string& path) {
  // Example: with "/" and "/media/disc" in the table, "/media/disc/a" matches both and the longer
  // mount point wins.
  const TMountEntry* best = nullptr;
  for (const TMountEntry& entry : table) {
    if (!IsWithin(path, entry.MountPoint)) continue;
    // Later mounts on the same point hide earlier ones.
    if (!best || entry.MountPoint.size() >= best->MountPoint.size()) best = &entry;
  }
  return best;
}

bool IsOpticalFsType(std::string_view fsType) { return fsType == "iso9660" || fsType == "udf"; }

bool IsOnOpticalMedia(const std::string& folder, const std::string& mountTable) {
  if (folder.empty()) return false;
  std::error_code ec;
  // weakly_canonical resolves links in the part of the path that exists; on any error the folder
  // is used as given.
  fs::path resolved = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec) resolved = folder;
  const std::vector<TMountEntry> table = ReadMountTable(mountTable);
  const TMountEntry* mount = MountOf(table, WithoutTrailingSlash(resolved.string()));
  return mount && IsOpticalFsType(mount->FsType);
}

std::vector<TMountEntry> UserDrives(const std::vector<TMountEntry>& table) {
  static const char* const kMediaRoots[] = {"/media", "/mnt", "/run/media"};
  static const char* const kSystemRoots[] = {"/boot", "/dev", "/proc", "/sys", "/run", "/var", "/usr",
                                             "/etc",  "/tmp", "/snap", "/opt", "/srv", "/home"};
  std::vector<TMountEntry> drives;
  std::set<std::string> seen;
  for (const TMountEntry& entry : table) {
    const std::string& point = entry.MountPoint;
    if (point == "/") continue;
    const bool media = std::any_of(std::begin(kMediaRoots), std::end(kMediaRoots),
                                   [&](const char* root) { return IsWithin(point, root) && point != root; });
    const bool system = std::any_of(std::begin(kSystemRoots), std::end(kSystemRoots),
                                    [&](const char* root) { return IsWithin(point, root); });
    const bool blockDevice = entry.Source.rfind("/dev/", 0) == 0;
    // Media wins over system: "/run/media/u/disc" lies under "/run" yet is kept; "/boot/efi" is
    // dropped; "/data" from "/dev/sdb1" is kept while a tmpfs elsewhere is not.
    if (!media && (system || !blockDevice)) continue;
    // A mount point seen again is skipped, keeping its first entry.
    if (seen.insert(point).second) drives.push_back(entry);
  }
  return drives;
}

}  // namespace tavo

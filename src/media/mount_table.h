#pragma once
// The mounted file systems of this process, read from the kernel's mount table,
// for telling which folders sit on optical media and which drives to offer.
#include <string>
#include <string_view>
#include <vector>

namespace tavo {

inline constexpr char kProcessMountTable[] = "/proc/self/mountinfo";

struct TMountEntry {
  std::string MountPoint;  // absolute, without escapes
  std::string FsType;      // "ext4", "iso9660" ...
  std::string Source;      // "/dev/sr0", "tmpfs" ...
};

// Entries of a mountinfo file in file order; lines that do not parse are
// skipped. Empty when the file cannot be read.
std::vector<TMountEntry> ReadMountTable(const std::string& fileName = kProcessMountTable);
// One mountinfo line; false when it is not one.
bool ParseMountInfoLine(std::string_view line, TMountEntry& entry);

// The entry whose mount point holds the path (the deepest one, the last
// mounted when several share it); null when none does. The path is taken as
// given: resolve links before asking.
const TMountEntry* MountOf(const std::vector<TMountEntry>& table, const std::string& path);

bool IsOpticalFsType(std::string_view fsType);  // iso9660, udf

// True when the folder (links resolved, missing tail ignored) lies on a file
// system of optical media.
bool IsOnOpticalMedia(const std::string& folder, const std::string& mountTable = kProcessMountTable);

// Mounted drives a user would pick folders from: media mounts (/media, /mnt,
// /run/media) and other block-device file systems outside the system's own
// folders; each mount point once, in table order.
std::vector<TMountEntry> UserDrives(const std::vector<TMountEntry>& table);

}  // namespace tavo

/*
 * Checks reading of /proc/self/mountinfo and the questions answered from it. ParseMountInfoLine
 * gives one line's mount point, file system type and source. ReadMountTable keeps the lines of a
 * file that parse. MountOf finds the mount that holds a path, and IsOnOpticalMedia resolves a path
 * and checks its mount. UserDrives narrows a table to the drives a user would pick. The tests
 * build tables in memory or write mountinfo files into a TTempDir and pass their path, so the
 * results do not depend on this machine, except for the one check on the real table's root.
 */
#include "media/mount_table.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

std::string Line(const std::string& point, const std::string& type, const std::string& source,
                 const std::string& optional = "shared:1") {
  // The fields, in order, are mount id, parent id, major:minor, root, mount point, options,
  // optional fields, the "-" separator, type, source and super options. For example,
  // Line("/media/cd", "iso9660", "/dev/sr0") gives "36 35 98:0 / /media/cd rw,noatime shared:1 -
  // iso9660 /dev/sr0 rw".
  return "36 35 98:0 / " + point + " rw,noatime " + optional + " - " + type + " " + source + " rw\n";
}

TEST(MountTable, ParsesLinesWithEscapesAndOptionalFields) {
  // Octal escapes are decoded, so \040 becomes a space and \134 a backslash. Any number of
  // optional fields, even none, may come before "-". A line with no separator or no source after
  // it is rejected.
  const struct {
    const char* Line;
    bool Parses;
    const char* Point;
    const char* Type;
    const char* Source;
  } cases[] = {
      {"22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw", true, "/", "ext4", "/dev/sda1"},
      {"40 22 11:0 / /media/ann/My\\040Disc ro master:2 shared:7 - iso9660 /dev/sr0 ro", true, "/media/ann/My Disc",
       "iso9660", "/dev/sr0"},
      {"41 22 0:5 / /mnt/a\\134b/ rw - udf /dev/sr1 ro", true, "/mnt/a\\b", "udf", "/dev/sr1"},
      {"41 22 0:5 / /mnt/x rw - tmpfs", false, "", "", ""},         // source missing
      {"41 22 0:5 / /mnt/x rw tmpfs tmpfs rw", false, "", "", ""},  // no separator
      {"garbage", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    TMountEntry entry;
    ASSERT_EQ(ParseMountInfoLine(c.Line, entry), c.Parses);
    if (!c.Parses) continue;
    EXPECT_EQ(entry.MountPoint, c.Point);
    EXPECT_EQ(entry.FsType, c.Type);
    EXPECT_EQ(entry.Source, c.Source);
  }
}

TEST(MountTable, ReadsTheFileSkippingBadLinesAndTheRealOneHasARoot) {
  TTempDir dir;
  WriteBytes(dir / "mountinfo",
             Line("/", "ext4", "/dev/sda1") + "nonsense line\n" + Line("/media/cd", "iso9660", "/dev/sr0"));
  // The nonsense line is skipped, not fatal, so two entries remain. A missing file gives an empty
  // table.
  const auto table = ReadMountTable(dir / "mountinfo");
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[1].MountPoint, "/media/cd");
  EXPECT_TRUE(ReadMountTable(dir / "missing").empty());
  // With no argument, the table of the running system is read, and its root mount must be found.
  EXPECT_NE(MountOf(ReadMountTable(), "/"), nullptr);
}

TEST(MountTable, MountOfTakesTheDeepestAndLatestMountOnWholeFolders) {
  // For "/mnt/cd" the later tmpfs entry wins. "/mnt/cdrom" falls to "/" because only whole folder
  // names match a mount point.
  const std::vector<TMountEntry> table = {
      {"/", "ext4", "/dev/sda1"},
      {"/mnt/cd", "iso9660", "/dev/sr0"},
      {"/mnt/cd", "tmpfs", "tmpfs"},  // mounted over it later
      {"/mnt/disc", "udf", "/dev/sr1"},
  };
  const struct {
    const char* Path;
    const char* Type;
  } cases[] = {
      {"/", "ext4"},          {"/home/ann", "ext4"},  {"/mnt/cd", "tmpfs"}, {"/mnt/cd/a/b", "tmpfs"},
      {"/mnt/cdrom", "ext4"}, {"/mnt/disc/x", "udf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    const TMountEntry* mount = MountOf(table, c.Path);
    ASSERT_NE(mount, nullptr);
    EXPECT_EQ(mount->FsType, c.Type);
  }
  // When no entry covers the path, the result is nullptr.
  EXPECT_EQ(MountOf({{"/data", "ext4", "/dev/sdb1"}}, "/home"), nullptr);
}

TEST(MountTable, OpticalMediaFollowsLinksAndMissingFolders) {
  TTempDir dir;
  fs::create_directories(dir / "disc/sub");
  fs::create_directories(dir / "hard");
  fs::create_directory_symlink(dir / "disc/sub", dir / "hard/link");
  // The table holds the resolved path, so the link under hard resolves into the disc and counts as
  // on it.
  const std::string disc = fs::canonical(dir / "disc").string();
  const std::string table = dir / "mountinfo";
  WriteBytes(table, Line("/", "ext4", "/dev/sda1") + Line(disc, "iso9660", "/dev/sr0"));

  EXPECT_TRUE(IsOnOpticalMedia(disc, table));
  EXPECT_TRUE(IsOnOpticalMedia(disc + "/sub/", table));
  EXPECT_TRUE(IsOnOpticalMedia(dir / "hard/link", table)) << "a link into the disc is on the disc";
  // A path that does not exist yet is judged by the mount it would fall under.
  EXPECT_TRUE(IsOnOpticalMedia(disc + "/not/yet/made", table));
  EXPECT_FALSE(IsOnOpticalMedia(dir / "hard", table));
  // A sibling whose name only starts with the disc's name is not on the disc.
  EXPECT_FALSE(IsOnOpticalMedia(disc + "2", table));
  EXPECT_FALSE(IsOnOpticalMedia("", table));
  EXPECT_FALSE(IsOnOpticalMedia(disc, dir / "no-table")) << "an unreadable table refuses nothing";

  // udf counts as optical media as well as iso9660.
  WriteBytes(table, Line("/", "ext4", "/dev/sda1") + Line(disc, "udf", "/dev/sr0"));
  EXPECT_TRUE(IsOnOpticalMedia(disc + "/sub", table));
}

TEST(MountTable, UserDrivesAreMediaMountsAndOtherDiskFileSystems) {
  const std::vector<TMountEntry> table = {
      {"/", "ext4", "/dev/sda1"},
      {"/boot/efi", "vfat", "/dev/sda2"},
      {"/proc", "proc", "proc"},
      {"/run/user/1000", "tmpfs", "tmpfs"},
      {"/media/ann/STICK", "vfat", "/dev/sdb1"},
      {"/run/media/ann/DISC", "iso9660", "/dev/sr0"},
      {"/mnt/share", "nfs", "server:/share"},
      {"/data", "ext4", "/dev/sdc1"},
      {"/srv/cache", "tmpfs", "tmpfs"},
      {"/etc/hosts", "ext4", "/dev/sda1"},
      {"/media", "tmpfs", "tmpfs"},
      {"/data", "ext4", "/dev/sdc1"},
  };
  std::vector<std::string> points;
  for (const TMountEntry& drive : UserDrives(table)) points.push_back(drive.MountPoint);
  // Kept are the media mounts, the network share and the other disk, in table order, with the
  // repeated /data listed once. Left out are the root, /boot/efi, proc, the tmpfs mounts and
  // /etc/hosts.
  EXPECT_EQ(points, (std::vector<std::string>{"/media/ann/STICK", "/run/media/ann/DISC", "/mnt/share", "/data"}));
}

}  // namespace
}  // namespace tavo

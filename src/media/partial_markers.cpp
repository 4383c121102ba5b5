/*
 * Keeps one marker file per partial output in the state folder, named by device and inode and
 * holding host, boot id, pid, process start time, device, inode and absolute path as key=value
 * lines. WritePartialMarker writes it through a temporary name and a rename, and ReadMarker parses
 * it back. SweepAbandonedPartials lists the markers and asks WriterRunning whether each writer
 * still lives, comparing host, boot id and start time read from /proc. It removes the recorded
 * file only when that file is still the same single-linked regular file under a partial name in
 * the given folder.
 */
#include "media/partial_markers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "media/logger.h"
#include "media/partial_output.h"

namespace tavo {
namespace fs = std::filesystem;

namespace {

constexpr char kMarkerEnding[] = ".marker";

std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

template <typename N>
bool ParseNumber(const std::string& text, N& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number in the type's range: "12x", "" and overflow all fail.
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

struct TMarker {
  std::string Host, Boot, Partial;
  pid_t Pid = 0;
  unsigned long long Start = 0;
  dev_t Device = 0;
  ino_t Inode = 0;
};

// A marker as written by WritePartialMarker; false for anything else.
bool ReadMarker(const std::string& path, TMarker& m) {
  std::ifstream in(path);
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    // Lines without "=" are ignored and a repeated key keeps its last value; a missing key reads
    // as "", which ParseNumber rejects.
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  unsigned long long dev = 0, ino = 0;
  long long pid = 0;
  m.Host = values["host"];
  m.Boot = values["boot"];
  m.Partial = values["partial"];
  if (!ParseNumber(values["pid"], pid) || !ParseNumber(values["start"], m.Start) ||
      !ParseNumber(values["dev"], dev) || !ParseNumber(values["ino"], ino) || pid <= 0 || m.Partial.empty() ||
      m.Partial[0] != '/')
    return false;
  m.Pid = pid_t(pid);
  m.Device = dev_t(dev);
  m.Inode = ino_t(ino);
  return true;
}

std::string MarkerName(const std::string& dir, dev_t device, ino_t inode) {
  // Example: device 2049, inode 12 gives "<dir>/2049-12.marker", so one file has one marker
  // whatever its path.
  return dir + "/" + std::to_string(device) + "-" + std::to_string(inode) + kMarkerEnding;
}

bool SamePath(const std::string& a, const std::string& b) {
  std::error_code ea, eb;
  // Compared lexically after making both absolute: links are not followed.
  const fs::path pa = fs::absolute(a, ea).lexically_normal(), pb = fs::absolute(b, eb).lexically_normal();
  return !ea && !eb && pa == pb;
}

bool SameDirectory(const std::string& a, const std::string& b) {
  // Compares the folders themselves by device and inode, so two spellings of one folder match.
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

std::string PartialMarkerDir() {
  // A relative XDG_STATE_HOME is ignored and HOME used instead.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
    return std::string(state) + "/tavo/partial";
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return {};
  return std::string(home) + "/.local/state/tavo/partial";
}

std::string BootId() { return ReadFirstLine("/proc/sys/kernel/random/boot_id"); }

std::string HostName() {
  char name[256] = {};
  // One byte is kept back so the zeroed buffer stays terminated even when the name is cut.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

unsigned long long ProcessStartTime(pid_t pid) {
  const std::string stat = ReadFirstLine("/proc/" + std::to_string(pid) + "/stat");
  // The command name may hold blanks and parentheses: fields count from its end.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // Field 3 is the first after ")"; the loop reads on to field 22, the start time, and 0 means the
  // file or field is missing.
  for (int i = 3; i <= 22 && fields >> field; ++i)
    if (i == 22) {
      unsigned long long start = 0;
      return ParseNumber(field, start) ? start : 0;
    }
  return 0;
}

// The order matters: a foreign host or an unreadable /proc answers running before any boot or pid
// is compared, so a marker is never judged dead on missing evidence.
bool WriterRunning(const std::string& host, const std::string& boot, pid_t pid, unsigned long long startTime) {
  if (host != HostName()) return true;  // another computer's: nothing to tell from here
  const std::string thisBoot = BootId();
  if (thisBoot.empty() || ProcessStartTime(::getpid()) == 0) return true;  // no /proc to look in
  if (boot != thisBoot) return false;  // the computer has started again since
  const unsigned long long start = ProcessStartTime(pid);
  return start != 0 && start == startTime;  // gone, or its number given to another process
}

std::string WritePartialMarker(const std::string& partialPath, dev_t device, ino_t inode) {
  const std::string dir = PartialMarkerDir();
  if (dir.empty()) return {};
  std::error_code ec;
  // Errors are ignored here; a missing folder makes the write below fail instead.
  fs::create_directories(dir, ec);
  const std::string name = MarkerName(dir, device, inode);
  // The ".new" name does not end in ".marker", so a sweep never reads a half-written marker, and
  // the rename replaces any old one at once.
  const std::string temporary = name + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << "host=" << HostName() << "\nboot=" << BootId() << "\npid=" << ::getpid()
        << "\nstart=" << ProcessStartTime(::getpid()) << "\ndev=" << device << "\nino=" << inode
        << "\npartial=" << partialPath << "\n";
    out.flush();
    if (!out) {
      ::unlink(temporary.c_str());
      FFLogger().Log(nullptr, llWarning,
                     "Cannot record the partial file " + partialPath + " in " + dir + ": it will not be cleaned up "
                     "if this run is killed");
      return {};
    }
  }
  if (::rename(temporary.c_str(), name.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return {};
  }
  return name;
}

void RemovePartialMarker(const std::string& markerPath) {
  if (!markerPath.empty()) ::unlink(markerPath.c_str());
}

void ForgetPartialMarker(const std::string& partialPath, dev_t device, ino_t inode) {
  const std::string dir = PartialMarkerDir();
  if (dir.empty()) return;
  const std::string name = MarkerName(dir, device, inode);
  TMarker m;
  // A marker whose device, inode or path differ from the caller's is left.
  if (ReadMarker(name, m) && m.Device == device && m.Inode == inode && SamePath(m.Partial, partialPath))
    ::unlink(name.c_str());
}

std::vector<std::string> SweepAbandonedPartials(const std::string& folder) {
  std::vector<std::string> removed;
  const std::string dir = PartialMarkerDir();
  if (dir.empty()) return removed;
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(dir.c_str()), &::closedir);
  if (!listing) return removed;
  std::vector<std::string> markers;
  // Names are gathered before any is removed, so unlinking does not disturb the listing.
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name.size() > std::strlen(kMarkerEnding) && name.substr(name.size() - std::strlen(kMarkerEnding)) == kMarkerEnding)
      markers.push_back(dir + "/" + std::string(name));
  }
  for (const std::string& markerPath : markers) {
    TMarker m;
    if (!ReadMarker(markerPath, m)) continue;  // not ours to judge
    if (WriterRunning(m.Host, m.Boot, m.Pid, m.Start)) continue;
    struct stat st {};
    const bool there = ::lstat(m.Partial.c_str(), &st) == 0;
    // A marker whose file is gone (wherever it was) is of no more use.
    if (there || errno != ENOENT) {
      // Reached when the file exists or lstat failed for a reason other than absence: only markers
      // of files in the swept folder go further.
      const std::string parent = fs::path(m.Partial).parent_path().string();
      if (!SameDirectory(parent, folder)) continue;
    }
    // Only the very file recorded, under a partial name: anything else that
    // took the name since is not ours.
    // One name only: a hard link to it makes it someone else's too.
    if (there && S_ISREG(st.st_mode) && st.st_dev == m.Device && st.st_ino == m.Inode && st.st_nlink == 1 &&
        IsPartialName(m.Partial)) {
      // A file failing any check is left alone, yet its marker still goes below; an unlink that
      // finds the file already gone counts as nothing removed.
      if (::unlink(m.Partial.c_str()) == 0) {
        removed.push_back(m.Partial);
      } else if (errno != ENOENT) {
        FFLogger().Log(nullptr, llWarning,
                       "Cannot remove the partial file " + m.Partial + ": " + std::strerror(errno));
        continue;  // the marker stays for a later run
      }
    }
    ::unlink(markerPath.c_str());
  }
  return removed;
}

}  // namespace tavo

/*
 * Gives the file of a stopped conversion a part name and words where it stopped. KeepStoppedPart
 * tries PartFileName's choices in rising k, so the first free name wins and no existing file is
 * replaced; StoppedAtText stands apart and only formats times.
 */
#include "media/stopped_part.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstring>

namespace tavo {

std::string PartFileName(const std::string& output, int k) {
  // The extension is looked for only after the last slash, so "dir.x/a" gives "dir.x/a.part" and
  // ".profile" gives ".profile.part".
  const size_t slash = output.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = output.rfind('.');
  // No extension, or a dot that only starts a hidden name.
  if (dot == std::string::npos || dot <= nameStart) dot = output.size();
  // k = 0 adds nothing; k = 1 gives "a_2.part.mp4", k = 2 "a_3.part.mp4".
  const std::string suffix = k > 0 ? "_" + std::to_string(k + 1) : std::string();
  return output.substr(0, dot) + suffix + ".part" + output.substr(dot);
}

bool KeepStoppedPart(const std::string& written, const std::string& output, std::string& keptAs, std::string& error) {
  keptAs.clear();
  for (int k = 0; k < 1000; ++k) {
    const std::string name = PartFileName(output, k);
    if (::renameat2(AT_FDCWD, written.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
      keptAs = name;
      return true;
    }
    // A taken name moves on to the next k, up to 1000 names.
    if (errno == EEXIST) continue;
    // EINVAL or ENOSYS means the kernel or file system has no no-replace rename; any other error
    // ends the search.
    if (errno != EINVAL && errno != ENOSYS) {
      error = "Cannot keep the part of \"" + output + "\" as \"" + name + "\": " + std::strerror(errno);
      return false;
    }
    // A file system that cannot rename without replacing: a second name, then
    // the first one let go.
    if (::link(written.c_str(), name.c_str()) == 0) {
      ::unlink(written.c_str());
      keptAs = name;
      return true;
    }
    if (errno == EEXIST) continue;
    error = "Cannot keep the part of \"" + output + "\" as \"" + name + "\": " + std::strerror(errno);
    return false;
  }
  error = "Cannot keep the part of \"" + output + "\": every part name is taken";
  return false;
}

std::string StoppedAtText(int64_t reached, int64_t length) {
  if (reached <= 0) return "Stopped";
  char text[96];
  // Truncates to whole tenths before printing, so 16 299 999 us prints as 16.2, not 16.3.
  const auto tenths = [](int64_t us) { return double(us / 100000) / 10.0; };
  if (length > 0)
    std::snprintf(text, sizeof text, "Stopped at %.1f s of %.1f s", tenths(reached), tenths(length));
  else
    std::snprintf(text, sizeof text, "Stopped at %.1f s", tenths(reached));
  return text;
}

}  // namespace tavo

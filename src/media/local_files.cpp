/*
 * Maps the names the file layer accepts onto local paths and works on those paths. LocalFilePath
 * strips the unicode and subfile prefixes and rejects network or pipe URLs, and SameFile and
 * RemoveWrittenFile call it first, so every prefix it understands also counts for them.
 */
#include "media/local_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "media/unicode_io.h"

namespace tavo {
namespace {

constexpr std::string_view kSubfile = "subfile,";

// The path with every link and "." or ".." resolved as far as it exists.
std::string Resolved(const std::string& path) {
  std::error_code ec;
  // absolute then weakly_canonical resolves links and dots for the part that exists and normalises
  // the rest by text; on any error the name comes back unchanged.
  const std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  return ec ? path : p.string();
}

}  // namespace

std::string LocalFilePath(std::string_view name) {
  std::string url;
  try {
    url = FileNameToURL(name);
  } catch (const std::length_error&) {
    return std::string(name);  // opens nothing; the name stays its own
  }
  if (IsUnicodeURL(url)) return DecodeUnicodeURL(url);
  // The libraries' own protocols that read a part of another file.
  if (url.compare(0, kSubfile.size(), kSubfile) == 0) {
    // The inner name starts after the first colon and may carry a prefix of its own, so it is
    // resolved recursively; a subfile name without a colon opens nothing local.
    const size_t colon = url.find(':');
    return colon == std::string::npos ? std::string() : LocalFilePath(std::string_view(url).substr(colon + 1));
  }
  const size_t colon = url.find(':');
  if (colon != std::string::npos) {
    // Wrapped in colons so only a whole protocol name matches: "ht" gives ":ht:", which cannot
    // match inside ":http:".
    const std::string token = ":" + url.substr(0, colon) + ":";
    if (kPassThroughProtocols.find(token) != std::string_view::npos) return {};
  }
  // Anything else is opened as the URL text itself.
  return url;
}

bool SameFile(std::string_view a, std::string_view b) {
  const std::string pa = LocalFilePath(a), pb = LocalFilePath(b);
  if (pa.empty() || pb.empty()) return false;
  struct stat sa {}, sb {};
  const bool aExists = ::stat(pa.c_str(), &sa) == 0, bExists = ::stat(pb.c_str(), &sb) == 0;
  // Device and inode identify the file behind any number of links or prefixes.
  if (aExists && bExists) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // One existing and one missing name cannot be the same file.
  if (aExists != bExists) return false;
  // Neither exists yet: compared by resolved path, e.g. "out/../a.mp4" and "a.mp4" match in the
  // same working directory.
  return Resolved(pa) == Resolved(pb);
}

bool RemoveWrittenFile(std::string_view name, bool onlyEmpty) {
  const std::string path = LocalFilePath(name);
  if (path.empty()) return false;
  // realpath resolves a link to its target, so the unlink below removes the target; it fails for a
  // missing file, which then counts as not removed.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return false;
  struct stat st {};
  if (::stat(real.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (onlyEmpty && st.st_size != 0) return false;
  return ::unlink(real.get()) == 0;
}

}  // namespace tavo

#include "media/partial_output.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "media/partial_markers.h"

namespace tavo {
namespace fs = std::filesystem;

namespace {

// Numbered partial names when the plain one is taken by something not ours
// (only for a name that is replaced: a free choice moves on instead).
constexpr int kMaxPartialNumber = 1000;
// Choices tried before giving up: more than any folder holds.
constexpr int kMaxChoices = 1000000;

bool OnDisk(const std::string& name) {
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0;
}

std::string Directory(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string Absolute(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

// A name with an ending of its own in the same folder, cut to fit.
std::string WithEnding(const std::string& name, const std::string& ending) {
  const size_t slash = name.find_last_of('/');
  const size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string base = name.substr(baseStart);
  if (base.size() + ending.size() <= NAME_MAX) return name + ending;
  char hash[20];
  std::snprintf(hash, sizeof hash, "~%016zx", std::hash<std::string>{}(base));
  const size_t keep = NAME_MAX - ending.size() - std::strlen(hash);
  return name.substr(0, baseStart) + base.substr(0, keep) + hash + ending;
}

bool SameInode(const std::string& path, dev_t device, ino_t inode) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == device && st.st_ino == inode;
}

void SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Gives the file behind fd (now at `from`) the name `to` when that name is
// free: false with EEXIST in errno when something has it.
bool LinkWithoutReplacing(int fd, const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // A file system without the flag: a second name for the very file written
  // here, then the partial name goes.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW);
  if (linked != 0 && errno == ENOENT) linked = ::link(from.c_str(), to.c_str());
  if (linked == 0) {
    ::unlink(from.c_str());
    return true;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return false;
  // Nor hard links (FAT): look, then rename.
  if (OnDisk(to)) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

std::string PartialNameFor(const std::string& finalName) { return WithEnding(finalName, std::string(kPartialSuffix)); }

bool IsPartialName(std::string_view name) {
  return name.size() > kPartialSuffix.size() && name.substr(name.size() - kPartialSuffix.size()) == kPartialSuffix;
}

TPartialOutput::~TPartialOutput() { Abandon(); }

bool TPartialOutput::Open(const std::string& finalName, const std::string& partialName, std::string& error) {
  // The file is made without a name, recorded, and only then given its
  // partial name: a kill at any moment leaves either nothing or a file whose
  // marker proves it ours. Where the file system cannot make such a file, it
  // is created under its name and recorded right after.
  const int unnamed = ::open(Directory(partialName).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (unnamed >= 0) {
    struct stat st {};
    if (::fstat(unnamed, &st) != 0) {
      error = finalName + ": " + std::strerror(errno);
      ::close(unnamed);
      return false;
    }
    const std::string marker = WritePartialMarker(Absolute(partialName), st.st_dev, st.st_ino);
    const std::string self = "/proc/self/fd/" + std::to_string(unnamed);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, partialName.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      fd_ = unnamed;
      final_ = finalName;
      partial_ = partialName;
      device_ = st.st_dev;
      inode_ = st.st_ino;
      marker_ = marker;
      return true;
    }
    const int linkError = errno;
    ::close(unnamed);
    RemovePartialMarker(marker);
    if (linkError == EEXIST) return false;  // taken: the caller moves on
    if (linkError != ENOENT && linkError != EPERM && linkError != EOPNOTSUPP) {
      error = finalName + ": " + std::strerror(linkError);
      return false;
    }
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    // Told by the final name: the one the user knows.
    error = finalName + ": " + std::strerror(errno);
    return false;
  }
  // O_EXCL also refuses a symbolic link at the name, whether it leads anywhere or not.
  fd_ = ::open(partialName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd_ < 0) {
    if (errno != EEXIST) error = finalName + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    error = finalName + ": " + std::strerror(errno);
    ::unlink(partialName.c_str());
    Close();
    return false;
  }
  final_ = finalName;
  partial_ = partialName;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  marker_ = WritePartialMarker(Absolute(partial_), device_, inode_);
  return true;
}

std::unique_ptr<TPartialOutput> TPartialOutput::Claim(TNameChoices names, std::string& error) {
  std::unique_ptr<TPartialOutput> claim(new TPartialOutput);
  for (int k = 0; k < kMaxChoices; ++k) {
    const std::string name = names(k);
    if (name.empty()) break;
    if (OnDisk(name)) continue;
    if (!claim->Open(name, PartialNameFor(name), error)) {
      if (!error.empty()) return nullptr;
      continue;  // another run is writing this one
    }
    // Made meanwhile by someone who does not claim names: the next one.
    if (OnDisk(name)) {
      claim->Abandon();
      continue;
    }
    claim->names_ = std::move(names);
    claim->choice_ = k;
    return claim;
  }
  error = "no free output name for " + names(0);
  return nullptr;
}

std::unique_ptr<TPartialOutput> TPartialOutput::ClaimReplacing(const std::string& finalName, std::string& error) {
  std::unique_ptr<TPartialOutput> claim(new TPartialOutput);
  for (int n = 0; n < kMaxPartialNumber; ++n) {
    const std::string partial =
        n == 0 ? PartialNameFor(finalName) : WithEnding(finalName, "." + std::to_string(n) + std::string(kPartialSuffix));
    if (claim->Open(finalName, partial, error)) return claim;
    if (!error.empty()) return nullptr;
  }
  error = "cannot create a partial file for " + finalName + ": every name is taken";
  return nullptr;
}

void TPartialOutput::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool TPartialOutput::Publish(std::string& error) {
  if (published_) return true;
  if (fd_ < 0) {
    error = "the partial file of " + final_ + " is gone";
    return false;
  }
  // The data on disk before the name says the file is whole.
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    error = partial_ + ": " + std::strerror(errno);
    return false;
  }
  if (!SameInode(partial_, device_, inode_)) {
    error = partial_ + " was moved or replaced while it was written";
    return false;
  }
  if (!names_) {
    if (::rename(partial_.c_str(), final_.c_str()) != 0) {
      error = "cannot name " + final_ + ": " + std::strerror(errno);
      return false;
    }
  } else {
    bool named = false;
    for (int k = choice_; k < kMaxChoices && !named; ++k) {
      const std::string name = names_(k);
      if (name.empty()) break;
      // Another run's claim on a later name is left to it.
      if (k != choice_ && (OnDisk(name) || OnDisk(PartialNameFor(name)))) continue;
      if (LinkWithoutReplacing(fd_, partial_, name)) {
        final_ = name;
        named = true;
      } else if (errno != EEXIST) {
        error = "cannot name " + name + ": " + std::strerror(errno);
        return false;
      }
    }
    if (!named) {
      error = "no free output name for " + final_;
      return false;
    }
  }
  SyncDirectory(Directory(final_));
  published_ = true;
  Close();
  RemovePartialMarker(marker_);
  marker_.clear();
  return true;
}

void TPartialOutput::Abandon() {
  if (!published_ && !partial_.empty() && SameInode(partial_, device_, inode_)) ::unlink(partial_.c_str());
  Close();
  RemovePartialMarker(marker_);
  marker_.clear();
  partial_.clear();
}

}  // namespace tavo

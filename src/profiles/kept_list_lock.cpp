#include "profiles/kept_list_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "media/partial_markers.h"

namespace tavo {
namespace {

// "pid start host boot" of the owner, as written by Record.
struct TOwner {
  long long Pid = 0;
  unsigned long long Start = 0;
  std::string Host, Boot;
};

TOwner ReadOwner(int fd) {
  char text[512] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  TOwner owner;
  if (n <= 0) return owner;
  std::istringstream in(std::string(text, size_t(n)));
  in >> owner.Pid >> owner.Start >> owner.Host >> owner.Boot;
  return owner;
}

void Record(int fd) {
  const std::string text = std::to_string(::getpid()) + " " + std::to_string(ProcessStartTime(::getpid())) + " " +
                           HostName() + " " + BootId() + "\n";
  if (::ftruncate(fd, 0) == 0) [[maybe_unused]] ssize_t n = ::pwrite(fd, text.data(), text.size(), 0);
}

}  // namespace

TKeptListLock::TKeptListLock(const std::string& keptListFile) : fileName_(keptListFile + ".lock") {
  // The settings folder is made with the first settings written: on a first
  // start it may not be there yet.
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(fileName_).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  fd_ = ::open(fileName_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0) {
    // No lock to be had (a folder that cannot be written): the list cannot
    // be written either, so nothing it holds is acted on.
    problem_ = "cannot open " + fileName_ + ": " + std::strerror(errno);
    return;
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    owned_ = true;
    Record(fd_);
    return;
  }
  const int error = errno;
  const TOwner owner = ReadOwner(fd_);
  if (error == EWOULDBLOCK) {
    owner_ = pid_t(owner.Pid);
    return;
  }
  // A file system without locks: the recorded owner, checked for life.
  if (owner.Pid > 0 && WriterRunning(owner.Host, owner.Boot, pid_t(owner.Pid), owner.Start) &&
      owner.Pid != ::getpid()) {
    owner_ = pid_t(owner.Pid);
    return;
  }
  owned_ = true;
  Record(fd_);
}

TKeptListLock::~TKeptListLock() {
  if (fd_ < 0) return;
  if (owned_) [[maybe_unused]] int r = ::ftruncate(fd_, 0);  // no owner named once it has gone
  ::close(fd_);  // the lock goes with the descriptor
}

}  // namespace tavo

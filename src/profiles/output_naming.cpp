#include "profiles/output_naming.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace tavo {
namespace fs = std::filesystem;

namespace {

bool MakeDirectory(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  return fs::is_directory(dir, ec);
}

// Names for k = 0 ("_(new)"), 1, 2, ... ("_(new_k)").
std::string NumberedName(const std::string& base, const std::string& suffix, int k) {
  return k == 0 ? base + "_(new)" + suffix : base + "_(new_" + std::to_string(k) + ")" + suffix;
}

// Anything at the name, a link that leads nowhere too.
bool OnDisk(const std::string& name) {
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0;
}

// More names than any folder holds: a loop that met this many taken names
// is not going to find one.
constexpr int kMaxNumber = 1000000;

}  // namespace

std::string UsableDirectory(std::string dir, const std::string& fallback, IPrompt& prompt,
                            const std::function<void(const std::string&)>& store) {
  if (dir.empty() || !MakeDirectory(dir)) {
    prompt.Warning("Warning", "Cannot create output directory:" + dir + ".It will create default directory " +
                                  fallback + "!");
    MakeDirectory(fallback);
    store(fallback);
    dir = fallback;
  }
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string OutputDirectory(TSettingsFile& settings, IPrompt& prompt) {
  return UsableDirectory(settings.OutPutDir(), settings.DefaultDir(), prompt,
                         [&](const std::string& dir) { settings.SetOutPutDir(dir); });
}

std::string MakeOutputFileName(const std::string& sourcePath, const std::string& suffix, TSettingsFile& settings,
                               IPrompt& prompt, std::set<std::string>* given) {
  const std::string base = OutputDirectory(settings, prompt) + fs::path(sourcePath).stem().string();
  std::string name = NumberedName(base, suffix, 0);
  for (int k = 1; k < kMaxNumber && (OnDisk(name) || (given && given->count(name))); ++k)
    name = NumberedName(base, suffix, k);
  if (given) given->insert(name);
  return name;
}

TOutputClaim::TOutputClaim(TOutputClaim&& other) noexcept
    : FName(std::exchange(other.FName, {})), FDevice(other.FDevice), FInode(other.FInode) {}

TOutputClaim& TOutputClaim::operator=(TOutputClaim&& other) noexcept {
  if (this != &other) {
    Release();
    FName = std::exchange(other.FName, {});
    FDevice = other.FDevice;
    FInode = other.FInode;
  }
  return *this;
}

TOutputClaim::~TOutputClaim() { Release(); }

void TOutputClaim::Release() {
  if (FName.empty()) return;
  // Only the empty file this claim made: never anything with data in it.
  struct stat st {};
  if (::lstat(FName.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 && st.st_dev == FDevice &&
      st.st_ino == FInode)
    ::unlink(FName.c_str());
  FName.clear();
}

TOutputClaim ClaimOutputFileName(const std::string& sourcePath, const std::string& suffix, TSettingsFile& settings,
                                 IPrompt& prompt, std::set<std::string>* given, std::string& error) {
  const std::string base = OutputDirectory(settings, prompt) + fs::path(sourcePath).stem().string();
  TOutputClaim claim;
  for (int k = 0; k < kMaxNumber; ++k) {
    const std::string name = NumberedName(base, suffix, k);
    if (given && given->count(name)) continue;
    // O_EXCL also fails on a symbolic link, whether it leads anywhere or not.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      error = "cannot create " + name + ": " + std::strerror(errno);
      return claim;
    }
    struct stat st {};
    const int statResult = ::fstat(fd, &st);
    ::close(fd);
    if (statResult != 0) {
      error = "cannot create " + name + ": " + std::strerror(errno);
      ::unlink(name.c_str());
      return claim;
    }
    claim.FName = name;
    claim.FDevice = st.st_dev;
    claim.FInode = st.st_ino;
    if (given) given->insert(name);
    return claim;
  }
  error = "no free output name for " + base + suffix;
  return claim;
}

}  // namespace tavo

/*
 * Opens the media libraries with dlopen in dependency order, binds each one's entry points through
 * its TLibraryItem and keeps per-library state (handle, bound flag, opened file, use count) in
 * status_ under one recursive mutex. LoadLibs and UnloadLibs take and give back uses of a whole
 * set, while the Locked helpers do the work with the mutex already held, so the public methods can
 * combine them. A library counts as loaded only once its handle is open, its names are bound and
 * its version check returned empty. Any failure unbinds and closes it and leaves the reason in
 * lastErrMsg_.
 */
#include "media/loader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>

#include "media/assert.h"
#include "media/logger.h"
#include "media/unicode_io.h"

namespace tavo {
namespace {

// A library's dependencies are found among the libraries already open (by
// soname), so the ones others depend on come first: then a library directory
// can hold the whole set.
constexpr TLibrary kLoadOrder[] = {libCRT,      libAVUtil,   libSwResample, libSwScale, libAVCodec,
                                   libAVFormat, libAVFilter, libSDL,        libAVDevice};

// Measures the text with a first snprintf into a small buffer whose output is discarded, then
// writes it at its exact length; size + 1 gives room for the terminating nul that std::string
// keeps behind its data.
std::string Format(const char* fmt, const std::string& a, const std::string& b) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, fmt, a.c_str(), b.c_str());
  std::string s(size_t(n), '\0');
  std::snprintf(s.data(), s.size() + 1, fmt, a.c_str(), b.c_str());
  return s;
}

}  // namespace

void* LoadLibraryFromDir(const std::string& dir, const std::string& name, std::string& error) {
  std::string file = name;
  struct stat st {};
  // A directory entry of that name is used only when it exists and is not a directory; otherwise
  // the bare name goes to dlopen, which then searches the system's library path.
  if (!dir.empty() && ::stat((dir + name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) file = dir + name;
  // Clears any earlier error, so the dlerror after a failed dlopen reports this call's.
  dlerror();
  // RTLD_NOW resolves every symbol at once, so a missing dependency fails here rather than at a
  // later call.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* e = dlerror();
    error = e ? e : "unknown error";
  }
  return handle;
}

void TFFmpegLoader::SetLibraryPath(const std::string& dir) {
  std::lock_guard lock(mutex_);
  libraryPath_ = dir;
}

std::string TFFmpegLoader::LastErrMsg() const {
  std::lock_guard lock(mutex_);
  return lastErrMsg_;
}

std::string TFFmpegLoader::LibraryFileName(TLibrary lib) {
  const TLibraryItem& item = LibraryItem(lib);
  // Example: Name "avcodec" with Version 59 gives libavcodec.so.59, and Version -1 gives
  // libavcodec.so.
  std::string file = std::string("lib") + item.Name + ".so";
  if (item.Version >= 0) file += "." + std::to_string(item.Version);
  return file;
}

bool TFFmpegLoader::LoadLib(TLibrary lib) {
  std::lock_guard lock(mutex_);
  return LoadLibLocked(lib);
}

bool TFFmpegLoader::LoadLibLocked(TLibrary lib) {
  TLibraryStatus& st = status_[lib];
  const TLibraryItem& item = LibraryItem(lib);
  const std::string file = LibraryFileName(lib);
  // Each stage is skipped when done before: an open handle is reused and a bound library is not
  // bound again.
  if (!st.Handle) {
    std::string dir;
    // The slash is added only when missing, so "/opt/lib" and "/opt/lib/" both give "/opt/lib/".
    if (!libraryPath_.empty()) dir = libraryPath_.back() == '/' ? libraryPath_ : libraryPath_ + "/";
    std::string error;
    st.Handle = LoadLibraryFromDir(dir, file, error);
    if (!st.Handle) {
      lastErrMsg_ = Format("Load library %s error: %s", dir + file, error);
      return false;
    }
    struct stat sb {};
    st.OpenedFile = (!dir.empty() && ::stat((dir + file).c_str(), &sb) == 0) ? dir + file : file;
  }
  if (!st.Loaded) {
    try {
      // BindProc may throw, and its message becomes the error text; the version check runs only
      // after binding succeeded.
      item.BindProc(file, st.Handle);
      std::string mismatch = item.CheckVersion ? item.CheckVersion() : std::string();
      if (!mismatch.empty()) {
        lastErrMsg_ = Format("Load library %s error: %s", st.OpenedFile, mismatch);
      } else {
        st.Loaded = true;
      }
    } catch (const std::exception& e) {
      lastErrMsg_ = e.what();
    }
  }
  // A binding failure or a version mismatch also closes the handle, so the next attempt starts
  // from dlopen.
  if (!st.Loaded) {
    UnloadLibLocked(lib);
    return false;
  }
  // Registration steps, repeated on every load so a second load re-applies them.
  if (lib == libAVUtil) FFLogger().HookLibraryLog();
  if (lib == libAVFormat) RegisterUnicodeProtocol();
  return true;
}

bool TFFmpegLoader::LoadLibs(TLibraries libs) {
  TAVO_ASSERT(!libs.Empty(), "FFmpegLoader");
  std::lock_guard lock(mutex_);
  TLibraries openedHere;
  for (TLibrary lib : kLoadOrder) {
    if (!libs.Contains(lib)) continue;
    // Taken before loading: only libraries without a handle before this call count as opened here,
    // so rollback never closes one that another caller holds.
    const bool wasOpen = status_[lib].Handle != nullptr;
    if (!LoadLibLocked(lib)) {
      // Example: with avutil already loaded by the player and avcodec failing, avutil stays open
      // while the libraries opened here are closed.
      for (TLibrary other : kLoadOrder)
        if (openedHere.Contains(other) && status_[other].Users == 0) UnloadLibLocked(other);
      return false;
    }
    if (!wasOpen) openedHere = openedHere | lib;
  }
  // Uses are counted only after every member loaded, so a failed call takes no use of any library.
  for (TLibrary lib : kLoadOrder)
    if (libs.Contains(lib)) ++status_[lib].Users;
  return true;
}

bool TFFmpegLoader::IsLoaded(TLibrary lib) const {
  std::lock_guard lock(mutex_);
  return status_[lib].Handle && status_[lib].Loaded;
}

bool TFFmpegLoader::AllLoaded(TLibraries libs) const {
  TAVO_ASSERT(!libs.Empty(), "FFmpegLoader");
  std::lock_guard lock(mutex_);
  // Every member of the set needs both a handle and bound names; one missing member makes the
  // answer false.
  for (int i = 0; i < kLibraryCount; ++i)
    if (libs.Contains(TLibrary(i)) && !(status_[i].Handle && status_[i].Loaded)) return false;
  return true;
}

void TFFmpegLoader::UnloadLibLocked(TLibrary lib) {
  TLibraryStatus& st = status_[lib];
  // Also after a failed binding, which may have bound some names already.
  LibraryItem(lib).UnbindProc();
  st.Loaded = false;
  if (st.Handle) {
    dlclose(st.Handle);
    st.Handle = nullptr;
  }
  st.OpenedFile.clear();
  // Users is cleared too, so a library closed after a failure starts again with no users.
  st.Users = 0;
}

void TFFmpegLoader::UnloadLibs(TLibraries libs) {
  TAVO_ASSERT(!libs.Empty(), "FFmpegLoader");
  std::lock_guard lock(mutex_);
  for (TLibrary lib : kLoadOrder) {
    if (!libs.Contains(lib)) continue;
    TLibraryStatus& st = status_[lib];
    // A count already at 0, as after LoadLib alone, which takes no use, stays 0 and the library is
    // closed.
    if (st.Users > 0) --st.Users;
    if (st.Users == 0) UnloadLibLocked(lib);
  }
}

std::string TFFmpegLoader::OpenedFile(TLibrary lib) const {
  std::lock_guard lock(mutex_);
  return status_[lib].OpenedFile;
}

int TFFmpegLoader::Users(TLibrary lib) const {
  std::lock_guard lock(mutex_);
  return status_[lib].Users;
}

TFFmpegLoader& FFLoader() {
  // Function-local static: built on the first call, with thread-safe initialisation, one loader
  // for the process.
  static TFFmpegLoader loader;
  return loader;
}

std::mutex& CodecLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace tavo

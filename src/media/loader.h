#pragma once
// Process-wide loader of the media libraries. The FFmpeg libraries, SDL and the
// C library are opened at run time (dlopen), every entry point of ffapi.h is
// bound by name, all or nothing per library and per set.
#include <cstdint>
#include <mutex>
#include <string>

namespace tavo {

enum TLibrary : uint8_t {
  libAVCodec = 0,
  libAVDevice = 1,
  libAVFilter = 2,
  libAVFormat = 3,
  libAVUtil = 4,
  libSwScale = 5,
  libCRT = 6,
  libSDL = 7,
  libSwResample = 8,
};
constexpr int kLibraryCount = 9;

// A set of libraries, bit n standing for TLibrary n.
struct TLibraries {
  uint16_t Bits = 0;
  constexpr bool Contains(TLibrary lib) const { return (Bits >> lib) & 1u; }
  constexpr bool Empty() const { return Bits == 0; }
  constexpr TLibraries operator|(TLibrary lib) const { return {uint16_t(Bits | (1u << lib))}; }
  constexpr bool operator==(const TLibraries&) const = default;
};
constexpr TLibraries LibrarySet(std::initializer_list<TLibrary> libs) {
  TLibraries s;
  for (TLibrary l : libs) s = s | l;
  return s;
}

inline constexpr TLibraries ConverterLibraries = LibrarySet(
    {libAVCodec, libAVFilter, libAVFormat, libAVUtil, libSwScale, libCRT, libSwResample});
inline constexpr TLibraries PlayerLibraries = ConverterLibraries | libSDL;

// Static description of one library.
struct TLibraryItem {
  TLibrary Lib;
  const char* Name;  // "avcodec" -> libavcodec.so.59
  int Version;       // soname major; -1: the file name carries none
  void (*BindProc)(const std::string& libraryFile, void* handle);
  void (*UnbindProc)();
  // Empty when the library's own version agrees with the headers we were
  // built with, else a description of the mismatch.
  std::string (*CheckVersion)();
};
const TLibraryItem& LibraryItem(TLibrary lib);

class TFFmpegLoader {
 public:
  void SetLibraryPath(const std::string& dir);
  std::string LastErrMsg() const;

  static std::string LibraryFileName(TLibrary lib);

  bool LoadLib(TLibrary lib);
  // All or nothing. On failure only the libraries this call opened are closed
  // again: libraries another component loaded before stay in use.
  bool LoadLibs(TLibraries libs);
  bool IsLoaded(TLibrary lib) const;
  bool AllLoaded(TLibraries libs) const;
  // Gives back one use of each member taken by a successful LoadLibs; a library
  // is closed when nothing uses it any more.
  void UnloadLibs(TLibraries libs);

  // The file actually opened for a loaded library (full path when it came
  // from the library directory, else the bare name).
  std::string OpenedFile(TLibrary lib) const;
  int Users(TLibrary lib) const;

 private:
  struct TLibraryStatus {
    void* Handle = nullptr;
    bool Loaded = false;
    std::string OpenedFile;
    int Users = 0;
  };
  bool LoadLibLocked(TLibrary lib);
  void UnloadLibLocked(TLibrary lib);

  mutable std::recursive_mutex mutex_;
  TLibraryStatus status_[kLibraryCount];
  std::string libraryPath_;
  std::string lastErrMsg_;
};

TFFmpegLoader& FFLoader();

// Serialises every codec open and close of the engine, the player and the probe.
std::mutex& CodecLock();

// Opens dir + name when that file exists, else name through the system's
// search path. Returns null and fills error on failure.
void* LoadLibraryFromDir(const std::string& dir, const std::string& name, std::string& error);

}  // namespace tavo

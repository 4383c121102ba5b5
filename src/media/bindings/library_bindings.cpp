// Pointer definitions and binding procedures of every library, generated from
// the per-library name lists.
#include <dlfcn.h>

#include <stdexcept>

#include "media/bindings/binding_table.h"
#include "media/ffapi.h"
#include "media/loader.h"

namespace tavo {

// Looks the names up in order and stores each address in its slot, so on failure the slots before
// the missing name stay filled and those after keep their old values. A null address counts as
// missing, for functions and data objects alike.
void BindEntries(const std::string& libraryFile, void* handle, std::span<const TEntryRef> entries) {
  for (const TEntryRef& e : entries) {
    // This call reads and discards any message left by an earlier call, so the message read after
    // a failed dlsym belongs to this lookup.
    dlerror();
    void* address = dlsym(handle, e.Name);
    if (!address) {
      const char* err = dlerror();
      // The text names the kind, the symbol and the library file. When dlsym gave null without any
      // message, "symbol is null" stands in for the reason.
      std::string text = std::string(e.Variable ? "Load variable " : "Load function ") + e.Name + "@" +
                         libraryFile + " error: " + (err ? err : "symbol is null");
      throw std::runtime_error(text);
    }
    *e.Slot = address;
  }
}

// Every slot is nulled, including slots that were never bound. After a failed bind this puts all
// of the library's pointers back to null.
void UnbindEntries(std::span<const TEntryRef> entries) {
  for (const TEntryRef& e : entries) *e.Slot = nullptr;
}

}  // namespace tavo

// Expands a library's name list twice. The first expansion defines the ff:: pointers, typed by
// decltype from the header declarations. The second builds the {name, slot} table, which the Bind
// and Unbind wrappers in the anonymous namespace walk. Adding a name to the list is therefore
// enough to declare, define and bind it.
#define TAVO_DEFINE_LIBRARY_BINDING(Lib, ENTRIES)                                     \
  namespace ff {                                                                       \
  ENTRIES(TAVO_FF_DEFINE)                                                              \
  }                                                                                    \
  namespace tavo {                                                                     \
  namespace {                                                                          \
  const TEntryRef k##Lib##Entries[] = {ENTRIES(TAVO_FF_ENTRY_REF)};                    \
  void Bind##Lib(const std::string& file, void* h) { BindEntries(file, h, k##Lib##Entries); } \
  void Unbind##Lib() { UnbindEntries(k##Lib##Entries); }                               \
  }                                                                                    \
  }

// Each line gives one library its pointers and its BindX and UnbindX functions, which kItems
// refers to below.
TAVO_DEFINE_LIBRARY_BINDING(AVUtil, TAVO_AVUTIL_ENTRIES)
TAVO_DEFINE_LIBRARY_BINDING(AVCodec, TAVO_AVCODEC_ENTRIES)
TAVO_DEFINE_LIBRARY_BINDING(AVFormat, TAVO_AVFORMAT_ENTRIES)
TAVO_DEFINE_LIBRARY_BINDING(AVFilter, TAVO_AVFILTER_ENTRIES)
TAVO_DEFINE_LIBRARY_BINDING(SwScale, TAVO_SWSCALE_ENTRIES)
TAVO_DEFINE_LIBRARY_BINDING(SwResample, TAVO_SWRESAMPLE_ENTRIES)
TAVO_DEFINE_LIBRARY_BINDING(CRT, TAVO_CRT_ENTRIES)
TAVO_DEFINE_LIBRARY_BINDING(SDL, TAVO_SDL_ENTRIES)

namespace ff {
// Written out by hand with plain C types, so these two pointers and kAVDeviceEntries below must
// list the same names.
unsigned (*avdevice_version)(void) = nullptr;
void (*avdevice_register_all)(void) = nullptr;
}  // namespace ff

namespace tavo {
namespace {

const TEntryRef kAVDeviceEntries[] = {
    {"avdevice_version", reinterpret_cast<void**>(&ff::avdevice_version), false},
    {"avdevice_register_all", reinterpret_cast<void**>(&ff::avdevice_register_all), false},
};
void BindAVDevice(const std::string& file, void* h) { BindEntries(file, h, kAVDeviceEntries); }
void UnbindAVDevice() { UnbindEntries(kAVDeviceEntries); }

// FFmpeg packs major.minor.micro into one number; only the major must agree
// with the headers, as it is what breaks the ABI.
std::string CheckMajor(unsigned version, unsigned major) {
  // The major is the part above bit 16, and an empty string means it matches. Example: 3873636 is
  // 59<<16 | 27<<8 | 100. Checked against major 60, it gives "version 59.27.100 found, major
  // version 60 required".
  if ((version >> 16) == major) return {};
  return "version " + std::to_string(version >> 16) + "." + std::to_string((version >> 8) & 0xFF) + "." +
         std::to_string(version & 0xFF) + " found, major version " + std::to_string(major) + " required";
}

// Each check calls the library's bound version function, so it can only run after that library's
// Bind has succeeded.
std::string CheckAVUtil() { return CheckMajor(ff::avutil_version(), LIBAVUTIL_VERSION_MAJOR); }
std::string CheckAVCodec() { return CheckMajor(ff::avcodec_version(), LIBAVCODEC_VERSION_MAJOR); }
std::string CheckAVFormat() { return CheckMajor(ff::avformat_version(), LIBAVFORMAT_VERSION_MAJOR); }
std::string CheckAVFilter() { return CheckMajor(ff::avfilter_version(), LIBAVFILTER_VERSION_MAJOR); }
std::string CheckSwScale() { return CheckMajor(ff::swscale_version(), LIBSWSCALE_VERSION_MAJOR); }
std::string CheckSwResample() { return CheckMajor(ff::swresample_version(), LIBSWRESAMPLE_VERSION_MAJOR); }
// libavdevice's headers are not installed; its major goes with this FFmpeg generation.
constexpr unsigned kAVDeviceMajor = 59;
std::string CheckAVDevice() { return CheckMajor(ff::avdevice_version(), kAVDeviceMajor); }
// SDL reports its version as separate fields; as with FFmpeg, only the major is compared.
std::string CheckSDL() {
  SDL_version v{};
  ff::SDL_GetVersion(&v);
  if (v.major == SDL_MAJOR_VERSION) return {};
  return "version " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch) +
         " found, major version " + std::to_string(SDL_MAJOR_VERSION) + " required";
}

// LibraryItem indexes this array by the TLibrary value. Each item's position must therefore equal
// the enum value in its first field. Only the C library has no version check.
const TLibraryItem kItems[kLibraryCount] = {
    {libAVCodec, "avcodec", LIBAVCODEC_VERSION_MAJOR, BindAVCodec, UnbindAVCodec, CheckAVCodec},
    {libAVDevice, "avdevice", int(kAVDeviceMajor), BindAVDevice, UnbindAVDevice, CheckAVDevice},
    {libAVFilter, "avfilter", LIBAVFILTER_VERSION_MAJOR, BindAVFilter, UnbindAVFilter, CheckAVFilter},
    {libAVFormat, "avformat", LIBAVFORMAT_VERSION_MAJOR, BindAVFormat, UnbindAVFormat, CheckAVFormat},
    {libAVUtil, "avutil", LIBAVUTIL_VERSION_MAJOR, BindAVUtil, UnbindAVUtil, CheckAVUtil},
    {libSwScale, "swscale", LIBSWSCALE_VERSION_MAJOR, BindSwScale, UnbindSwScale, CheckSwScale},
    {libCRT, "c", 6, BindCRT, UnbindCRT, nullptr},
    {libSDL, "SDL2-2.0", 0, BindSDL, UnbindSDL, CheckSDL},
    {libSwResample, "swresample", LIBSWRESAMPLE_VERSION_MAJOR, BindSwResample, UnbindSwResample,
     CheckSwResample},
};

}  // namespace

// Direct indexing with no range check, so lib must be below kLibraryCount.
const TLibraryItem& LibraryItem(TLibrary lib) { return kItems[lib]; }

}  // namespace tavo

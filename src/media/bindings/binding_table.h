#pragma once
// Building blocks of the per-library binding files: each library lists its names
// once (the *_entries.h X-macro) and gets pointer definitions and a table of
// {name, slot} from it.
#include <span>
#include <string>

namespace tavo {

struct TEntryRef {
  const char* Name;
  void** Slot;
  bool Variable;  // an exported data object rather than a function
};

// Looks every entry up in the opened module and stores its address. Throws
// std::runtime_error with "Load function %s@%s error: %s" (or "Load variable
// ...") at the first name that is missing; slots bound before stay bound and
// are reset by the caller through UnbindEntries.
void BindEntries(const std::string& libraryFile, void* handle, std::span<const TEntryRef> entries);
void UnbindEntries(std::span<const TEntryRef> entries);

}  // namespace tavo

#define TAVO_FF_DEFINE(name) decltype(&::name) name = nullptr;
#define TAVO_FF_ENTRY_REF(name) {#name, reinterpret_cast<void**>(&ff::name), false},

#pragma once
// The profiles of the shipped format file, read once per test program.
#include <map>

#include "profiles/ini_file.h"
#include "profiles/profile_catalogue.h"
#include "profiles/profile_format.h"

inline const std::map<int, tavo::TProfileFormat>& ShippedFormats() {
  static const std::map<int, tavo::TProfileFormat> formats = [] {
    std::map<int, tavo::TProfileFormat> m;
    const tavo::TIniFile file(TAVO_FORMAT_FILE);
    for (int number : tavo::AllProfileNumbers()) m[number] = tavo::ReadProfileFormat(file, number);
    return m;
  }();
  return formats;
}

// Read on first use, so tests that never look at the profiles do not pay.
struct TShippedFormats {
  const std::map<int, tavo::TProfileFormat>& operator*() const { return ShippedFormats(); }
  const std::map<int, tavo::TProfileFormat>* operator->() const { return &ShippedFormats(); }
};

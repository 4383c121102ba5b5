#pragma once
// Loads the real media libraries for tests that need them.
#include <gtest/gtest.h>

#include "media/loader.h"

inline void RequireLibraries(tavo::TLibraries libs = tavo::ConverterLibraries) {
  if (!tavo::FFLoader().AllLoaded(libs)) {
    tavo::FFLoader().SetLibraryPath("");
    ASSERT_TRUE(tavo::FFLoader().LoadLibs(libs)) << tavo::FFLoader().LastErrMsg();
  }
}

#define REQUIRE_LIBRARIES(...) ASSERT_NO_FATAL_FAILURE(RequireLibraries(__VA_ARGS__))

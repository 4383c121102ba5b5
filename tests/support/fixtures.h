#pragma once
// Paths of the generated media fixtures and of the build tree.
#include <cstdlib>
#include <string>

inline std::string FixtureDir() {
  const char* d = std::getenv("TAVO_FIXTURES");
  return d ? d : "tests/fixtures";
}
inline std::string Fixture(const std::string& name) { return FixtureDir() + "/" + name; }
inline std::string BuildDir() {
  const char* d = std::getenv("TAVO_BUILD_DIR");
#ifdef TAVO_BUILD_DIR_PATH
  if (!d) return TAVO_BUILD_DIR_PATH;
#endif
  return d ? d : ".";
}

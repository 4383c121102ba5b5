/*
 * Two checks that commands run before they work: one loads the converter libraries from the LibAV
 * folder beside the executable, the other confirms that the format file exists as a regular file.
 * Each reports its own failure on stderr.
 */
#include <sys/stat.h>

#include <cstdio>

#include "media/paths.h"
#include "cli/commands.h"
#include "media/loader.h"

namespace tavo::cli {

bool LoadConverterLibraries() {
  FFLoader().SetLibraryPath(ExecutableDir() + "LibAV");
  if (FFLoader().LoadLibs(ConverterLibraries)) return true;
  std::fprintf(stderr, "%s\n", FFLoader().LastErrMsg().c_str());
  return false;
}

bool FormatFileFound(const std::string& fileName) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
  std::fprintf(stderr, "tavo-cli: no format file at %s\n", fileName.c_str());
  return false;
}

}  // namespace tavo::cli

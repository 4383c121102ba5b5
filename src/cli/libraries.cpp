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

}  // namespace tavo::cli

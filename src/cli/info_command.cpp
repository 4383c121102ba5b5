/*
 * Describes each named media file on stdout, using one probe for all of them. A file that fails to
 * load, whether the load returns false or throws, is reported on stderr and skipped, and the exit
 * status becomes 1.
 */
#include <cstdio>
#include <exception>

#include "cli/commands.h"
#include "probe/av_probe.h"

namespace tavo::cli {

int InfoCommand(const std::vector<std::string>& files) {
  if (files.empty()) {
    std::fputs("usage: tavo-cli info FILE...\n", stderr);
    return 2;
  }
  if (!LoadConverterLibraries()) return 1;
  int status = 0;
  TAVProbe probe;
  for (size_t i = 0; i < files.size(); ++i) {
    try {
      if (!probe.LoadFile(files[i])) {
        std::fprintf(stderr, "%s\n", probe.LastErrMsg().c_str());
        status = 1;
        continue;
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      status = 1;
      continue;
    }
    // The separator depends on the position alone, so a failed first file still leaves a blank
    // line before the second.
    if (i > 0) std::fputc('\n', stdout);
    std::fputs(probe.GetInfoText().c_str(), stdout);
  }
  probe.CloseFile();
  return status;
}

}  // namespace tavo::cli

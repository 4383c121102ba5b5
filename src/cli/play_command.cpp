// tavo-cli play runs tavo-play in its place: the window libraries are loaded
// by that program alone, never by the commands that convert.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "media/paths.h"

namespace tavo::cli {

// Beside tavo-cli in the build tree, in libexec/tavo/ of an installed copy.
std::string PlayProgram() {
  const std::string dir = ExecutableDir();
  for (const std::string& file : {dir + "tavo-play", dir + "../libexec/tavo/tavo-play"})
    if (::access(file.c_str(), X_OK) == 0) return file;
  return {};
}

int PlayCommand(const std::vector<std::string>& args) {
  const std::string program = PlayProgram();
  if (program.empty()) {
    std::fprintf(stderr, "tavo-cli: play needs tavo-play, which is neither beside %s nor in %s\n",
                 ExecutableDir().c_str(), (ExecutableDir() + "../libexec/tavo").c_str());
    return 1;
  }
  std::vector<char*> argv;
  std::string name = "tavo-cli play";
  argv.push_back(name.data());
  std::vector<std::string> copies(args);
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  ::execv(program.c_str(), argv.data());
  std::fprintf(stderr, "tavo-cli: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
  return 1;
}

}  // namespace tavo::cli

/*
 * Finds the executable's folder by reading the /proc/self/exe link, falling back to "./".
 */
#include "media/paths.h"

#include <unistd.h>

#include <climits>

namespace tavo {

std::string ExecutableDir() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  std::string path(buf, size_t(n));
  return path.substr(0, path.rfind('/') + 1);
}

}  // namespace tavo

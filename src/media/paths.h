#pragma once
#include <string>

namespace tavo {

// Directory of the running executable, with a trailing "/".
std::string ExecutableDir();

}  // namespace tavo

#pragma once
#include <string>
#include <vector>

namespace tavo::cli {

// Each command returns the process exit code.
int ConvertCommand(const std::vector<std::string>& args);
int InfoCommand(const std::vector<std::string>& files);
int ProfilesCommand(const std::vector<std::string>& args);
int TranscodeCommand(const std::vector<std::string>& args);

// Loads the converter libraries from LibAV beside the executable or the
// system; prints the loader's text and returns false when that fails.
bool LoadConverterLibraries();

}  // namespace tavo::cli

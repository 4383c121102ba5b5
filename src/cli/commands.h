#pragma once
#include <string>
#include <vector>

namespace tavo::cli {

// Each command returns the process exit code.
int ConvertCommand(const std::vector<std::string>& args);
int FarmCommand(const std::vector<std::string>& args);
// One array task of a cluster job: JOBDIR INDEX.
int FarmRunTask(const std::vector<std::string>& args);
int InfoCommand(const std::vector<std::string>& files);
int PlayCommand(const std::vector<std::string>& args);
int ProfilesCommand(const std::vector<std::string>& args);
int TranscodeCommand(const std::vector<std::string>& args);

// Loads the converter libraries from LibAV beside the executable or the
// system; prints the loader's text and returns false when that fails.
bool LoadConverterLibraries();

// True when the format file exists; else prints where it was looked for.
bool FormatFileFound(const std::string& fileName);

}  // namespace tavo::cli

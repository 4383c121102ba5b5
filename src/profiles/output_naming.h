#pragma once
// Names of converted files: the output folder, the source's base name and
// "_(new)" or "_(new_k)" so that nothing on disk is replaced.
#include <functional>
#include <set>
#include <string>

#include "media/prompt.h"
#include "profiles/settings_file.h"

namespace tavo {

// dir when it exists or can be made; otherwise the user is warned, fallback
// is made and handed to store, and used instead. With a trailing '/'.
std::string UsableDirectory(std::string dir, const std::string& fallback, IPrompt& prompt,
                            const std::function<void(const std::string&)>& store);

// The output folder of the settings, created when missing; when it cannot be
// made, the user is warned and the default folder is used (and stored).
std::string OutputDirectory(TSettingsFile& settings, IPrompt& prompt);

// suffix includes its dot (".mp4"). Names in `given` (already handed out in
// this run) count as taken too; the result is added to it.
std::string MakeOutputFileName(const std::string& sourcePath, const std::string& suffix, TSettingsFile& settings,
                               IPrompt& prompt, std::set<std::string>* given = nullptr);

}  // namespace tavo

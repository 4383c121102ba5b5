#pragma once
// Names of converted files: the output folder, the source's base name and
// "_(new)" or "_(new_k)" so that nothing on disk is replaced.
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "media/partial_output.h"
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
// this run) count as taken too; the result is added to it. A name counts as
// taken by anything on disk, a symbolic link too (dangling or not), and by
// another run's partial file. The name is only looked at, not claimed: what
// the file list shows.
std::string MakeOutputFileName(const std::string& sourcePath, const std::string& suffix, TSettingsFile& settings,
                               IPrompt& prompt, std::set<std::string>* given = nullptr);

// MakeOutputFileName, but the name is taken at once: its partial file is
// created exclusively (see TPartialOutput), so that no other run picks it,
// and the finished file later takes the first of these names that is free.
// Null with the reason in error.
std::shared_ptr<TPartialOutput> ClaimOutputFileName(const std::string& sourcePath, const std::string& suffix,
                                                    TSettingsFile& settings, IPrompt& prompt,
                                                    std::set<std::string>* given, std::string& error);

}  // namespace tavo

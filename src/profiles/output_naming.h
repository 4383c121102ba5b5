#pragma once
// Names of converted files: the output folder, the source's base name and
// "_(new)" or "_(new_k)" so that nothing on disk is replaced.
#include <sys/types.h>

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
// this run) count as taken too; the result is added to it. A name counts as
// taken by anything on disk, a symbolic link too (dangling or not). The name
// is only looked at, not claimed: what the file list shows.
std::string MakeOutputFileName(const std::string& sourcePath, const std::string& suffix, TSettingsFile& settings,
                               IPrompt& prompt, std::set<std::string>* given = nullptr);

// An output name claimed on disk: the empty file created for it, which no
// other run can take. Until Keep(), the claim's end removes the file again
// (when it is still the empty file made for it).
class TOutputClaim {
 public:
  TOutputClaim() = default;
  TOutputClaim(TOutputClaim&& other) noexcept;
  TOutputClaim& operator=(TOutputClaim&& other) noexcept;
  TOutputClaim(const TOutputClaim&) = delete;
  TOutputClaim& operator=(const TOutputClaim&) = delete;
  ~TOutputClaim();

  const std::string& Name() const { return FName; }
  bool Claimed() const { return !FName.empty(); }
  // The file now belongs to whoever writes it; the claim no longer removes it.
  void Keep() { FName.clear(); }

 private:
  friend TOutputClaim ClaimOutputFileName(const std::string&, const std::string&, TSettingsFile&, IPrompt&,
                                          std::set<std::string>*, std::string&);
  void Release();

  std::string FName;
  dev_t FDevice = 0;
  ino_t FInode = 0;
};

// MakeOutputFileName, but the name is taken at once: the file is created
// with O_EXCL, and when another run made it first the next name is tried.
// An unclaimed result has the reason in error.
TOutputClaim ClaimOutputFileName(const std::string& sourcePath, const std::string& suffix, TSettingsFile& settings,
                                 IPrompt& prompt, std::set<std::string>* given, std::string& error);

}  // namespace tavo

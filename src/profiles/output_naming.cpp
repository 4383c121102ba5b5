#include "profiles/output_naming.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace tavo {
namespace fs = std::filesystem;

namespace {

bool MakeDirectory(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  return fs::is_directory(dir, ec);
}

// Names for k = 0 ("_(new)"), 1, 2, ... ("_(new_k)").
std::string NumberedName(const std::string& base, const std::string& suffix, int k) {
  return k == 0 ? base + "_(new)" + suffix : base + "_(new_" + std::to_string(k) + ")" + suffix;
}

// Anything at the name, a link that leads nowhere too.
bool OnDisk(const std::string& name) {
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0;
}

// More names than any folder holds: a loop that met this many taken names
// is not going to find one.
constexpr int kMaxNumber = 1000000;

}  // namespace

std::string UsableDirectory(std::string dir, const std::string& fallback, IPrompt& prompt,
                            const std::function<void(const std::string&)>& store) {
  if (dir.empty() || !MakeDirectory(dir)) {
    prompt.Warning("Warning", "Cannot create output directory:" + dir + ".It will create default directory " +
                                  fallback + "!");
    MakeDirectory(fallback);
    store(fallback);
    dir = fallback;
  }
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string OutputDirectory(TSettingsFile& settings, IPrompt& prompt) {
  return UsableDirectory(settings.OutPutDir(), settings.DefaultDir(), prompt,
                         [&](const std::string& dir) { settings.SetOutPutDir(dir); });
}

std::string MakeOutputFileName(const std::string& sourcePath, const std::string& suffix, TSettingsFile& settings,
                               IPrompt& prompt, std::set<std::string>* given) {
  const std::string base = OutputDirectory(settings, prompt) + fs::path(sourcePath).stem().string();
  std::string name = NumberedName(base, suffix, 0);
  for (int k = 1; k < kMaxNumber && (OnDisk(name) || OnDisk(PartialNameFor(name)) || (given && given->count(name)));
       ++k)
    name = NumberedName(base, suffix, k);
  if (given) given->insert(name);
  return name;
}

std::shared_ptr<TPartialOutput> ClaimOutputFileName(const std::string& sourcePath, const std::string& suffix,
                                                    TSettingsFile& settings, IPrompt& prompt,
                                                    std::set<std::string>* given, std::string& error) {
  const std::string base = OutputDirectory(settings, prompt) + fs::path(sourcePath).stem().string();
  // Every name claimed is on disk (its partial file, later the file itself),
  // so names given out in this run are taken like any other.
  std::shared_ptr<TPartialOutput> claim = TPartialOutput::Claim(
      [base, suffix](int k) { return k < kMaxNumber ? NumberedName(base, suffix, k) : std::string(); }, error);
  if (claim && given) given->insert(claim->FinalName());
  return claim;
}

}  // namespace tavo

#include "profiles/output_naming.h"

#include <filesystem>
#include <system_error>

namespace tavo {
namespace fs = std::filesystem;

namespace {

bool MakeDirectory(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  return fs::is_directory(dir, ec);
}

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
  auto taken = [&](const std::string& name) {
    std::error_code ec;
    return fs::exists(name, ec) || (given && given->count(name));
  };
  std::string name = base + "_(new)" + suffix;
  for (int k = 1; taken(name); ++k) name = base + "_(new_" + std::to_string(k) + ")" + suffix;
  if (given) given->insert(name);
  return name;
}

}  // namespace tavo

// tavo-cli profiles: the profile catalogue with each profile's container
// keyword and file extension from the format file.
#include <sys/stat.h>

#include <cstdio>

#include "context/global_object.h"
#include "cli/commands.h"
#include "profiles/ini_file.h"
#include "profiles/profile_catalogue.h"
#include "profiles/profile_format.h"
#include "profiles/settings_file.h"

namespace tavo::cli {

int ProfilesCommand(const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::fputs("usage: tavo-cli profiles\n", stderr);
    return 2;
  }
  const TGlobalObject global;
  // Without the format file nothing is listed, and the exit status is 1.
  if (!FormatFileFound(global.FormatFileName())) return 1;
  const TIniFile formatFile(global.FormatFileName());
  for (int number : AllProfileNumbers()) {
    const std::string section = FormatInfoSection(number);
    // A section without a container keyword prints kNullValue in that column, and one without an
    // extension prints kDefaultFileExt.
    const std::string container = formatFile.ReadString(section, kFormatKeyFormat, kNullValue);
    const std::string extension = formatFile.ReadString(section, kFormatKeyFileExt, kDefaultFileExt);
    // Each profile gives one tab-separated row of number, name, container and extension. The name
    // is printed by its length, since its data need not end in a null character.
    std::printf("%d\t%.*s\t%s\t%s\n", number, int(ProfileName(number).size()), ProfileName(number).data(),
                container.c_str(), extension.c_str());
  }
  return 0;
}

}  // namespace tavo::cli

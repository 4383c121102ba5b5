#pragma once
// An application context whose settings file lives in a test's own folder.
#include <string>

#include "context/global_object.h"
#include "media/paths.h"
#include "support/temp_dir.h"

namespace tavo::test {

inline TGlobalObject GlobalIn(const TTempDir& dir) {
  TAppLocations locations;
  locations.ExeDir = ExecutableDir();
  locations.SettingsFileName = dir / "settings.ini";
  locations.FormatFileName = dir / "format.ini";
  locations.LibraryDir = "";
  return TGlobalObject(locations);
}

}  // namespace tavo::test

#pragma once
// The snapshot and work-priority preferences of the settings file, as the
// preferences window shows and stores them.
#include <string>

#include "profiles/settings_file.h"

namespace tavo {

inline constexpr int kPreferenceDefaultJpgCmp = 20;  // what "Default" proposes
inline constexpr int kPriorityChoices = 4;           // Idle, Normal, Lower, Lowest

struct TPreferences {
  std::string SnapOutPutDir;
  bool SnapFullSize = true;
  bool SnapSmallSize = true;
  bool SnapBmp = true;
  bool SnapJpg = true;
  int JpgCmp = kDefaultJpgCmp;
  int Priority = kDefaultPriority;  // stored index: 0 idle, 1 normal, 2 lower, 3 lowest
  int FilesAtOnce = kFilesAtOnceAutomatic;  // 0 Automatic, else that count

  bool operator==(const TPreferences&) const = default;
};

// What the file holds; a stored priority outside 0..3 reads as the default.
TPreferences ReadPreferences(const TSettingsFile& settings);

// What "Default" proposes: the default folder, full size BMP only, quality 20,
// normal priority, files converted at once chosen automatically.
TPreferences DefaultPreferences(const TSettingsFile& settings);

// Stores every value: an empty folder as the default folder; a quality is
// written only when it is 1..100, a priority only when it is 0..3 and the
// files at once only when not negative. False,
// with the settings' LastErrMsg, when a write failed (the rest are still
// tried).
bool WritePreferences(TSettingsFile& settings, const TPreferences& preferences);

}  // namespace tavo

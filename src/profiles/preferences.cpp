/*
 * Maps the snapshot, priority and files-at-once settings to and from a TPreferences value,
 * repairing or skipping values that fall outside their ranges.
 */
#include "profiles/preferences.h"

namespace tavo {

namespace {

bool ValidPriority(int stored) { return stored >= 0 && stored < kPriorityChoices; }

}  // namespace

TPreferences ReadPreferences(const TSettingsFile& settings) {
  TPreferences p;
  p.SnapOutPutDir = settings.SnapOutPutDir();
  p.SnapFullSize = settings.SnapFullSize();
  p.SnapSmallSize = settings.SnapSmallSize();
  p.SnapBmp = settings.SnapBmp();
  p.SnapJpg = settings.SnapJpg();
  p.JpgCmp = settings.JpgCmp();
  const int priority = settings.Priority();
  // A stored priority outside 0..kPriorityChoices-1, such as 7 or -1, reads as kDefaultPriority.
  p.Priority = ValidPriority(priority) ? priority : kDefaultPriority;
  p.FilesAtOnce = settings.FilesAtOnce();
  return p;
}

TPreferences DefaultPreferences(const TSettingsFile& settings) {
  TPreferences p;
  p.SnapOutPutDir = settings.DefaultDir();
  p.SnapFullSize = true;
  p.SnapSmallSize = false;
  p.SnapBmp = true;
  p.SnapJpg = false;
  p.JpgCmp = kPreferenceDefaultJpgCmp;
  p.Priority = kDefaultPriority;
  p.FilesAtOnce = kFilesAtOnceAutomatic;
  return p;
}

bool WritePreferences(TSettingsFile& settings, const TPreferences& p) {
  // Each setter is called before "&& ok", so one failed write does not skip the writes after it;
  // ok simply stays false.
  bool ok = settings.SetSnapOutPutDir(p.SnapOutPutDir.empty() ? settings.DefaultDir() : p.SnapOutPutDir);
  ok = settings.SetSnapBmp(p.SnapBmp) && ok;
  ok = settings.SetSnapJpg(p.SnapJpg) && ok;
  ok = settings.SetSnapFullSize(p.SnapFullSize) && ok;
  ok = settings.SetSnapSmallSize(p.SnapSmallSize) && ok;
  // Out-of-range values keep whatever the file already holds; a JpgCmp of 0, for instance, writes
  // nothing.
  if (p.JpgCmp >= 1 && p.JpgCmp <= 100) ok = settings.SetJpgCmp(p.JpgCmp) && ok;
  if (ValidPriority(p.Priority)) ok = settings.SetPriority(p.Priority) && ok;
  if (p.FilesAtOnce >= 0) ok = settings.SetFilesAtOnce(p.FilesAtOnce) && ok;
  return ok;
}

}  // namespace tavo

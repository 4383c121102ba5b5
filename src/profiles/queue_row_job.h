#pragma once
// One row of the file list queued as one task of the task component: the
// source probed, the output named, the job built from the profile.
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "engine/task_component.h"
#include "media/prompt.h"
#include "profiles/file_record.h"
#include "profiles/ini_file.h"
#include "profiles/settings_file.h"

namespace tavo {

struct TQueuedRow {
  int Task = -1;           // the task's index, -1 when the row was not queued
  std::string OutputFile;  // the name given to the output (a later one if it is taken when the file is done)
  std::string Error;       // why the row was not queued
  // The partial file the output is written into until it is whole, and its inode.
  std::string PartialFile;
  uint64_t ClaimDevice = 0;
  uint64_t ClaimInode = 0;
};

// Queues the row for the given profile. The row's ZoomMode becomes the
// profile's stored zoom. `given` holds the output names handed out in this run
// so far, so that rows whose sources share a base name get different names.
// A row that cannot be queued (source gone or unreadable, a stored value the
// job cannot use, an output the engine refuses) leaves no task behind.
TQueuedRow QueueRowJob(TlvFilesRecord& row, int profile, TCustomDOdiduZER& component, TSettingsFile& settings,
                       const TIniFile& formatFile, IPrompt& prompt, std::set<std::string>& given);

// QueueRowJob, but only the quick steps happen here (the source is there,
// the profile usable, the output's name claimed: the names are in the
// result); the source is looked into and opened once the run has started,
// off the caller's thread (AddTaskLater), so that a source that is slow to
// open, or stalls, holds up its own row only. A row that cannot be converted
// then ends failed with the reason. Works on a copy of the row; settings,
// format file and prompt (asked from the preparing thread: give one that can
// be) must outlive the run.
TQueuedRow QueueRowJobLater(const TlvFilesRecord& row, int profile, TCustomDOdiduZER& component,
                            TSettingsFile& settings, const TIniFile& formatFile, IPrompt& prompt,
                            std::set<std::string>& given);

}  // namespace tavo

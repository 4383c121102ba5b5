#pragma once
// Rows of the file list converted with an output profile, the way Start
// converts the checked rows: each row queued by QueueRowJobLater (its
// output claimed under a partial name, the source opened once the run is
// under way), the task component run with progress lines on stderr. Shared by
// convert and the cluster's run-task, so that both write the same files the
// same way: partial files a killed run left in the output folder are removed
// first when provably this program's, and a stopped run leaves none.
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/task_component.h"
#include "media/prompt.h"
#include "profiles/file_record.h"
#include "profiles/queue_row_job.h"
#include "profiles/ini_file.h"
#include "profiles/settings_file.h"

namespace tavo::cli {

// Warnings go to stderr; every question is answered "yes".
class TConsolePrompt : public IPrompt {
 public:
  void Warning(const std::string& caption, const std::string& text) override;
  bool Question(const std::string& caption, const std::string& text) override;
};

struct TConversionSetup {
  int Profile = 0;
  int Parallel = 1;  // or kFilesAtOnceAutomatic
  std::string LibraryDir;
  // Set when the run is to stop: files not started leave nothing, running
  // ones are stopped.
  const std::atomic<bool>* Interrupted = nullptr;
  // What a stop does with the part of a file being converted: deleted, or
  // kept as "name.part.ext" (never under the name of a whole file).
  bool KeepStoppedParts = false;
  // A row with decorations hands its copy over when it is queued; the hook
  // then decorates its frames on the task's worker thread.
  std::function<void(int task, const TlvFilesRecord& row)> QueueDecorations;
  std::function<void(PHookInfo info)> DecorateFrame;
  // Why a row's decorations cannot be drawn (empty when they can): such a
  // row fails with that reason instead of converting without them.
  std::function<std::string(const TlvFilesRecord& row)> DecorationsProblem;
  // Each row as it is queued (its output claimed), before the run starts.
  std::function<void(size_t row, const TQueuedRow& queued)> Queued;
};

struct TRowResult {
  std::string Source;
  std::string Output;   // the file written: the name it took when whole (empty when the row was not queued)
  std::string Failure;  // empty when converted
  std::vector<std::string> Dropped;  // tracks of the source left out, one line each
};

// By row, in the rows' order. nullopt when the libraries could not be loaded
// (the loader's text is printed).
std::optional<std::vector<TRowResult>> ConvertRows(std::vector<TlvFilesRecord> rows, const TConversionSetup& setup,
                                                  TSettingsFile& settings, const TIniFile& formatFile);

}  // namespace tavo::cli

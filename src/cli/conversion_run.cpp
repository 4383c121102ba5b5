#include "cli/conversion_run.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "engine/files_at_once.h"
#include "engine/time_left.h"
#include "media/main_thread.h"
#include "media/partial_markers.h"
#include "media/text_utils.h"
#include "profiles/output_naming.h"
#include "profiles/queue_row_job.h"
#include "media/stopped_part.h"

namespace tavo::cli {
namespace {

// The run's state as the component's events leave it; events come on the main
// thread, the wait below only reads it there too.
struct TRunState {
  std::mutex Mutex;
  std::condition_variable Changed;
  bool Ended = false;

  void Wake() {
    std::lock_guard lock(Mutex);
    Changed.notify_all();
  }
};

struct TJob {
  std::string Source;
  std::string Output;
  int LastShown = -1;  // percent last printed
};

// Progress lines: on a terminal one line per file, rewritten in place; into a
// file or pipe plain lines at every quarter.
class TProgressPrinter {
 public:
  explicit TProgressPrinter(int count) : FCount(count), FTty(::isatty(STDERR_FILENO) == 1) {}

  // left: the estimated time left for the file and for the run, when known.
  void Progress(int index, TJob& job, int percent, const std::string& left) {
    if (percent == job.LastShown) return;
    if (!FTty && percent / 25 == job.LastShown / 25 && job.LastShown >= 0) return;
    job.LastShown = percent;
    Show(index, job, std::to_string(percent) + "%" + left, false);
  }
  void Ended(int index, TJob& job, const std::string& text) { Show(index, job, text, true); }
  void Finish() {
    if (FWidth > 0) std::fputc('\n', stderr);
    FWidth = 0;
  }

 private:
  void Show(int index, const TJob& job, const std::string& state, bool final) {
    std::string line =
        "[" + std::to_string(index + 1) + "/" + std::to_string(FCount) + "] " + job.Source + ": " + state;
    if (final && !job.Output.empty() && state == "done") line += " -> " + job.Output;
    if (!FTty) {
      std::fprintf(stderr, "%s\n", line.c_str());
      return;
    }
    // Another file's line on screen is finished first.
    if (FWidth > 0 && FIndex != index) Finish();
    std::string shown = line;
    if (shown.size() < FWidth) shown.append(FWidth - shown.size(), ' ');
    std::fprintf(stderr, "\r%s", shown.c_str());
    FWidth = line.size();
    FIndex = index;
    if (final) Finish();
    std::fflush(stderr);
  }

  int FCount;
  bool FTty;
  size_t FWidth = 0;  // length of the unfinished line on screen, 0 when none
  int FIndex = -1;
};

bool Interrupted(const TConversionSetup& setup) { return setup.Interrupted && setup.Interrupted->load(); }

// The words for a file stopped part way ("stopped at 16.2 s of 44.6 s; the
// part converted so far is kept as ..."); the job has kept its part under a
// part name or left nothing.
std::string StoppedWords(std::pair<int64_t, int64_t> reached, const std::vector<std::string>& keptParts) {
  std::string words = StoppedAtText(reached.first, reached.second);
  words[0] = 's';
  if (!keptParts.empty()) return words + "; the part converted so far is kept as " + keptParts.front();
  return reached.first > 0 ? words + "; the part converted so far was deleted" : words;
}

}  // namespace

void TConsolePrompt::Warning(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

bool TConsolePrompt::Question(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "%s: %s yes\n", caption.c_str(), text.c_str());
  return true;
}

std::optional<std::vector<TRowResult>> ConvertRows(std::vector<TlvFilesRecord> rows, const TConversionSetup& setup,
                                                  TSettingsFile& settings, const TIniFile& formatFile) {
  // Asked from the threads that open the sources too: it outlives the component.
  TConsolePrompt prompt;
  TDOdiduZER component;
  if (!component.LoadLibraries(setup.LibraryDir)) {
    std::fprintf(stderr, "%s\n", component.LastErrMsg().c_str());
    return std::nullopt;
  }
  // Priority as the windows set it; a value outside the table leaves it.
  if (const auto priority = settings.ThreadPriority()) component.SetThreadPriority(*priority);

  // What a killed run into this folder left: its partial files, when their
  // markers prove them this program's and their writer gone.
  for (const std::string& removed : SweepAbandonedPartials(OutputDirectory(settings, prompt)))
    std::fprintf(stderr, "tavo-cli: removed %s, left by a run that was killed\n", removed.c_str());
  std::set<std::string> given;
  std::vector<TRowResult> results(rows.size());
  std::vector<TJob> jobs;        // by task index
  std::vector<size_t> taskRows;  // by task index
  for (size_t r = 0; r < rows.size(); ++r) {
    TlvFilesRecord& row = rows[r];
    results[r].Source = row.SourceFile;
    if (Interrupted(setup)) {
      results[r].Failure = "stopped";
      continue;
    }
    if (setup.DecorationsProblem && row.HasDecorations()) {
      if (std::string why = setup.DecorationsProblem(row); !why.empty()) {
        std::fprintf(stderr, "tavo-cli: skipped %s: %s\n", row.SourceFile.c_str(), why.c_str());
        results[r].Failure = why;
        continue;
      }
    }
    // Named now, opened once the run is under way: a source that stalls holds up no other.
    const TQueuedRow queued = QueueRowJobLater(row, setup.Profile, component, settings, formatFile, prompt, given);
    if (queued.Task < 0) {
      std::fprintf(stderr, "tavo-cli: skipped %s: %s\n", row.SourceFile.c_str(), queued.Error.c_str());
      results[r].Failure = queued.Error;
      continue;
    }
    jobs.resize(size_t(queued.Task) + 1);
    taskRows.resize(size_t(queued.Task) + 1);
    jobs[size_t(queued.Task)] = {row.SourceFile, queued.OutputFile};
    taskRows[size_t(queued.Task)] = r;
    results[r].Output = queued.OutputFile;
    results[r].Dropped = queued.Dropped;
    if (row.HasDecorations() && setup.QueueDecorations) setup.QueueDecorations(queued.Task, row);
    if (setup.Queued) setup.Queued(r, queued);
  }

  std::map<int, std::string> taskFailures;
  if (Interrupted(setup)) {
    // Queued but never started: the tasks' empty outputs go with the component.
    for (size_t i = 0; i < jobs.size(); ++i) taskFailures[int(i)] = "stopped";
  } else if (!jobs.empty()) {
    auto state = std::make_shared<TRunState>();
    TProgressPrinter printer(int(jobs.size()));
    TTimeLeft timeLeft;
    const auto now = [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    std::vector<int64_t> totals;
    for (int i = 0; i < component.TaskCount(); ++i) totals.push_back(component.Tasks().Item(i).TotalDuration());
    timeLeft.Start(totals, now());
    // How far each file got, for what a stop says about it.
    std::vector<std::pair<int64_t, int64_t>> reached(jobs.size(), {0, -1});
    component.OnProgress = [&](TCustomDOdiduZER&, PProgressInfo info) {
      const int i = info->TaskIndex;
      if (i < 0 || i >= int(jobs.size())) return;
      reached[size_t(i)] = {info->CurrentDuration, info->TotalDuration};
      timeLeft.Progress(i, info->CurrentDuration, info->TotalDuration, now());
      if (info->TotalDuration <= 0) return;
      const int64_t percent = info->CurrentDuration * 100 / info->TotalDuration;
      std::string left;
      if (const auto file = timeLeft.FileLeft(i, now())) left = ", " + ClockText(*file) + " left";
      if (const auto run = timeLeft.RunLeft(now())) left += ", all files " + ClockText(*run) + " left";
      printer.Progress(i, jobs[size_t(i)], int(std::clamp<int64_t>(percent, 0, 100)), left);
    };
    component.OnTerminate = [&, state](TCustomDOdiduZER&, TTerminateInfo info) {
      if (info.TaskIndex < 0) {
        std::lock_guard lock(state->Mutex);
        state->Ended = true;
        state->Changed.notify_all();
        return;
      }
      if (info.TaskIndex >= int(jobs.size())) return;
      timeLeft.Ended(info.TaskIndex, info.Finished && !info.Exception, now());
      TJob& job = jobs[size_t(info.TaskIndex)];
      // A name taken meanwhile moves the file on to the next free one.
      if (const auto& finished = component.Tasks().Item(info.TaskIndex).FinishedFiles(); !finished.empty())
        job.Output = finished.front();
      if (info.Finished && !info.Exception) {
        printer.Ended(info.TaskIndex, job, "done");
        // Converted without a stream that could not be decoded.
        for (const std::string& warning : component.Tasks().Item(info.TaskIndex).Warnings())
          std::fprintf(stderr, "tavo-cli: %s: %s\n", job.Source.c_str(), warning.c_str());
        return;
      }
      std::string reason = info.Exception ? info.ExceptionMsg : "stopped";
      if (reason.empty()) reason = "conversion failed";
      if (!info.Exception)
        reason = StoppedWords(reached[size_t(info.TaskIndex)], component.Tasks().Item(info.TaskIndex).KeptParts());
      taskFailures[info.TaskIndex] = reason;
      printer.Ended(info.TaskIndex, job, "failed: " + reason);
    };
    if (setup.DecorateFrame) {
      // Worker thread: the decorations hold their own copies of the rows.
      component.OnCustomHook = [&setup](TCustomDOdiduZER&, PHookInfo info) { setup.DecorateFrame(info); };
    }
    SetMainThreadDispatcher({[state] { state->Wake(); }, nullptr});

    // Automatic fills the cores, each file counted by what it keeps busy
    // once its source is open.
    if (setup.Parallel == kFilesAtOnceAutomatic) component.SetAutomaticCores(AvailableCores());
    component.StartTask(setup.Parallel == kFilesAtOnceAutomatic ? AvailableCores() : setup.Parallel);
    bool stopAsked = false;
    for (;;) {
      ProcessPendingMessages();
      std::unique_lock lock(state->Mutex);
      if (state->Ended) break;
      if (Interrupted(setup) && !stopAsked) {
        stopAsked = true;
        lock.unlock();
        component.KeepStoppedParts(setup.KeepStoppedParts);
        component.StopTasks(false);
        continue;
      }
      // Events wake this at once; the timeout only serves signals.
      state->Changed.wait_for(lock, std::chrono::milliseconds(100));
    }
    ProcessPendingMessages();
    printer.Finish();
    component.OnProgress = nullptr;
    component.OnTerminate = nullptr;
    component.OnCustomHook = nullptr;
    SetMainThreadDispatcher({});
  }
  for (size_t i = 0; i < jobs.size(); ++i) {
    results[taskRows[i]].Output = jobs[i].Output;
    if (taskFailures.count(int(i))) results[taskRows[i]].Failure = taskFailures[int(i)];
    if (int(i) < component.TaskCount())
      for (const std::string& line : component.Tasks().Item(int(i)).DroppedStreams())
        results[taskRows[i]].Dropped.push_back(line);
  }
  return results;
}

}  // namespace tavo::cli

// tavo-cli convert: source files converted with an output profile, the way
// Start converts the checked rows of the file list.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/context/global_object.h"
#include "cli/commands.h"
#include "cli/stop_signals.h"
#include "engine/files_at_once.h"
#include "engine/task_component.h"
#include "engine/time_left.h"
#include "media/main_thread.h"
#include "media/partial_markers.h"
#include "media/prompt.h"
#include "media/text_utils.h"
#include "profiles/ini_file.h"
#include "profiles/output_naming.h"
#include "profiles/profile_catalogue.h"
#include "profiles/queue_row_job.h"
#include "profiles/settings_file.h"

namespace tavo::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: tavo-cli convert (--profile NUMBER | --profile-name NAME) [--out DIR] [--parallel N|auto] FILE...\n";

// Warnings go to stderr; every question is answered "yes".
class TConsolePrompt : public IPrompt {
 public:
  void Warning(const std::string& caption, const std::string& text) override {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  }
  bool Question(const std::string& caption, const std::string& text) override {
    std::fprintf(stderr, "%s: %s yes\n", caption.c_str(), text.c_str());
    return true;
  }
};

struct TArgs {
  int Profile = -1;
  std::optional<std::string> OutDir;
  int Parallel = 1;  // kFilesAtOnceAutomatic: chosen from the cores and the jobs
  std::vector<std::string> Files;
};

bool ParseInt(const std::string& text, int& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  value = int(v);
  return true;
}

// Empty on success, else the text of the usage error.
std::string ParseArgs(const std::vector<std::string>& args, TArgs& a) {
  bool profileGiven = false;
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
      a.Files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    if (arg != "--profile" && arg != "--profile-name" && arg != "--out" && arg != "--parallel")
      return "unknown option '" + arg + "'";
    if (i + 1 >= args.size()) return "option '" + arg + "' needs a value";
    const std::string& value = args[++i];
    if (arg == "--profile" || arg == "--profile-name") {
      if (profileGiven) return "give one profile only";
      profileGiven = true;
      if (arg == "--profile") {
        if (!ParseInt(value, a.Profile) || !IsProfileNumber(a.Profile))
          return "unknown profile number '" + value + "' (see tavo-cli profiles)";
      } else {
        const std::optional<int> number = FindProfileByName(value);
        if (!number) return "unknown profile name '" + value + "' (see tavo-cli profiles)";
        a.Profile = *number;
      }
    } else if (arg == "--out") {
      if (value.empty()) return "option '--out' needs a folder";
      a.OutDir = value;
    } else if (value == "auto") {
      a.Parallel = kFilesAtOnceAutomatic;
    } else if (!ParseInt(value, a.Parallel) || a.Parallel < 1) {
      return "option '--parallel' needs a number of 1 or more, or auto";
    }
  }
  if (!profileGiven) return "a profile is needed: --profile NUMBER or --profile-name NAME";
  if (a.Files.empty()) return "no file to convert";
  return {};
}

// Empty when dir exists as a folder or could be made, else why not.
std::string MakeOutputFolder(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  std::error_code isDirError;
  if (fs::is_directory(dir, isDirError)) return {};
  if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
  return ec.message();
}

constexpr char kSettingsCopyPrefix[] = "tavo-cli-settings-";

// Copies of runs that were killed (their process, named in the copy's name,
// is gone) are removed by the next run.
void RemoveKilledRunsCopies(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kSettingsCopyPrefix, 0) != 0) continue;
    const long pid = std::strtol(name.c_str() + std::strlen(kSettingsCopyPrefix), nullptr, 10);
    struct stat st {};
    if (pid <= 0 || ::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
      continue;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) ::unlink(entry.path().c_str());
  }
}

// A private copy of the settings whose output folder is the one asked for, so
// that the user's settings file is left as it is. Removed at the end (or,
// after a kill, by the next run).
class TRunSettings {
 public:
  ~TRunSettings() {
    if (!FPath.empty()) ::unlink(FPath.c_str());
  }
  // Empty on success, else why the copy could not be made.
  std::string Make(const std::string& userSettings, const std::string& outDir) {
    std::error_code dirError;
    const fs::path temporary = fs::temp_directory_path(dirError);
    RemoveKilledRunsCopies(temporary);
    std::string pattern =
        (temporary / (kSettingsCopyPrefix + std::to_string(::getpid()) + "-XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return "cannot create a temporary settings file";
    ::close(fd);
    FPath = pattern;
    std::error_code ec;
    if (fs::is_regular_file(userSettings, ec))
      fs::copy_file(userSettings, FPath, fs::copy_options::overwrite_existing, ec);
    FSettings = std::make_unique<TSettingsFile>(FPath);
    const std::string absolute = fs::absolute(outDir, ec).string();
    if (!FSettings->SetOutPutDir(absolute.empty() ? outDir : absolute)) return FSettings->LastErrMsg();
    return {};
  }
  TSettingsFile& Settings() { return *FSettings; }

 private:
  std::string FPath;
  std::unique_ptr<TSettingsFile> FSettings;
};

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

// Partial files a killed run left in the output folder, removed when their
// markers prove them this program's.
void SweepOutputFolder(TSettingsFile& settings, IPrompt& prompt) {
  for (const std::string& removed : SweepAbandonedPartials(OutputDirectory(settings, prompt)))
    std::fprintf(stderr, "tavo-cli: removed %s, left by a run that was killed\n", removed.c_str());
}

}  // namespace

int ConvertCommand(const std::vector<std::string>& args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  TArgs a;
  if (const std::string error = ParseArgs(args, a); !error.empty()) {
    std::fprintf(stderr, "tavo-cli convert: %s\n%s", error.c_str(), kUsage);
    return 2;
  }

  // Ctrl+C, SIGTERM and SIGHUP from here on stop the run in order: files not
  // started yet leave nothing behind, not even the private settings copy,
  // and the ones under way leave no partial file.
  const TStopSignals stopSignals;

  const TGlobalObject global;
  if (!FormatFileFound(global.FormatFileName())) return 1;
  const TIniFile formatFile(global.FormatFileName());
  TSettingsFile userSettings(global.SettingsFileName());
  TRunSettings runSettings;
  if (a.OutDir) {
    // A folder named on the command line is the one to write to, or none.
    if (const std::string error = MakeOutputFolder(*a.OutDir); !error.empty()) {
      std::fprintf(stderr, "tavo-cli convert: cannot create the output folder %s: %s\n", a.OutDir->c_str(),
                   error.c_str());
      return 2;
    }
    if (const std::string error = runSettings.Make(global.SettingsFileName(), *a.OutDir); !error.empty()) {
      std::fprintf(stderr, "tavo-cli: %s\n", error.c_str());
      return 1;
    }
  }
  TSettingsFile& settings = a.OutDir ? runSettings.Settings() : userSettings;

  // Asked from the threads that open the sources too: it outlives the component.
  TConsolePrompt prompt;
  TDOdiduZER component;
  if (!component.LoadLibraries(global.LibraryDir())) {
    std::fprintf(stderr, "%s\n", component.LastErrMsg().c_str());
    return 1;
  }
  // Priority as the windows set it; a value outside the table leaves it.
  if (const auto priority = settings.ThreadPriority()) component.SetThreadPriority(*priority);

  // What a killed run into this folder left: its partial files, when they
  // are provably this program's.
  SweepOutputFolder(settings, prompt);
  std::set<std::string> given;
  std::vector<TJob> jobs;                       // by task index
  std::vector<std::pair<std::string, std::string>> failures;  // file, reason
  for (const std::string& file : a.Files) {
    if (TStopSignals::Asked()) {
      failures.emplace_back(file, "stopped");
      continue;
    }
    TlvFilesRecord row;
    row.SourceFile = file;
    // Named now, opened once the run is under way: a source that stalls holds up no other.
    const TQueuedRow queued = QueueRowJobLater(row, a.Profile, component, settings, formatFile, prompt, given);
    if (queued.Task < 0) {
      std::fprintf(stderr, "tavo-cli: skipped %s: %s\n", file.c_str(), queued.Error.c_str());
      failures.emplace_back(file, queued.Error);
      continue;
    }
    jobs.resize(size_t(queued.Task) + 1);
    jobs[size_t(queued.Task)] = {file, queued.OutputFile};
  }

  std::map<int, std::string> taskFailures;
  if (TStopSignals::Asked()) {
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
    component.OnProgress = [&](TCustomDOdiduZER&, PProgressInfo info) {
      const int i = info->TaskIndex;
      if (i < 0 || i >= int(jobs.size())) return;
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
      taskFailures[info.TaskIndex] = reason;
      printer.Ended(info.TaskIndex, job, "failed: " + reason);
    };
    SetMainThreadDispatcher({[state] { state->Wake(); }, nullptr});

    // Automatic fills the cores, each file counted by what it keeps busy.
    if (a.Parallel == kFilesAtOnceAutomatic) component.SetAutomaticCores(AvailableCores());
    component.StartTask(a.Parallel == kFilesAtOnceAutomatic ? AvailableCores() : a.Parallel);
    bool stopAsked = false;
    for (;;) {
      ProcessPendingMessages();
      std::unique_lock lock(state->Mutex);
      if (state->Ended) break;
      if (TStopSignals::Asked() && !stopAsked) {
        stopAsked = true;
        lock.unlock();
        component.StopTasks(false);
        continue;
      }
      // Events wake this at once; the timeout only serves Ctrl+C.
      state->Changed.wait_for(lock, std::chrono::milliseconds(100));
    }
    ProcessPendingMessages();
    printer.Finish();
    component.OnProgress = nullptr;
    component.OnTerminate = nullptr;
    SetMainThreadDispatcher({});
  }

  for (size_t i = 0; i < jobs.size(); ++i) {
    if (taskFailures.count(int(i)))
      failures.emplace_back(jobs[i].Source, taskFailures[int(i)]);
    else
      std::printf("%s\n", jobs[i].Output.c_str());
  }
  if (TStopSignals::Signal() != 0 && TStopSignals::Signal() != SIGINT)
    std::fprintf(stderr, "tavo-cli: stopped by signal %d (%s)\n", TStopSignals::Signal(),
                 strsignal(TStopSignals::Signal()));
  if (failures.empty()) return 0;
  std::fprintf(stderr, "tavo-cli: %zu of %zu files not converted:\n", failures.size(), a.Files.size());
  for (const auto& [file, reason] : failures) std::fprintf(stderr, "  %s: %s\n", file.c_str(), reason.c_str());
  return 1;
}

}  // namespace tavo::cli

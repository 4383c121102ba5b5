// tavo-cli farm: a list of files converted on a Slurm cluster as one job
// array, followed, resumed and cancelled with Slurm's own commands.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "context/global_object.h"
#include "cli/commands.h"
#include "media/text_utils.h"
#include "profiles/farm_submit.h"
#include "profiles/farm_view.h"
#include "profiles/profile_catalogue.h"
#include "profiles/slurm.h"

namespace tavo::cli {
namespace {

// Printed after each usage error and for farm --help.
constexpr const char* kUsage =
    "usage: tavo-cli farm submit (--profile NUMBER | --profile-name NAME) --out DIR [--at-once K]\n"
    "                            [--partition P] [--time LIMIT] FILE...\n"
    "       tavo-cli farm status JOBDIR\n"
    "       tavo-cli farm resume JOBDIR\n"
    "       tavo-cli farm cancel JOBDIR\n"
    "       tavo-cli farm run-task JOBDIR INDEX   (what each Slurm array task runs)\n";

constexpr const char* kSubmitHelp =
    "Converts the files on a Slurm cluster: one job array, one task per file, with the\n"
    "profile and the stored choices of your settings, as tavo-cli convert would.\n"
    "\n"
    "  --profile NUMBER | --profile-name NAME   the output profile (see tavo-cli profiles)\n"
    "  --out DIR        where the outputs go; the job folder is made inside it\n"
    "  --at-once K      at most K files converted at the same time (default: as Slurm fits)\n"
    "  --partition P    the Slurm partition to run in\n"
    "  --time LIMIT     each task's time limit, in sbatch's form (minutes, H:MM:SS, D-HH)\n"
    "\n"
    "DIR, the sources and this program must be visible at the same paths on every node\n"
    "(shared storage): the tasks read the sources and write into DIR where they run.\n"
    "Prints the Slurm job id and the job folder; follow it with farm status JOBDIR.\n";

// Like convert's ParseInt but refuses negatives; 0 passes here, so --at-once checks for 1 or more
// itself and profile numbers go through IsProfileNumber.
bool ParseCount(const std::string& text, int& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end || errno == ERANGE || v < 0 || v > INT_MAX) return false;
  value = int(v);
  return true;
}

// readlink does not null-terminate, so the string is built from its returned length; when the link
// cannot be read, the bare name "tavo-cli" is used.
std::string ThisProgram() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, size_t(n)) : std::string("tavo-cli");
}

// Returns exit code 2, so callers can return its result directly.
int UsageError(const std::string& command, const std::string& error) {
  std::fprintf(stderr, "tavo-cli farm %s: %s\n%s", command.c_str(), error.c_str(), kUsage);
  return 2;
}

// Takes exactly one argument, the job folder, and prints both kinds of error itself; callers
// return 2 for either.
std::optional<TFarmJob> OpenJob(const std::string& command, const std::vector<std::string>& args) {
  if (args.size() != 1) {
    UsageError(command, "give the job folder");
    return std::nullopt;
  }
  std::string error;
  std::optional<TFarmJob> job = TFarmJob::Open(args[0], error);
  if (!job) std::fprintf(stderr, "tavo-cli farm %s: %s\n", command.c_str(), error.c_str());
  return job;
}

int Submit(const std::vector<std::string>& args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "help")) {
    std::fputs(kSubmitHelp, stdout);
    return 0;
  }
  TFarmJobFacts facts;
  bool profileGiven = false, optionsEnd = false;
  std::vector<TlvFilesRecord> rows;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Same rule as convert: short or dash-less arguments, and everything after "--", are source
    // files.
    if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
      TlvFilesRecord row;
      row.SourceFile = arg;
      rows.push_back(std::move(row));
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    // Checked first, so an unknown option is refused before it can take the next argument as its
    // value.
    static const char* const kOptions[] = {"--profile", "--profile-name", "--out", "--at-once", "--partition",
                                           "--time"};
    bool known = false;
    for (const char* o : kOptions) known = known || arg == o;
    if (!known) return UsageError("submit", "unknown option '" + arg + "'");
    if (i + 1 >= args.size()) return UsageError("submit", "option '" + arg + "' needs a value");
    const std::string& value = args[++i];
    if (arg == "--profile" || arg == "--profile-name") {
      if (profileGiven) return UsageError("submit", "give one profile only");
      profileGiven = true;
      if (arg == "--profile") {
        if (!ParseCount(value, facts.Profile) || !IsProfileNumber(facts.Profile))
          return UsageError("submit", "unknown profile number '" + value + "' (see tavo-cli profiles)");
      } else {
        const std::optional<int> number = FindProfileByName(value);
        if (!number) return UsageError("submit", "unknown profile name '" + value + "' (see tavo-cli profiles)");
        facts.Profile = *number;
      }
    } else if (arg == "--out") {
      // The value is not checked here; an empty one is refused after the loop.
      facts.OutDir = value;
    } else if (arg == "--at-once") {
      if (!ParseCount(value, facts.AtOnce) || facts.AtOnce < 1)
        return UsageError("submit", "option '--at-once' needs a number of 1 or more");
    } else if (arg == "--partition") {
      facts.Partition = value;
    } else {
      facts.TimeLimit = value;
    }
  }
  // Checked after the loop, so options and files may come in any order.
  if (!profileGiven) return UsageError("submit", "a profile is needed: --profile NUMBER or --profile-name NAME");
  if (facts.OutDir.empty()) return UsageError("submit", "an output folder is needed: --out DIR");
  if (rows.empty()) return UsageError("submit", "no file to convert");

  const TGlobalObject global;
  if (!FormatFileFound(global.FormatFileName())) return 1;
  // The running binary's own path is recorded, so the tasks start this same program; the help asks
  // for it to be visible at that path on every node.
  facts.Program = ThisProgram();
  const TFarmSubmitted submitted = SubmitFarmJob(rows, facts, global.SettingsFileName(), global.FormatFileName());
  if (!submitted.Job) {
    std::fprintf(stderr, "tavo-cli farm submit: %s\n", submitted.Error.c_str());
    return 1;
  }
  const int count = submitted.Job->Facts().Count;
  std::printf("Submitted Slurm job %s: %d file%s\nJob folder: %s\n", submitted.SlurmJob.c_str(), count,
              count == 1 ? "" : "s", submitted.Job->Dir().c_str());
  return 0;
}

int Status(const std::vector<std::string>& args) {
  const std::optional<TFarmJob> job = OpenJob("status", args);
  if (!job) return 2;
  // The states come from the job's status files together with what Slurm reports; SlurmError below
  // says when Slurm could not be asked.
  const TFarmView view = ViewFarmJob(*job);
  std::string jobs;
  // Every Slurm job id recorded in the job's facts, joined with commas.
  for (const std::string& id : job->Facts().SlurmJobs) jobs += (jobs.empty() ? "" : ", ") + id;
  std::printf("Job folder: %s\nSlurm jobs: %s\n", job->Dir().c_str(), jobs.c_str());
  std::printf("%zu files: %d done, %d running, %d pending, %d failed\n", view.Tasks.size(), view.Done,
              view.Running, view.Pending, view.Failed);
  // The estimate is shown only when there is one and some task is still pending or running.
  if (view.SecondsLeft && view.Pending + view.Running > 0) std::printf("Time left: about %s\n", ClockText(*view.SecondsLeft).c_str());
  if (!view.SlurmError.empty())
    std::printf("Slurm could not be asked (%s): the states are the status files' alone\n", view.SlurmError.c_str());
  bool header = false;
  for (size_t i = 0; i < view.Tasks.size(); ++i) {
    if (view.Tasks[i].State != TFarmState::fsFailed) continue;
    if (!header) std::printf("Failed:\n");
    header = true;
    // The source is looked up only for failed tasks; "?" stands in when that row cannot be read.
    const std::optional<TlvFilesRecord> row = job->Row(int(i));  // the failed ones' only
    std::printf("  %zu %s: %s\n", i, row ? row->SourceFile.c_str() : "?", view.Tasks[i].Reason.c_str());
  }
  // Exit code 0 only once the job is complete, and 1 otherwise, so a script can poll status until
  // it succeeds.
  return view.Complete() ? 0 : 1;
}

int Resume(const std::vector<std::string>& args) {
  std::optional<TFarmJob> job = OpenJob("resume", args);
  if (!job) return 2;
  const TFarmResumed resumed = ResumeFarmJob(*job);
  if (!resumed.Error.empty()) {
    std::fprintf(stderr, "tavo-cli farm resume: %s\n", resumed.Error.c_str());
    return 1;
  }
  // No tasks and no error means nothing needed submitting, which still exits 0.
  if (resumed.Tasks.empty()) {
    std::printf("Nothing to resume: every file is done or still queued\n");
    return 0;
  }
  std::printf("Submitted Slurm job %s: %zu file%s (tasks %s)\n", resumed.SlurmJob.c_str(), resumed.Tasks.size(),
              resumed.Tasks.size() == 1 ? "" : "s", ArraySpec(resumed.Tasks, 0).c_str());
  return 0;
}

int Cancel(const std::vector<std::string>& args) {
  const std::optional<TFarmJob> job = OpenJob("cancel", args);
  if (!job) return 2;
  std::string error;
  // scancel must be found on PATH before anything is cancelled.
  if (FindOnPath("scancel").empty()) {
    std::fprintf(stderr, "tavo-cli farm cancel: %s\n", NoSbatchMessage().c_str());
    return 1;
  }
  if (!CancelTasks(*job, error)) {
    std::fprintf(stderr, "tavo-cli farm cancel: %s\n", error.c_str());
    return 1;
  }
  std::printf("Cancelled the job's tasks; farm resume %s submits what is not done\n", job->Dir().c_str());
  return 0;
}

}  // namespace

// The first argument chooses the subcommand, and the rest is handed to it; run-task is the entry
// point each Slurm array task runs.
int FarmCommand(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "submit") return Submit(rest);
  if (command == "status") return Status(rest);
  if (command == "resume") return Resume(rest);
  if (command == "cancel") return Cancel(rest);
  if (command == "run-task") return FarmRunTask(rest);
  if (command == "--help" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::fprintf(stderr, "tavo-cli farm: unknown command '%s'\n%s", command.c_str(), kUsage);
  return 2;
}

}  // namespace tavo::cli

/*
 * Runs the Slurm command-line tools for a farm job and parses what they print. RunProgram spawns a
 * program with stdin from /dev/null and collects its stdout and stderr. SubmitTasks builds an
 * sbatch array submission from task indices, ControllerTasks asks squeue and AccountedTasks asks
 * sacct for the state of each index, and CancelTasks calls scancel by job name. Both parsers
 * reduce their lines to a map from array index to state, keeping for each index the line from the
 * highest job id. A failing tool's error is its trimmed stderr, else its stdout, else a fixed
 * message.
 */
#include "profiles/slurm.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern char** environ;

namespace tavo {
namespace {

// A pipe's two ends, closed with it.
struct TPipe {
  // -1 marks an end that is closed or was never opened, so CloseEnd and the destructor close each
  // descriptor at most once.
  int Fd[2] = {-1, -1};
  ~TPipe() {
    for (int fd : Fd)
      if (fd >= 0) ::close(fd);
  }
  void CloseEnd(int end) {
    if (Fd[end] >= 0) ::close(Fd[end]);
    Fd[end] = -1;
  }
};

// The wrapper destroys the file actions on every return path out of RunProgram.
struct TSpawnActions {
  posix_spawn_file_actions_t Actions;
  TSpawnActions() { posix_spawn_file_actions_init(&Actions); }
  ~TSpawnActions() { posix_spawn_file_actions_destroy(&Actions); }
};

// True only when the whole text is a number: empty text, trailing characters as in "12a", or a
// value out of range all fail.
template <typename N>
bool Number(const std::string& text, N& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// getline gives no empty field after a final '|', so "a|b|" yields two fields. "a||b" yields
// three, with an empty middle one.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '|')) fields.push_back(field);
  return fields;
}

// Job ids compare as numbers: the latest submission has the highest.
long long JobNumber(const std::string& id) {
  // A non-numeric id such as "123;c1" gives -1, so it ranks below every real job number.
  long long n = -1;
  return Number(id, n) ? n : -1;
}

// Strips only trailing newlines and spaces; leading blanks and tabs stay.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

TCommandResult RunProgram(const std::vector<std::string>& argv) {
  TCommandResult result;
  // An empty argv returns the default result without running anything.
  if (argv.empty()) return result;
  TPipe out, err;
  // O_CLOEXEC keeps the child from inheriting these ends except as the copies placed on stdout and
  // stderr, so the read ends reach end of file once the child exits.
  if (::pipe2(out.Fd, O_CLOEXEC) != 0 || ::pipe2(err.Fd, O_CLOEXEC) != 0) {
    result.Err = std::string("cannot run ") + argv[0] + ": " + std::strerror(errno);
    return result;
  }
  TSpawnActions actions;
  posix_spawn_file_actions_adddup2(&actions.Actions, out.Fd[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions.Actions, err.Fd[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions.Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0].c_str(), &actions.Actions, nullptr, args.data(), environ);
  // The parent's write ends must close here whether or not the spawn worked; while they stay open,
  // the reads below never see end of file.
  out.CloseEnd(1);
  err.CloseEnd(1);
  if (spawned != 0) {
    // posix_spawnp returns the error number instead of setting errno, so it goes straight to
    // strerror.
    result.Err = "cannot run " + argv[0] + ": " + std::strerror(spawned);
    return result;
  }
  // Reading both pipes in one poll loop means a child blocked writing one pipe cannot deadlock
  // while the parent waits on the other.
  std::array<pollfd, 2> fds{pollfd{out.Fd[0], POLLIN, 0}, pollfd{err.Fd[0], POLLIN, 0}};
  std::string* texts[2] = {&result.Out, &result.Err};
  int open = 2;
  char buffer[4096];
  while (open > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      // POLLHUP and POLLERR are included so that a closed pipe is still read once, which returns 0
      // and retires it.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, size_t(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal reports -1, so callers that test for 0 treat it as a failure.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// An empty PATH entry stands for the current directory. The result is the first regular file the
// process may execute, or "" when there is none. With PATH unset, /usr/bin and /bin are searched.
std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

// Example: tasks {5,1,2,3,3} with atOnce 2 sort and dedupe to 1,2,3,5 and give "1-3,5%2". An
// atOnce of 0 or less adds no limit.
std::string ArraySpec(std::vector<int> tasks, int atOnce) {
  std::sort(tasks.begin(), tasks.end());
  tasks.erase(std::unique(tasks.begin(), tasks.end()), tasks.end());
  std::string text;
  for (size_t i = 0; i < tasks.size();) {
    size_t j = i;
    while (j + 1 < tasks.size() && tasks[j + 1] == tasks[j] + 1) ++j;
    if (!text.empty()) text += ',';
    text += std::to_string(tasks[i]);
    if (j > i) text += "-" + std::to_string(tasks[j]);
    i = j + 1;
  }
  if (atOnce > 0) text += "%" + std::to_string(atOnce);
  return text;
}

// Any state not in this list, an empty one included, counts as no longer active.
bool TSlurmTask::Active() const {
  static const char* const kActive[] = {"PENDING", "RUNNING", "CONFIGURING", "COMPLETING", "REQUEUED",
                                        "RESIZING", "SUSPENDED", "STOPPED", "SIGNALING", "STAGE_OUT",
                                        "REQUEUE_HOLD", "REQUEUE_FED", "RESV_DEL_HOLD"};
  for (const char* s : kActive)
    if (State == s) return true;
  return false;
}

// Returns the new job id, or nullopt with error set. An empty partition or time limit leaves
// Slurm's own default.
std::optional<std::string> SubmitTasks(const TFarmJob& job, const std::vector<int>& tasks, std::string& error) {
  const TFarmJobFacts& f = job.Facts();
  std::vector<std::string> argv = {"sbatch",
                                   "--parsable",
                                   "--array=" + ArraySpec(tasks, f.AtOnce),
                                   "--job-name=" + f.Name,
                                   "--output=" + job.LogPattern(),
                                   "--chdir=" + job.Dir(),
                                   // One task is one file: a node that fails takes only it.
                                   "--ntasks=1",
                                   "--no-requeue"};
  if (!f.Partition.empty()) argv.push_back("--partition=" + f.Partition);
  if (!f.TimeLimit.empty()) argv.push_back("--time=" + f.TimeLimit);
  argv.push_back(job.ScriptFileName());
  const TCommandResult r = RunProgram(argv);
  if (r.ExitCode != 0) {
    error = Trimmed(r.Err.empty() ? r.Out : r.Err);
    if (error.empty()) error = "sbatch failed";
    return std::nullopt;
  }
  // "<id>" or "<id>;<cluster>"
  std::string id = Trimmed(r.Out);
  // The cluster part after ';' is cut first, then only the last line is kept. Example:
  // "1234;c1\n", once trimmed, gives "1234".
  if (const size_t semicolon = id.find(';'); semicolon != std::string::npos) id.resize(semicolon);
  if (const size_t newline = id.rfind('\n'); newline != std::string::npos) id = id.substr(newline + 1);
  if (JobNumber(id) < 0) {
    error = "sbatch gave no job id: " + Trimmed(r.Out + r.Err);
    return std::nullopt;
  }
  return id;
}

// Each line is "jobid|index|state|reason". Lines with fewer than three fields, or with a
// non-numeric or negative index, are skipped. A line replaces an index's earlier entry unless that
// entry came from a higher job id. Example: "7|3|FAILED" and "9|3|RUNNING" keep RUNNING in either
// order.
std::map<int, TSlurmTask> ParseQueueLines(const std::string& text) {
  std::map<int, TSlurmTask> tasks;
  std::map<int, long long> from;  // the job each index was taken from
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::vector<std::string> f = Fields(line);
    if (f.size() < 3) continue;
    int index = -1;
    if (!Number(f[1], index) || index < 0) continue;
    const long long job = JobNumber(f[0]);
    if (auto it = from.find(index); it != from.end() && it->second > job) continue;
    from[index] = job;
    tasks[index] = {f[2], f.size() > 3 ? f[3] : std::string()};
  }
  return tasks;
}

// Rewrites sacct's "JobID|State" lines, whose JobID is "<job>_<index>", into the "job|index|state"
// form that the queue parser reads, so the same newest-job rule applies. IDs with no '_' are
// skipped. Ranges such as "12_[1-3]" fail the index check there.
std::map<int, TSlurmTask> ParseAccountingLines(const std::string& text) {
  std::string queue;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::vector<std::string> f = Fields(line);
    if (f.size() < 2) continue;
    const size_t underscore = f[0].find('_');
    if (underscore == std::string::npos) continue;
    // "CANCELLED by 0" is CANCELLED.
    const std::string state = f[1].substr(0, f[1].find(' '));
    queue += f[0].substr(0, underscore) + "|" + f[0].substr(underscore + 1) + "|" + state + "\n";
  }
  return ParseQueueLines(queue);
}

// --states=all also lists finished tasks that the controller still reports. %F and %K print the
// array job id and the task index, in the field order that the parser expects.
std::optional<std::map<int, TSlurmTask>> ControllerTasks(const TFarmJob& job, std::string& error) {
  const TCommandResult r =
      RunProgram({"squeue", "--noheader", "--array", "--states=all", "--name=" + job.Facts().Name,
                  "--format=%F|%K|%T|%r"});
  if (r.ExitCode != 0) {
    error = Trimmed(r.Err.empty() ? r.Out : r.Err);
    if (error.empty()) error = "squeue failed";
    return std::nullopt;
  }
  return ParseQueueLines(r.Out);
}

// Asks sacct about every Slurm job id recorded for this farm job. When none are recorded, or sacct
// fails, the result is an empty map rather than an error.
std::map<int, TSlurmTask> AccountedTasks(const TFarmJob& job) {
  if (job.Facts().SlurmJobs.empty()) return {};
  std::string ids;
  for (const std::string& id : job.Facts().SlurmJobs) ids += (ids.empty() ? "" : ",") + id;
  const TCommandResult r =
      RunProgram({"sacct", "--noheader", "--parsable2", "--allocations", "--jobs=" + ids, "--format=JobID,State"});
  if (r.ExitCode != 0) return {};
  return ParseAccountingLines(r.Out);
}

bool CancelTasks(const TFarmJob& job, std::string& error) {
  // Cancels by name, so every job carrying the farm job's name is targeted, not only the recorded
  // ids.
  const TCommandResult r = RunProgram({"scancel", "--name=" + job.Facts().Name});
  if (r.ExitCode == 0) return true;
  error = Trimmed(r.Err.empty() ? r.Out : r.Err);
  if (error.empty()) error = "scancel failed";
  return false;
}

}  // namespace tavo

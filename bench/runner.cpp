// Runs two shell commands alternately, several rounds, and compares them:
// median wall time and peak resident memory of each, and the ratios A/B.
//   bench-runner ROUNDS "LABEL_A" "COMMAND_A" "LABEL_B" "COMMAND_B"
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One run's result: wall seconds from just before the fork until the child is reaped, the child's
// peak resident memory as rusage reports it (kilobytes on Linux), and its exit status, or -1 when
// it did not exit normally, such as when a signal killed it.
struct TRun {
  double Seconds;
  long PeakKiB;
  int Status;
};

TRun RunOnce(const std::string& command) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    // The braces group the whole command, so the output of every part of a list or pipeline goes
    // to /dev/null and stays out of the report; if exec fails, the child exits with 127, which the
    // caller treats as a failed run.
    execl("/bin/sh", "sh", "-c", ("{ " + command + "; } >/dev/null 2>&1").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  // wait4 gives the usage of this one child, where getrusage(RUSAGE_CHILDREN) would mix in every
  // earlier run.
  wait4(pid, &status, 0, &usage);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {seconds, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

template <typename T>
T Median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  // The upper median: for an even count it takes the larger middle value, so sorted times {1, 2,
  // 3, 4} give 3; v is a copy, so the caller's order is untouched.
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s ROUNDS LABEL_A COMMAND_A LABEL_B COMMAND_B\n", argv[0]);
    return 2;
  }
  // A ROUNDS of 0, or text atoi reads as 0, still gives one round, so Median and max_element below
  // never see an empty vector.
  const int rounds = std::max(1, std::atoi(argv[1]));
  const std::string labels[2] = {argv[2], argv[4]};
  const std::string commands[2] = {argv[3], argv[5]};
  std::vector<double> seconds[2];
  std::vector<long> peaks[2];
  // The results of these warm-up runs, status included, are thrown away.
  RunOnce(commands[0]);  // warm the file cache for both
  RunOnce(commands[1]);
  for (int r = 0; r < rounds; ++r) {
    // A and B take turns within each round, so a change in machine load during the run falls on
    // both sides rather than on one.
    for (int side = 0; side < 2; ++side) {
      TRun run = RunOnce(commands[side]);
      if (run.Status != 0) {
        std::fprintf(stderr, "%s failed with status %d\n", labels[side].c_str(), run.Status);
        return 1;
      }
      seconds[side].push_back(run.Seconds);
      peaks[side].push_back(run.PeakKiB);
    }
  }
  double wall[2];
  long peak[2];
  for (int side = 0; side < 2; ++side) {
    wall[side] = Median(seconds[side]);
    // Memory is the highest peak over all rounds, not a median.
    peak[side] = *std::max_element(peaks[side].begin(), peaks[side].end());
    std::printf("%-12s median wall %8.4f s   peak memory %8ld KiB\n", labels[side].c_str(), wall[side], peak[side]);
  }
  std::printf("ratio %s/%s: wall %.3f, peak memory %.3f\n", labels[0].c_str(), labels[1].c_str(), wall[0] / wall[1],
              double(peak[0]) / double(peak[1]));
  return 0;
}

#pragma once
// The time a file and a whole run still take, from the progress so far (paused
// time left out). A file's time comes from its own rate (media time converted
// per second of work since its first report), so that files converted at once
// each get their own. The run's time is the work left over the rate of the
// files running now taken together, and never less than the time of any file
// still running. Times given in and out are seconds on any steady clock.
#include <cstdint>
#include <optional>
#include <vector>

namespace tavo {

class TTimeLeft {
 public:
  // A new run of tasks; totals are each task's media length in
  // microseconds, -1 when unknown.
  void Start(const std::vector<int64_t>& totals, double now);
  // A task's progress report: media time reached and its total (-1 unknown).
  void Progress(int task, int64_t current, int64_t total, double now);
  // A task's end; one that did not finish counts only what it converted.
  void Ended(int task, bool finished, double now);
  void Pause(double now);
  void Resume(double now);

  // Seconds left; none until there is a rate to go by, or without a total.
  std::optional<double> FileLeft(int task, double now) const;
  std::optional<double> RunLeft(double now) const;

 private:
  struct TTask {
    int64_t Total = -1;
    int64_t Current = 0;
    bool Seen = false;  // a report has come
    bool Ended = false;
    int64_t FirstCurrent = 0;  // at the first report
    double FirstWork = 0;      // work time at the first report
  };
  double WorkTime(double now) const;  // seconds since the start, pauses left out
  // Media microseconds per second of work, none until it says something.
  std::optional<double> OwnRate(const TTask& t, double now) const;
  bool Valid(int task) const { return task >= 0 && size_t(task) < tasks_.size(); }

  std::vector<TTask> tasks_;
  double start_ = 0;
  double pausedFor_ = 0;
  std::optional<double> pausedAt_;
};

}  // namespace tavo

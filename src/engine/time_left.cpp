#include "engine/time_left.h"

#include <algorithm>

namespace tavo {
namespace {

// Below this much work the rate says little: no estimate yet.
constexpr double kMinWorkSeconds = 0.5;

}  // namespace

void TTimeLeft::Start(const std::vector<int64_t>& totals, double now) {
  tasks_.assign(totals.size(), TTask{});
  for (size_t i = 0; i < totals.size(); ++i) tasks_[i].Total = totals[i] > 0 ? totals[i] : -1;
  start_ = now;
  pausedFor_ = 0;
  pausedAt_.reset();
}

double TTimeLeft::WorkTime(double now) const {
  const double until = pausedAt_ ? std::min(*pausedAt_, now) : now;
  return std::max(0.0, until - start_ - pausedFor_);
}

void TTimeLeft::Progress(int task, int64_t current, int64_t total, double now) {
  if (!Valid(task)) return;
  TTask& t = tasks_[size_t(task)];
  if (t.Ended) return;
  if (total > 0) t.Total = total;
  t.Current = std::max<int64_t>(current, 0);
  if (!t.Seen) {
    t.Seen = true;
    t.FirstCurrent = t.Current;
    t.FirstWork = WorkTime(now);
  }
}

void TTimeLeft::Ended(int task, bool finished, double) {
  if (!Valid(task)) return;
  TTask& t = tasks_[size_t(task)];
  t.Ended = true;
  // What did not get converted is no work left either.
  if (finished && t.Total > 0)
    t.Current = t.Total;
  else
    t.Total = t.Current;
}

void TTimeLeft::Pause(double now) {
  if (!pausedAt_) pausedAt_ = now;
}

void TTimeLeft::Resume(double now) {
  if (!pausedAt_) return;
  pausedFor_ += std::max(0.0, now - *pausedAt_);
  pausedAt_.reset();
}

std::optional<double> TTimeLeft::FileLeft(int task, double now) const {
  if (!Valid(task)) return std::nullopt;
  const TTask& t = tasks_[size_t(task)];
  if (t.Ended) return 0.0;
  if (!t.Seen || t.Total <= 0) return std::nullopt;
  const double work = WorkTime(now) - t.FirstWork;
  const double done = double(t.Current - t.FirstCurrent);
  if (work < kMinWorkSeconds || done <= 0) return std::nullopt;
  return std::max(0.0, double(t.Total - t.Current) * work / done);
}

std::optional<double> TTimeLeft::RunLeft(double now) const {
  double total = 0, done = 0;
  for (const TTask& t : tasks_) {
    if (t.Total <= 0 && !t.Ended) return std::nullopt;  // a length nobody knows
    total += double(std::max<int64_t>(t.Total, 0));
    done += double(std::min(t.Current, std::max<int64_t>(t.Total, 0)));
  }
  const double work = WorkTime(now);
  if (work < kMinWorkSeconds || done <= 0) return std::nullopt;
  return std::max(0.0, (total - done) * work / done);
}

}  // namespace tavo

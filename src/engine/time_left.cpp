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

std::optional<double> TTimeLeft::OwnRate(const TTask& t, double now) const {
  if (!t.Seen || t.Ended) return std::nullopt;
  const double work = WorkTime(now) - t.FirstWork;
  const double done = double(t.Current - t.FirstCurrent);
  if (work < kMinWorkSeconds || done <= 0) return std::nullopt;
  return done / work;
}

std::optional<double> TTimeLeft::FileLeft(int task, double now) const {
  if (!Valid(task)) return std::nullopt;
  const TTask& t = tasks_[size_t(task)];
  if (t.Ended) return 0.0;
  if (t.Total <= 0) return std::nullopt;
  const std::optional<double> rate = OwnRate(t, now);
  if (!rate) return std::nullopt;
  return std::max(0.0, double(t.Total - t.Current) / *rate);
}

std::optional<double> TTimeLeft::RunLeft(double now) const {
  double left = 0, done = 0;
  double rates = 0;     // of the running files that have one
  int rated = 0, unrated = 0;
  double longest = 0;   // the longest time of a running file
  for (size_t i = 0; i < tasks_.size(); ++i) {
    const TTask& t = tasks_[i];
    if (t.Total <= 0 && !t.Ended) return std::nullopt;  // a length nobody knows
    const double total = double(std::max<int64_t>(t.Total, 0));
    const double current = std::min(double(t.Current), total);
    left += total - current;
    done += current;
    if (!t.Seen || t.Ended) continue;
    if (const std::optional<double> rate = OwnRate(t, now)) {
      rates += *rate;
      ++rated;
      longest = std::max(longest, *FileLeft(int(i), now));
    } else {
      ++unrated;
    }
  }
  if (left <= 0) return 0.0;
  const double work = WorkTime(now);
  if (work < kMinWorkSeconds || done <= 0) return std::nullopt;
  // Running files without a rate of their own yet go as fast as the others
  // do on average; with none rated, the run's average so far stands for all.
  const double combined = rated > 0 ? rates + unrated * (rates / rated) : done / work;
  if (combined <= 0) return std::nullopt;
  return std::max(left / combined, longest);
}

}  // namespace tavo

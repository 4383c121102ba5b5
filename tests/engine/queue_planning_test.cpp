// How many files a run converts at once, and the time it still takes.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/files_at_once.h"
#include "engine/time_left.h"
#include "media/text_utils.h"

using tavo::AutomaticFilesAtOnce;
using tavo::TJobSize;
using tavo::TTimeLeft;

namespace {

TJobSize Picture(long long width, long long height) { return {width * height, width * height}; }

}  // namespace

TEST(FilesAtOnce, AutomaticFillsTheCoresByTheJobsSizes) {
  const TJobSize sound{};  // nothing decoded or encoded as a picture
  const struct {
    const char* what;
    std::vector<TJobSize> jobs;
    int cores;
    int expected;
  } cases[] = {
      {"small pictures share two cores", {Picture(320, 240), Picture(320, 240)}, 2, 2},
      {"SD clips share eight cores", std::vector<TJobSize>(8, Picture(720, 576)), 8, 8},
      {"a 1080p job fills two cores alone", {Picture(1920, 1080), Picture(1920, 1080)}, 2, 1},
      {"1080p on eight cores: one per five or so", {Picture(1920, 1080), Picture(1920, 1080)}, 8, 1},
      {"720p on eight cores: four at once", std::vector<TJobSize>(4, Picture(1280, 720)), 8, 4},
      {"sound only runs one per core", {sound, sound, sound}, 4, 4},
      {"one core: one at a time", {Picture(320, 240)}, 1, 1},
      {"no job", {}, 4, 1},
      // Measured: two such files at once finish 13% sooner than one at a time.
      {"a 1080p source scaled down to 320x240 shares two cores", {{1920 * 1080, 320 * 240}}, 2, 2},
      {"a 2160p source scaled down to 320x240 fills two cores", {{3840 * 2160, 320 * 240}}, 2, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(AutomaticFilesAtOnce(c.jobs, c.cores), c.expected) << c.what;
}

TEST(FilesAtOnce, AvailableCoresIsAtLeastOne) { EXPECT_GE(tavo::AvailableCores(), 1); }

TEST(TimeLeft, EstimatesFromTheRateSoFarWithoutPausedTime) {
  TTimeLeft t;
  const int64_t s = 1000000;
  t.Start({10 * s, 10 * s}, 100.0);
  EXPECT_FALSE(t.FileLeft(0, 100.0));  // no rate yet
  EXPECT_FALSE(t.RunLeft(100.0));
  t.Progress(0, 0, 10 * s, 100.0);
  t.Progress(0, 2 * s, 10 * s, 101.0);  // two media seconds per second of work
  ASSERT_TRUE(t.FileLeft(0, 101.0));
  EXPECT_DOUBLE_EQ(*t.FileLeft(0, 101.0), 4.0);
  ASSERT_TRUE(t.RunLeft(101.0));
  EXPECT_DOUBLE_EQ(*t.RunLeft(101.0), 9.0);  // 18 media seconds left at 2 per second
  // Ten paused seconds change nothing.
  t.Pause(101.0);
  t.Resume(111.0);
  t.Progress(0, 4 * s, 10 * s, 112.0);
  EXPECT_DOUBLE_EQ(*t.FileLeft(0, 112.0), 3.0);
  EXPECT_DOUBLE_EQ(*t.RunLeft(112.0), 8.0);
  // A task that fails counts only what it converted; a finished one all of it.
  t.Ended(0, false, 112.0);
  EXPECT_EQ(t.FileLeft(0, 112.0), std::optional<double>(0.0));
  t.Progress(1, 4 * s, 10 * s, 114.0);
  t.Ended(1, true, 115.0);
  EXPECT_DOUBLE_EQ(*t.RunLeft(115.0), 0.0);
}

TEST(TimeLeft, UnknownLengthsGiveNoEstimate) {
  TTimeLeft t;
  t.Start({-1, 5000000}, 0.0);
  t.Progress(0, 3000000, -1, 2.0);
  t.Progress(1, 1000000, 5000000, 2.0);
  EXPECT_FALSE(t.FileLeft(0, 3.0));
  EXPECT_FALSE(t.RunLeft(3.0));
  // The length comes with a later report.
  t.Progress(0, 4000000, 8000000, 4.0);
  EXPECT_TRUE(t.FileLeft(0, 4.0));
  EXPECT_TRUE(t.RunLeft(4.0));
  // Reports for tasks that are not in the run are ignored.
  t.Progress(7, 1, 2, 4.0);
  t.Progress(-1, 1, 2, 4.0);
  EXPECT_FALSE(t.FileLeft(7, 4.0));
}

TEST(TimeLeft, ShownAsHoursMinutesAndSeconds) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{0, "0:00:00"}, {59.4, "0:00:59"}, {59.5, "0:01:00"}, {3725, "1:02:05"}, {-3, "0:00:00"},
               {100 * 3600, "100:00:00"}};
  for (const auto& c : cases) EXPECT_EQ(tavo::ClockText(c.seconds), c.text) << c.seconds;
}

// Runs simulated in steps of a tenth of a second: files of given lengths
// converted at their own speeds, so many at once, some stopping part way.
// Whatever the mix, the time shown for a running file never exceeds the
// run's, and each running file's own time is what its own speed gives.
TEST(TimeLeft, AFileNeverTakesLongerThanTheRun) {
  struct TFile {
    double Length;  // media seconds
    double Speed;   // media seconds per second of work
    double StopAt;  // media seconds reached when it is stopped, 0: runs to its end
  };
  const struct {
    const char* what;
    int atOnce;
    std::vector<TFile> files;
  } cases[] = {
      {"two at once, a short fast one and a long slow one", 2, {{40, 2, 0}, {6, 4, 0}}},
      {"two at once, the short one ends early, more waiting", 2, {{30, 3, 0}, {8, 2, 0}, {12, 5, 0}, {4, 1, 0}}},
      {"two at once, one stopped part way", 2, {{20, 1.5, 0}, {20, 6, 9}, {5, 2, 0}}},
      {"three at once, very different speeds", 3, {{60, 10, 0}, {10, 0.5, 0}, {30, 3, 0}, {2, 1, 0}}},
      {"one at a time", 1, {{10, 2, 0}, {20, 4, 0}, {3, 1, 0}}},
  };
  const int64_t s = 1000000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int64_t> totals;
    for (const TFile& f : c.files) totals.push_back(int64_t(f.Length * s));
    TTimeLeft t;
    t.Start(totals, 0.0);
    std::vector<double> reached(c.files.size(), 0.0);
    std::vector<int> running;
    size_t next = 0;
    auto startMore = [&](double now) {
      while (int(running.size()) < c.atOnce && next < c.files.size()) {
        t.Progress(int(next), 0, totals[next], now);
        running.push_back(int(next++));
      }
    };
    startMore(0.0);
    int compared = 0;
    for (double now = 0.1; !running.empty() && now < 1000; now += 0.1) {
      for (auto it = running.begin(); it != running.end();) {
        const TFile& f = c.files[size_t(*it)];
        const double end = f.StopAt > 0 ? f.StopAt : f.Length;
        reached[size_t(*it)] = std::min(end, reached[size_t(*it)] + f.Speed * 0.1);
        if (reached[size_t(*it)] >= end) {
          t.Ended(*it, f.StopAt == 0, now);
          it = running.erase(it);
        } else {
          t.Progress(*it, int64_t(reached[size_t(*it)] * s), totals[size_t(*it)], now);
          ++it;
        }
      }
      startMore(now);
      const std::optional<double> run = t.RunLeft(now);
      for (int task : running) {
        const std::optional<double> file = t.FileLeft(task, now);
        if (!file) continue;
        ASSERT_TRUE(run) << "a file's time but none for the run at " << now;
        EXPECT_LE(*file, *run + 1e-9) << "task " << task << " at " << now;
        // Its own speed, not the others'.
        const TFile& f = c.files[size_t(task)];
        EXPECT_NEAR(*file, (f.Length - reached[size_t(task)]) / f.Speed, 0.15) << "task " << task << " at " << now;
        ++compared;
      }
    }
    EXPECT_GT(compared, 10);
    EXPECT_TRUE(running.empty());
    EXPECT_EQ(t.RunLeft(1000.0), std::optional<double>(0.0));
  }
}

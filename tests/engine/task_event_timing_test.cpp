// A conversion and the window that follows it: a slow window never holds the
// conversion up, yet hears of it in order; Pause holds a long conversion and
// Resume and Stop act at once; tasks side by side decorate at the same time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/task_component.h"
#include "media/main_thread.h"
#include "support/fixtures.h"
#include "support/libraries.h"
#include "support/temp_dir.h"

using namespace tavo;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

TOutputOptions SmallOutput(bool hooked = false) {
  TOutputOptions o;
  o.VideoCodec = "mpeg4";
  o.FrameSize = "160x120";
  o.DisableAudio = true;
  o.CustomHook = hooked;
  return o;
}

// The component as the window sees it, plus how long its workers spent
// handing over progress and preview pictures: the time a conversion waits
// for the window.
class TTimedComponent : public TDOdiduZER {
 public:
  double HandOverSeconds() const { return handOver_.load() / 1e6; }
  // When the last task's worker ended its run (not when the window heard).
  Clock::time_point LastEnd() const {
    std::lock_guard lock(mutex_);
    return lastEnd_;
  }

 protected:
  void DoProgress(TCustomFFmpeg& task, int fileIndex, int frameNumber, int fps, float quality, float bitRate,
                  int64_t totalSize, int64_t currentDuration, int64_t totalDuration) override {
    const auto start = Clock::now();
    TDOdiduZER::DoProgress(task, fileIndex, frameNumber, fps, quality, bitRate, totalSize, currentDuration,
                           totalDuration);
    Add(Clock::now() - start);
  }
  void DoPreviewBitmap(TCustomFFmpeg& task, FrameBitmap& bitmap, int64_t pts, int frameNumber) override {
    const auto start = Clock::now();
    TDOdiduZER::DoPreviewBitmap(task, bitmap, pts, frameNumber);
    Add(Clock::now() - start);
  }
  void DoTerminate(TCustomFFmpeg& task) override {
    {
      std::lock_guard lock(mutex_);
      lastEnd_ = std::max(lastEnd_, Clock::now());
    }
    TDOdiduZER::DoTerminate(task);
  }

 private:
  void Add(Clock::duration d) {
    handOver_ += std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  }
  std::atomic<int64_t> handOver_{0};
  mutable std::mutex mutex_;
  Clock::time_point lastEnd_{};
};

// One event as the window heard it.
struct THeard {
  enum { Progress, Preview, End } Kind;
  int Task;
  int64_t Time;  // progress: output time; preview: frame number
  int FileIndex;
};

class TaskEventTiming : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_LIBRARIES(); }

  template <typename F>
  bool PumpUntil(F done, double seconds = 120) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && Clock::now() < until) {
      ProcessPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }

  // Converts the sources two at a time, with progress every 100 ms and
  // preview pictures, each event taking the handler `handlerSleep`. Returns
  // how long the conversion ran (to the end of its last task, not of the
  // window's handling); heard gets the events in the order they came.
  double Convert(TTimedComponent& c, const std::vector<std::string>& sources, std::chrono::milliseconds handlerSleep,
                 std::vector<THeard>& heard) {
    c.SetVerbosity(-1);
    c.SetProgressInterval(100);
    c.SetPreviewBitmap(true);
    for (size_t i = 0; i < sources.size(); ++i) {
      const int task = c.AddTask(sources[i]);
      EXPECT_EQ(task, int(i)) << c.LastErrMsg();
      EXPECT_TRUE(c.SetOutputFile(task, tmp_ / ("out" + std::to_string(runs_) + "_" + std::to_string(i) + ".avi"),
                                  SmallOutput()))
          << c.LastErrMsg();
    }
    ++runs_;
    std::atomic<bool> runEnded{false};
    c.OnProgress = [&](TCustomDOdiduZER&, PProgressInfo p) {
      heard.push_back({THeard::Progress, p->TaskIndex, p->CurrentDuration, p->FileIndex});
      std::this_thread::sleep_for(handlerSleep);
    };
    c.OnPreviewBitmap = [&](TCustomDOdiduZER&, TPreviewInfo p) {
      heard.push_back({THeard::Preview, p.TaskIndex, p.FrameNumber, 0});
      std::this_thread::sleep_for(handlerSleep);
    };
    c.OnTerminate = [&](TCustomDOdiduZER&, TTerminateInfo t) {
      EXPECT_TRUE(t.TaskIndex < 0 || (t.Finished && !t.Exception)) << t.ExceptionMsg;
      heard.push_back({THeard::End, t.TaskIndex, 0, 0});
      if (t.TaskIndex < 0) runEnded = true;
    };
    const auto start = Clock::now();
    c.StartTask(2);
    auto converted = [&] {
      for (int i = 0; i < c.TaskCount(); ++i)
        if (!c.Tasks().Item(i).Terminated()) return false;
      return true;
    };
    EXPECT_TRUE(PumpUntil(converted));
    EXPECT_TRUE(PumpUntil([&] { return runEnded.load(); }));
    return Seconds(c.LastEnd() - start);
  }

  TTempDir tmp_;
  int runs_ = 0;
};

// A window whose every handler takes half a second: the conversion runs as
// fast as without it (its workers hand each event over at once), and the
// window still hears each task's events in order, its last report and then
// its end last.
TEST_F(TaskEventTiming, SlowWindowNeverHoldsTheConversion) {
  const std::vector<std::string> sources = {Fixture("queue_long.avi"), Fixture("queue_long.avi")};
  std::vector<THeard> quickHeard, slowHeard;
  TTimedComponent quick, slow;
  const double quickTook = Convert(quick, sources, std::chrono::milliseconds(0), quickHeard);
  const double slowTook = Convert(slow, sources, std::chrono::milliseconds(500), slowHeard);
  // Waiting for the window would take half a second per event: the time
  // handed over stays within a fifth of the whole conversion.
  EXPECT_LT(slow.HandOverSeconds(), 0.2 * quickTook)
      << "the workers waited " << slow.HandOverSeconds() << " s for the window";
  std::printf("conversion %.2f s with a quick window, %.2f s (%.2fx) with a slow one; handed over in %.1f ms\n",
              quickTook, slowTook, slowTook / quickTook, slow.HandOverSeconds() * 1000);

  for (const auto* heard : {&quickHeard, &slowHeard}) {
    ASSERT_FALSE(heard->empty());
    EXPECT_EQ(heard->back().Kind, THeard::End);
    EXPECT_EQ(heard->back().Task, -1) << "the run's end comes last";
    for (int task = 0; task < 2; ++task) {
      SCOPED_TRACE("task " + std::to_string(task));
      int64_t lastTime = -1, lastFrame = -1;
      bool lastReport = false, ended = false;
      for (const THeard& h : *heard) {
        if (h.Task != task) continue;
        EXPECT_FALSE(ended) << "an event after the task's end";
        if (h.Kind == THeard::Progress) {
          EXPECT_FALSE(lastReport) << "a report after the last one";
          EXPECT_GE(h.Time, lastTime) << "an older report after a newer one";
          lastTime = h.Time;
          lastReport = h.FileIndex == -1;
        } else if (h.Kind == THeard::Preview) {
          EXPECT_GT(h.Time, lastFrame) << "an older picture after a newer one";
          lastFrame = h.Time;
        } else {
          EXPECT_TRUE(lastReport) << "the task ended before its last report came";
          ended = true;
        }
      }
      EXPECT_TRUE(ended);
      EXPECT_NEAR(double(lastTime), 12e6, 0.2e6) << "the last report tells the whole file";
    }
  }
  // The slow window heard fewer, newer reports instead of every one late.
  EXPECT_LE(slowHeard.size(), quickHeard.size());
}

// A long conversion, paused at its first report: it stays where it was, not
// ended, until resumed; then it goes on, and a stop ends it at once.
TEST_F(TaskEventTiming, PauseHoldsALongConversionUntilResumed) {
  TDOdiduZER c;
  c.SetVerbosity(-1);
  c.SetProgressInterval(100);
  ASSERT_EQ(c.AddTask(Fixture("long_quiet.mkv")), 0) << c.LastErrMsg();
  ASSERT_TRUE(c.SetOutputFile(0, tmp_ / "long.avi", SmallOutput())) << c.LastErrMsg();
  std::mutex mutex;
  int64_t reached = 0;
  std::vector<TTerminateInfo> ends;
  c.OnProgress = [&](TCustomDOdiduZER& sender, PProgressInfo p) {
    std::lock_guard lock(mutex);
    if (reached == 0) sender.PauseTasks();
    reached = std::max(reached, p->CurrentDuration);
  };
  c.OnTerminate = [&](TCustomDOdiduZER&, TTerminateInfo t) {
    std::lock_guard lock(mutex);
    ends.push_back(t);
  };
  auto progress = [&] {
    std::lock_guard lock(mutex);
    return reached;
  };
  c.StartTask(1);
  ASSERT_TRUE(PumpUntil([&] { return progress() > 0; }));
  PumpUntil([] { return false; }, 0.3);  // a report already on its way
  const int64_t held = progress();
  PumpUntil([] { return false; }, 1.5);
  EXPECT_EQ(progress(), held) << "the conversion went on while paused";
  EXPECT_FALSE(c.Tasks().Item(0).Terminated()) << "the conversion ran to its end while paused";

  c.ResumeTasks();
  EXPECT_TRUE(PumpUntil([&] { return progress() > held; }, 30)) << "Resume did not go on";
  const auto stopAt = Clock::now();
  c.StopTasks(true);
  const double stopTook = Seconds(Clock::now() - stopAt);
  EXPECT_TRUE(c.Tasks().Item(0).Terminated());
  ASSERT_TRUE(PumpUntil([&] {
    std::lock_guard lock(mutex);
    return ends.size() == 2;
  }));
  EXPECT_EQ(ends[0], (TTerminateInfo{0, false, false, ""})) << "stopped, not finished";
  EXPECT_EQ(ends[1].TaskIndex, -1);
  std::printf("held at %.1f s of 600; stopped in %.0f ms\n", held / 1e6, stopTook * 1000);
}

// Two tasks side by side, each with a hook that takes its time: the hooks run
// at the same time (each call has a record of its own, no lock of the
// component's around them), and each gets its own task's pictures.
TEST_F(TaskEventTiming, HooksOfTasksSideBySideRunTogether) {
  TDOdiduZER c;
  c.SetVerbosity(-1);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(c.AddTask(Fixture("clip.mp4")), i) << c.LastErrMsg();
    ASSERT_TRUE(c.SetOutputFile(i, tmp_ / ("hooked" + std::to_string(i) + ".avi"), SmallOutput(true)));
  }
  std::atomic<int> inside{0}, most{0}, wrongTask{0};
  std::atomic<int> calls[2] = {0, 0};
  std::atomic<bool> ended{false};
  c.OnCustomHook = [&](TCustomDOdiduZER&, PHookInfo info) {
    if (info->TaskIndex < 0 || info->TaskIndex > 1) {
      ++wrongTask;
      return;
    }
    const int n = ++calls[info->TaskIndex];
    if (n != info->FrameNumber) ++wrongTask;  // its own count, not the other task's
    const int now = ++inside;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    if (n <= 5) std::this_thread::sleep_for(std::chrono::milliseconds(150));
    --inside;
    info->Update = false;
  };
  c.OnTerminate = [&](TCustomDOdiduZER&, TTerminateInfo t) {
    if (t.TaskIndex < 0) ended = true;
  };
  c.StartTask(2);
  ASSERT_TRUE(PumpUntil([&] { return ended.load(); }));
  EXPECT_EQ(most.load(), 2) << "the hooks of the two tasks never ran at the same time";
  EXPECT_EQ(wrongTask.load(), 0);
  EXPECT_EQ(calls[0].load(), 50);
  EXPECT_EQ(calls[1].load(), 50);
}

}  // namespace

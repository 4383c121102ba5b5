// The task component: its list, its runs (in turn, several at once, on the
// calling thread), stopping and pausing, and the events it delivers.
#include "engine/task_component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "media/main_thread.h"
#include "support/ffprobe.h"
#include "support/fixtures.h"
#include "support/libraries.h"
#include "support/temp_dir.h"

using namespace tavo;
namespace fs = std::filesystem;

namespace {

// The three fixture names in a fixed order: Fixtures(n) takes the first n, so task index i in the
// run tests is always kSources[i], and Fixtures(2) means the mp4 and the avi.
const std::vector<std::string> kSources = {"clip.mp4", "clip.avi", "clip.mkv"};

// Small and quick: MPEG-4 video at 160 x 120, no sound.
TOutputOptions SmallOutput() {
  // Each call returns a fresh record, so tests that change a field (a bad codec, CustomHook)
  // change only their own copy. The 160 x 120 size is what ExpectConverted and FirstFrameMeans
  // check for.
  TOutputOptions o;
  o.VideoCodec = "mpeg4";
  o.FrameSize = "160x120";
  o.DisableAudio = true;
  return o;
}

// The message of the std::logic_error a call raises, or "" when none.
template <typename F>
std::string MisuseText(F&& f) {
  // Only std::logic_error is caught; any other exception goes on up and fails the test. A call
  // that returns normally gives "", which is how the tests show that ClearTasks is allowed once
  // the run has ended.
  try {
    f();
  } catch (const std::logic_error& e) {
    return e.what();
  }
  return "";
}

// Mean of each colour (R, G, B) over the first decoded picture of a file.
std::vector<double> FirstFrameMeans(const std::string& file, int width, int height) {
  // ffmpeg writes the first decoded frame to stdout as packed rgb24, three bytes per pixel in R,
  // G, B order.
  const std::string raw =
      RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(file) + " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
  // Every slot holds -1 until the size check passes, so a caller can test mean[0] >= 0 to see that
  // a picture was decoded.
  std::vector<double> mean(3, -1.0);
  // The byte count must match the frame size exactly: 160 x 120 x 3 = 57600 bytes. A failed decode
  // or any other size leaves the -1s in place.
  if (raw.size() != size_t(width) * size_t(height) * 3) return mean;
  std::fill(mean.begin(), mean.end(), 0.0);
  // i % 3 picks the channel. The cast to unsigned char keeps bytes above 127 from being added as
  // negative values.
  for (size_t i = 0; i < raw.size(); ++i) mean[i % 3] += static_cast<unsigned char>(raw[i]);
  // Each sum is divided by the pixel count, for example 19200 for 160 x 120, which gives a mean
  // between 0 and 255 per channel.
  for (double& m : mean) m /= double(width) * height;
  return mean;
}

// Never written to: no file, or the empty one made when the output was set.
bool NothingConverted(const std::string& file) { return !fs::exists(file) || fs::file_size(file) == 0; }

// What the events brought, and on which threads.
class TEventLog {
 public:
  // Installs both handlers on the component and captures this, so the log must outlive the
  // component. The fixture's member order and TearDown ensure that.
  void Attach(TCustomDOdiduZER& c) {
    // The notice is recorded under the lock and the extra callback is copied there too. The
    // callback is then called after the lock is released, so it can call back into the component
    // (ClearTasks, StopTasks) or read the log without deadlocking on mutex_.
    c.OnTerminate = [this](TCustomDOdiduZER&, TTerminateInfo info) {
      std::function<void(const TTerminateInfo&)> extra;
      {
        std::lock_guard lock(mutex_);
        ends_.push_back(info);
        // endsOnMain_ grows in step with ends_, so entry k tells on which thread notice k arrived.
        endsOnMain_.push_back(IsMainThread());
        extra = onEnd_;
      }
      if (extra) extra(info);
    };
    // c is captured by reference so each report can check that the sender is the very component
    // this log was attached to.
    c.OnProgress = [this, &c](TCustomDOdiduZER& sender, PProgressInfo info) {
      EXPECT_EQ(&sender, &c);
      std::function<void(const TProgressInfo&)> extra;
      {
        std::lock_guard lock(mutex_);
        // The record behind the pointer is copied, so what is kept does not depend on how long the
        // component keeps its own record.
        progress_.push_back(*info);
        progressOnMain_.push_back(IsMainThread());
        extra = onProgress_;
      }
      if (extra) extra(*info);
    };
  }
  // Replaces any earlier extra callback. A handler copies the callback at the moment it runs, so a
  // change takes effect from the next event on.
  void OnEnd(std::function<void(const TTerminateInfo&)> f) {
    std::lock_guard lock(mutex_);
    onEnd_ = std::move(f);
  }
  void OnProgress(std::function<void(const TProgressInfo&)> f) {
    std::lock_guard lock(mutex_);
    onProgress_ = std::move(f);
  }
  // The getters return copies made under the lock, so a test can walk through them while worker
  // threads still append.
  std::vector<TTerminateInfo> Ends() const {
    std::lock_guard lock(mutex_);
    return ends_;
  }
  std::vector<bool> EndsOnMain() const {
    std::lock_guard lock(mutex_);
    return endsOnMain_;
  }
  std::vector<TProgressInfo> Progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
  }
  std::vector<bool> ProgressOnMain() const {
    std::lock_guard lock(mutex_);
    return progressOnMain_;
  }
  // The run's own closing notice has TaskIndex -1 (see kRunEnd) and the tests expect it last, so a
  // -1 at the back means the whole run has reported its end.
  bool RunEnded() const {
    std::lock_guard lock(mutex_);
    return !ends_.empty() && ends_.back().TaskIndex == -1;
  }
  // Goes through Ends(), which takes the lock itself, so this method must not hold mutex_. For
  // example, two tasks and a run end give {0, 1, -1}.
  std::vector<int> EndIndices() const {
    std::vector<int> v;
    for (const auto& e : Ends()) v.push_back(e.TaskIndex);
    return v;
  }

 private:
  // mutable so that the const getters can lock it.
  mutable std::mutex mutex_;
  std::vector<TTerminateInfo> ends_;
  std::vector<bool> endsOnMain_;
  std::vector<TProgressInfo> progress_;
  std::vector<bool> progressOnMain_;
  std::function<void(const TTerminateInfo&)> onEnd_;
  std::function<void(const TProgressInfo&)> onProgress_;
};

class TaskComponentTest : public ::testing::Test {
 protected:
  // A fresh component for each test, with the log attached before any task exists, so no event is
  // missed. Verbosity -1 is set here, which is why the default is checked on a separate object.
  void SetUp() override {
    REQUIRE_LIBRARIES();
    tasks_ = std::make_unique<TDOdiduZER>();
    tasks_->SetVerbosity(-1);  // keep the log quiet
    log_.Attach(*tasks_);
  }
  // The component is destroyed first, while the log and the temporary directory still exist,
  // because destroying it stops its run and still delivers that run's notices to log_.
  void TearDown() override { tasks_.reset(); }

  TDOdiduZER& Tasks() { return *tasks_; }
  // Output i is out<i>.avi inside the test's temporary directory.
  std::string Output(int i) const { return tmp_ / ("out" + std::to_string(i) + ".avi"); }

  // One task per source, each with a small output; false on any failure.
  void Queue(const std::vector<std::string>& sources) {
    // The ASSERTs here return only from this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. The list must be empty on entry so that each new index equals i.
    for (size_t i = 0; i < sources.size(); ++i) {
      const int index = Tasks().AddTask(sources[i]);
      ASSERT_EQ(index, int(i)) << Tasks().LastErrMsg();
      ASSERT_TRUE(Tasks().SetOutputFile(index, Output(index), SmallOutput())) << Tasks().LastErrMsg();
    }
  }
  // count must be at most kSources.size(), which is 3.
  std::vector<std::string> Fixtures(size_t count = kSources.size()) const {
    std::vector<std::string> v;
    for (size_t i = 0; i < count; ++i) v.push_back(Fixture(kSources[i]));
    return v;
  }

  // Waits the way the windows do: the main thread keeps serving queued calls.
  template <typename F>
  bool WaitFor(F done, int ms = 120000) {
    // Between checks it serves the calls queued for the main thread. With TriggerEventInMainThread
    // the events are delivered only here. The condition is checked once more at the end, so one
    // that turns true just as time runs out still counts. The default is 120000 ms, two minutes.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < until) {
      ProcessPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // The condition is never true, so this simply serves queued calls for ms milliseconds, letting
  // late or unwanted notices show up.
  void Drain(int ms) {
    WaitFor([] { return false; }, ms);
  }
  // StartTask; a run on the calling thread is made on a helper thread while
  // this one serves the events. Conversions stay off the main thread because
  // the libraries' slice threads leave lock bookkeeping behind on the thread
  // that converts, which trips the thread sanitizer in later tests.
  void Start(int parallelCount) {
    // With a parallel count, StartTask returns at once; the tests check Working() right after it.
    if (parallelCount > 0) {
      Tasks().StartTask(parallelCount);
      return;
    }
    // With 0, StartTask returns only after every task. The helper thread makes that call while
    // this thread keeps serving messages, so events posted to the main thread can still be
    // delivered. The helper is joined only after done is set.
    std::atomic<bool> done{false};
    std::thread caller([&] {
      Tasks().StartTask(parallelCount);
      done = true;
    });
    WaitFor([&] { return done.load(); });
    caller.join();
  }
  bool WaitForRunEnd() {
    return WaitFor([this] { return log_.RunEnded(); });
  }

  // Checks only the first stream, since SmallOutput disables sound: the codec and the 160 x 120
  // frame size.
  void ExpectConverted(int i) {
    auto probe = FFprobe(Output(i));
    EXPECT_EQ(probe["streams.stream.0.codec_name"], "mpeg4") << Output(i);
    EXPECT_EQ(probe["streams.stream.0.width"], "160");
    EXPECT_EQ(probe["streams.stream.0.height"], "120");
  }

  // Members are destroyed in reverse order: tasks_ first, then log_, then the directory holding
  // the outputs.
  TTempDir tmp_;
  TEventLog log_;
  std::unique_ptr<TDOdiduZER> tasks_;
};

// The closing notice of a run: TaskIndex -1, Finished true, no exception, empty message. The
// fields go in the order used throughout: index, Finished, Exception, ExceptionMsg.
const TTerminateInfo kRunEnd{-1, true, false, ""};

// --- the list ---

TEST_F(TaskComponentTest, DefaultsAndPropertySetters) {
  // The defaults of a component just made, before any task or run.
  EXPECT_FALSE(Tasks().Preview());
  EXPECT_FALSE(Tasks().PreviewBitmap());
  EXPECT_EQ(Tasks().ProgressInterval(), 500);
  EXPECT_EQ(Tasks().ThreadPriority(), tpNormal);
  EXPECT_TRUE(Tasks().TriggerEventInMainThread());
  EXPECT_FALSE(Tasks().Working());
  EXPECT_EQ(Tasks().NextTaskIndex(), -1);
  // Checked on a temporary object because SetUp has already set -1 on tasks_.
  EXPECT_EQ(TDOdiduZER().Verbosity(), 1);

  // The table expects values below 100 to be raised to 100: 50 gives 100, -7 gives 100, while 101
  // and 2000 are kept as given.
  const struct {
    int Given, Stored;
  } intervals[] = {{50, 100}, {-7, 100}, {100, 100}, {101, 101}, {2000, 2000}};
  for (const auto& c : intervals) {
    Tasks().SetProgressInterval(c.Given);
    EXPECT_EQ(Tasks().ProgressInterval(), c.Stored) << c.Given;
  }
}

TEST_F(TaskComponentTest, AddTaskOpensAndProbesTheInput) {
  TInputOptions in;  // no file name: takes the one given
  const int index = Tasks().AddTask(Fixture("clip.mp4"), in);
  ASSERT_EQ(index, 0) << Tasks().LastErrMsg();
  ASSERT_EQ(Tasks().TaskCount(), 1);

  // AVProbes takes a task index and an input index. Out-of-range values on either side give
  // nullptr rather than an error.
  TAVProbe* probe = Tasks().AVProbes(0, 0);
  ASSERT_NE(probe, nullptr);
  EXPECT_FALSE(probe->OwnsContext()) << "it describes the task's own open input";
  // The probe's format context is the same pointer as the task's first input context, which is why
  // the probe does not own it.
  EXPECT_EQ(probe->FormatContext(), Tasks().Tasks().Item(0).Inputs()[0]->Ctx.get());
  EXPECT_EQ(probe->VideoStreamCount(), 1);
  EXPECT_EQ(probe->AudioStreamCount(), 1);
  EXPECT_EQ(Tasks().AVProbes(0, 1), nullptr) << "asking creates nothing";
  EXPECT_EQ(Tasks().AVProbes(1, 0), nullptr);
  EXPECT_EQ(Tasks().AVProbes(-1, 0), nullptr);

  // The options record is stored only because one was passed to AddTask.
  const TInputOptions* stored = Tasks().Tasks().Item(0).InputOptions(0);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->FileName, Fixture("clip.mp4"));
  EXPECT_EQ(Tasks().Tasks().Item(0).InputOptions(1), nullptr);

  // Without a record nothing is stored.
  ASSERT_EQ(Tasks().AddTask(Fixture("clip.avi")), 1);
  EXPECT_EQ(Tasks().Tasks().Item(1).InputOptions(0), nullptr);
  EXPECT_NE(Tasks().AVProbes(1, 0), nullptr);
}

TEST_F(TaskComponentTest, AddTaskFailuresLeaveTheListAlone) {
  // A file that was never created, in the temporary directory. Its name contains a space, and the
  // expected message repeats the path exactly as given.
  const std::string missing = tmp_ / "nothing here.mp4";
  const struct {
    std::string File;
    std::string Error;  // "" for any non-empty text
  } cases[] = {{missing, missing + ": No such file or directory"},
               {Fixture("text.mp4"), ""},
               {Fixture("empty.mp4"), ""}};
  // Each failure must return -1, add nothing to the list and leave some message.
  for (const auto& c : cases) {
    EXPECT_EQ(Tasks().AddTask(c.File), -1) << c.File;
    EXPECT_EQ(Tasks().TaskCount(), 0);
    if (c.Error.empty())
      EXPECT_FALSE(Tasks().LastErrMsg().empty()) << c.File;
    else
      EXPECT_EQ(Tasks().LastErrMsg(), c.Error);
  }
  // A named input format that does not exist is refused with a quoted message, even though the
  // file itself is readable.
  TInputOptions badFormat;
  badFormat.FileFormat = "no-such-format";
  EXPECT_EQ(Tasks().AddTask(Fixture("clip.mp4"), badFormat), -1);
  EXPECT_EQ(Tasks().LastErrMsg(), "Unknown input format: \"no-such-format\"");
  EXPECT_EQ(Tasks().TaskCount(), 0);
}

TEST_F(TaskComponentTest, SetOutputFileKeepsTheRecordAndRefusesBadCalls) {
  ASSERT_EQ(Tasks().AddTask(Fixture("clip.mp4")), 0);
  TOutputOptions o = SmallOutput();
  ASSERT_TRUE(Tasks().SetOutputFile(0, Output(0), o)) << Tasks().LastErrMsg();
  const TOutputOptions* stored = Tasks().Tasks().Item(0).OutputOptions(0);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->FileName, Output(0)) << "an empty name takes the file's";
  EXPECT_EQ(stored->VideoCodec, "mpeg4");

  // Task 1 does not exist, so the output is refused and an error text is set. Index -1 is refused
  // the same way.
  EXPECT_FALSE(Tasks().SetOutputFile(1, Output(1), o));
  EXPECT_FALSE(Tasks().LastErrMsg().empty());
  EXPECT_FALSE(Tasks().SetOutputFile(-1, Output(1)));

  // A failed output keeps no record.
  TOutputOptions bad = SmallOutput();
  bad.VideoCodec = "no-such-codec";
  EXPECT_FALSE(Tasks().SetOutputFile(0, Output(1), bad));
  EXPECT_FALSE(Tasks().LastErrMsg().empty());
  // The failed second output leaves neither an options record nor an entry in Outputs, so the
  // first output is still the only one.
  EXPECT_EQ(Tasks().Tasks().Item(0).OutputOptions(1), nullptr);
  EXPECT_EQ(Tasks().Tasks().Item(0).Outputs().size(), 1u);
}

// Indices 0 to 19 are accepted. The 21st output is refused with a fixed message, and so is the
// call without an options record.
TEST_F(TaskComponentTest, TwentyOutputsAtMost) {
  ASSERT_EQ(Tasks().AddTask(Fixture("clip.mp4")), 0);
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(Tasks().SetOutputFile(0, Output(i), SmallOutput())) << i;
  EXPECT_FALSE(Tasks().SetOutputFile(0, Output(20), SmallOutput()));
  EXPECT_EQ(Tasks().LastErrMsg(), "max output files 20 reached");
  EXPECT_FALSE(Tasks().SetOutputFile(0, Output(21)));
  EXPECT_EQ(Tasks().LastErrMsg(), "max output files 20 reached");
  EXPECT_EQ(Tasks().Tasks().Item(0).Outputs().size(), 20u);
  EXPECT_EQ(Tasks().Tasks().Item(0).OutputOptions(19)->FileName, Output(19));
  EXPECT_EQ(Tasks().Tasks().Item(0).OutputOptions(20), nullptr);
}

// After the first task is removed, the avi and mkv tasks move to indices 0 and 1. Index 2 is then
// out of range and refused.
TEST_F(TaskComponentTest, RemoveTaskMovesLaterTasksDown) {
  ASSERT_NO_FATAL_FAILURE(Queue(Fixtures()));
  ASSERT_TRUE(Tasks().RemoveTask(0));
  ASSERT_EQ(Tasks().TaskCount(), 2);
  EXPECT_EQ(Tasks().Tasks().Item(0).Inputs()[0]->FileName, Fixture("clip.avi"));
  EXPECT_EQ(Tasks().Tasks().Item(1).Inputs()[0]->FileName, Fixture("clip.mkv"));
  EXPECT_FALSE(Tasks().RemoveTask(2));
  EXPECT_FALSE(Tasks().LastErrMsg().empty());
  EXPECT_EQ(Tasks().TaskCount(), 2);

  // What is left still runs, reporting the new indices.
  Tasks().StartTask(1);
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(log_.EndIndices(), (std::vector<int>{0, 1, -1}));
}

// The flags are read again on each call, so they show that the property setters also update tasks
// already in the list.
TEST_F(TaskComponentTest, PreviewFlagsFollowTheProperties) {
  ASSERT_NO_FATAL_FAILURE(Queue(Fixtures(2)));
  const auto flags = [this](int i) { return Tasks().Tasks().Item(i).PreviewFlags(); };
  EXPECT_EQ(flags(0), 0);
  Tasks().SetPreview(true);
  EXPECT_EQ(flags(0), kPreviewWindow);
  EXPECT_EQ(flags(1), kPreviewWindow);
  Tasks().SetPreviewBitmap(true);
  // The two properties are combined bit by bit: with both set, a task carries kPreviewWindow |
  // kPreviewEvent.
  EXPECT_EQ(flags(1), kPreviewWindow | kPreviewEvent);
  Tasks().SetPreview(false);
  EXPECT_EQ(flags(0), kPreviewEvent);
  ASSERT_EQ(Tasks().AddTask(Fixture("clip.mkv")), 2);
  EXPECT_EQ(flags(2), kPreviewEvent) << "a new task takes the current flags";
}

// --- runs ---

class TaskRunTest : public TaskComponentTest, public ::testing::WithParamInterface<bool> {};

// Three tasks in turn on worker threads; with TriggerEventInMainThread every
// event reaches its handler on the main thread, without it none does.
TEST_P(TaskRunTest, OneAfterAnotherWithEventsInOrder) {
  // true: events are posted to the main thread; false: they arrive on the tasks' own threads.
  const bool onMain = GetParam();
  Tasks().SetTriggerEventInMainThread(onMain);
  ASSERT_NO_FATAL_FAILURE(Queue(Fixtures()));
  std::atomic<int> overlaps{0};
  // For a report from task i, any other task j still Running counts as an overlap. When reports
  // are posted, only j < i counts, because a later task may have started legitimately before the
  // report is heard.
  log_.OnProgress([&](const TProgressInfo& p) {
    // Posted to the main thread, a report may be heard after its task has
    // ended and the next one started; an earlier task still running when a
    // later one reports ran beside it either way.
    for (int j = 0; j < 3; ++j)
      if (j != p.TaskIndex && (j < p.TaskIndex || !onMain) && Tasks().Tasks().Item(j).Running()) ++overlaps;
  });
  // With a parallel count of 1, StartTask returns at once while the run goes on, so Working() is
  // already true.
  Tasks().StartTask(1);
  EXPECT_TRUE(Tasks().Working());
  ASSERT_TRUE(WaitForRunEnd());

  const auto ends = log_.Ends();
  // Four notices: one per task and the closing notice of the run.
  ASSERT_EQ(ends.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ends[size_t(i)], (TTerminateInfo{i, true, false, ""})) << i;
  EXPECT_EQ(ends[3], kRunEnd);
  for (bool main : log_.EndsOnMain()) EXPECT_EQ(main, onMain);
  for (bool main : log_.ProgressOnMain()) EXPECT_EQ(main, onMain);

  const auto progress = log_.Progress();
  std::map<int, int> lastReports;
  int previous = 0;
  for (const auto& p : progress) {
    // Task indices in the reports never go down, which holds only if each task finished before the
    // next one reported.
    EXPECT_GE(p.TaskIndex, previous) << "the tasks ran one after another";
    previous = p.TaskIndex;
    // A report with FileIndex -1 is a task's last one; each task must send exactly one.
    if (p.FileIndex == -1) ++lastReports[p.TaskIndex];
  }
  EXPECT_EQ(lastReports, (std::map<int, int>{{0, 1}, {1, 1}, {2, 1}}));
  EXPECT_EQ(overlaps, 0);
  for (int i = 0; i < 3; ++i) ExpectConverted(i);

  // AllDone and FinishedCount keep their values after the run. Only ClearTasks returns the
  // component to not Working.
  EXPECT_TRUE(Tasks().AllDone());
  EXPECT_EQ(Tasks().FinishedCount(), 3);
  Tasks().ClearTasks();
  EXPECT_FALSE(Tasks().Working());
  EXPECT_EQ(Tasks().TaskCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(EventThread, TaskRunTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "MainThread" : "OwnThreads"; });

TEST_F(TaskComponentTest, TwoAtOnceThenTheThird) {
  ASSERT_NO_FATAL_FAILURE(Queue(Fixtures()));
  // Paused before the start, so the started tasks are held and the state right after StartTask(2)
  // can be read.
  Tasks().PauseTasks();  // tasks start held, so what started can be seen
  Tasks().StartTask(2);
  const auto& list = Tasks().Tasks();
  EXPECT_TRUE(list.Item(0).Running());
  EXPECT_TRUE(list.Item(1).Running());
  EXPECT_FALSE(list.Item(2).Running());
  // Two tasks are taken, so the next one to start is index 2, and one task remains.
  EXPECT_EQ(Tasks().NextTaskIndex(), 2);
  EXPECT_EQ(Tasks().Remaining(), 1);
  // Serves queued calls for 100 ms, so a notice posted by a task that did end would be heard.
  Drain(100);
  EXPECT_TRUE(log_.Ends().empty()) << "held tasks do not end";

  Tasks().ResumeTasks();
  ASSERT_TRUE(WaitForRunEnd());
  const auto ends = log_.Ends();
  ASSERT_EQ(ends.size(), 4u);
  // Two tasks ran side by side, so their notices may come in either order; only the set of indices
  // is compared.
  std::set<int> indices;
  for (size_t i = 0; i < 3; ++i) {
    indices.insert(ends[i].TaskIndex);
    EXPECT_TRUE(ends[i].Finished);
    EXPECT_FALSE(ends[i].Exception) << ends[i].ExceptionMsg;
  }
  EXPECT_EQ(indices, (std::set<int>{0, 1, 2}));
  EXPECT_EQ(ends[3], kRunEnd);
  for (int i = 0; i < 3; ++i) ExpectConverted(i);
}

TEST_F(TaskComponentTest, OnTheCallingThreadStartTaskReturnsAfterAll) {
  ASSERT_NO_FATAL_FAILURE(Queue(Fixtures()));
  // Events are not posted to the main thread here, so they should come straight on the thread that
  // called StartTask.
  Tasks().SetTriggerEventInMainThread(false);
  // The handlers read the caller's id from whatever thread they run on, hence atomic.
  std::atomic<std::thread::id> caller{};
  std::atomic<int> otherThread{0};
  log_.OnEnd([&](const TTerminateInfo&) { otherThread += std::this_thread::get_id() != caller.load(); });
  log_.OnProgress([&](const TProgressInfo&) { otherThread += std::this_thread::get_id() != caller.load(); });
  std::vector<int> endsAtReturn;
  std::atomic<bool> done{false};
  std::thread run([&] {
    caller = std::this_thread::get_id();
    Tasks().StartTask(0);
    // Read right after StartTask(0) returns, so it shows what had been delivered by then.
    endsAtReturn = log_.EndIndices();
    done = true;
  });
  WaitFor([&] { return done.load(); });
  run.join();
  EXPECT_EQ(endsAtReturn, (std::vector<int>{0, 1, 2, -1})) << "all had happened when StartTask returned";
  EXPECT_EQ(log_.Ends().back(), kRunEnd);
  EXPECT_FALSE(log_.Progress().empty());
  EXPECT_EQ(otherThread, 0);
  // After a run on the calling thread, ThreadMode is false and Working stays true until
  // ClearTasks, as with threaded runs.
  EXPECT_FALSE(Tasks().ThreadMode());
  EXPECT_TRUE(Tasks().AllDone());
  EXPECT_TRUE(Tasks().Working());
  for (int i = 0; i < 3; ++i) ExpectConverted(i);
}

class EmptyStartTest : public TaskComponentTest, public ::testing::WithParamInterface<int> {};

// With an empty list, each parallel count (0, 1, 3) must still send exactly one closing notice and
// leave the component idle.
TEST_P(EmptyStartTest, ReportsTheRunsEndAndStaysIdle) {
  Start(GetParam());
  ASSERT_TRUE(WaitForRunEnd());
  // Gives any extra notice 50 ms to arrive before the count is checked.
  Drain(50);
  EXPECT_EQ(log_.Ends(), (std::vector<TTerminateInfo>{kRunEnd}));
  EXPECT_FALSE(Tasks().Working());
  // After an empty run AddTask works without ClearTasks, unlike after a run that had tasks.
  EXPECT_EQ(Tasks().AddTask(Fixture("clip.mp4")), 0) << "the list is editable at once";
}

INSTANTIATE_TEST_SUITE_P(ParallelCount, EmptyStartTest, ::testing::Values(0, 1, 3));

// The application's pattern: the run's end clears the list from its handler.
class ClearAtRunEndTest : public TaskComponentTest, public ::testing::WithParamInterface<int> {};

TEST_P(ClearAtRunEndTest, HandlerOfTheRunsEndMayClearTheTasks) {
  ASSERT_NO_FATAL_FAILURE(Queue(Fixtures(2)));
  std::atomic<bool> cleared{false};
  log_.OnEnd([&](const TTerminateInfo& info) {
    // Only the closing notice clears the list; the tasks' own notices are just logged.
    if (info.TaskIndex != -1) return;
    Tasks().ClearTasks();
    cleared = true;
  });
  Start(GetParam());
  // The handler records the notice before the extra callback clears, so waiting for the run's end
  // could return before the clearing; the test waits on cleared instead.
  ASSERT_TRUE(WaitFor([&] { return cleared.load(); }));
  EXPECT_EQ(Tasks().TaskCount(), 0);
  EXPECT_FALSE(Tasks().Working());
  // The log is kept after the list is cleared, so the notices can still be checked.
  EXPECT_EQ(log_.EndIndices(), (std::vector<int>{0, 1, -1}));
  ExpectConverted(0);
  ExpectConverted(1);
}

INSTANTIATE_TEST_SUITE_P(ParallelCount, ClearAtRunEndTest, ::testing::Values(0, 1));

// --- failing tasks do not hold up the others ---

class FailingTaskTest : public TaskComponentTest, public ::testing::WithParamInterface<int> {};

// Copies are used so that one source can be deleted after AddTask has opened and probed it. Its
// task then fails when run, while the other two still convert.
TEST_P(FailingTaskTest, VanishedSourceIsReportedAndTheOthersConvert) {
  std::vector<std::string> sources;
  for (int i = 0; i < 3; ++i) {
    sources.push_back(tmp_ / ("source" + std::to_string(i) + ".mp4"));
    fs::copy_file(Fixture("clip.mp4"), sources.back());
  }
  ASSERT_NO_FATAL_FAILURE(Queue(sources));
  fs::remove(sources[1]);
  Start(GetParam());
  ASSERT_TRUE(WaitForRunEnd());
  const auto ends = log_.Ends();
  ASSERT_EQ(ends.size(), 4u);
  EXPECT_EQ(ends[0], (TTerminateInfo{0, true, false, ""}));
  EXPECT_EQ(ends[1], (TTerminateInfo{1, false, true, sources[1] + ": No such file or directory"}));
  EXPECT_EQ(ends[2], (TTerminateInfo{2, true, false, ""}));
  EXPECT_EQ(ends[3], kRunEnd);
  ExpectConverted(0);
  ExpectConverted(2);
  // The failed task's output is either absent or the empty file made by SetOutputFile.
  EXPECT_TRUE(NothingConverted(Output(1)));
}

// Task 1 is given no output. At run time it alone fails with the message below, and tasks 0 and 2
// convert.
TEST_P(FailingTaskTest, TaskWithoutOutputFailsAlone) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Tasks().AddTask(Fixture(kSources[size_t(i)])), i);
  ASSERT_TRUE(Tasks().SetOutputFile(0, Output(0), SmallOutput()));
  ASSERT_TRUE(Tasks().SetOutputFile(2, Output(2), SmallOutput()));
  Start(GetParam());
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(log_.Ends(), (std::vector<TTerminateInfo>{{0, true, false, ""},
                                                      {1, false, true, "At least one output file must be specified"},
                                                      {2, true, false, ""},
                                                      kRunEnd}));
  ExpectConverted(0);
  ExpectConverted(2);
}

TEST_P(FailingTaskTest, ErrorInAHandlerDoesNotFailTheTask) {
  ASSERT_NO_FATAL_FAILURE(Queue(Fixtures(1)));
  // Every report throws from the extra callback, inside the handler the component calls. The task
  // must still end Finished, with no exception recorded.
  log_.OnProgress([](const TProgressInfo&) { throw std::runtime_error("handler trouble"); });
  Start(GetParam());
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(log_.Ends(), (std::vector<TTerminateInfo>{{0, true, false, ""}, kRunEnd}));
}

INSTANTIATE_TEST_SUITE_P(ParallelCount, FailingTaskTest, ::testing::Values(0, 1));

// --- stopping and pausing ---

struct TStopCase {
  // The case name becomes part of the test name; Wait is passed to StopTasks; ParallelCount goes
  // to Start, where 0 means on the calling thread.
  const char* Name;
  bool Wait;
  int ParallelCount;
};

class StopInHandlerTest : public TaskComponentTest, public ::testing::WithParamInterface<TStopCase> {};

// Stopping from the first progress event of the first task, a long one that
// is still converting when its first report is heard on the main thread
// (reports are posted there: the worker does not wait for the handler, and a
// waiting stop from the handler waits for a worker that goes on).
TEST_P(StopInHandlerTest, LaterTasksNeverStartAndEveryTaskReportsItsEnd) {
  // The long file goes first so it is still converting when its first report is heard; the other
  // two never start.
  ASSERT_NO_FATAL_FAILURE(Queue({Fixture("long_quiet.mkv"), Fixture(kSources[1]), Fixture(kSources[2])}));
  std::atomic<bool> stopped{false};
  log_.OnProgress([&](const TProgressInfo&) {
    // exchange returns the old value, so only the very first report stops the run.
    if (stopped.exchange(true)) return;
    EXPECT_TRUE(IsMainThread());
    Tasks().StopTasks(GetParam().Wait);
  });
  Start(GetParam().ParallelCount);
  ASSERT_TRUE(WaitForRunEnd());
  const auto ends = log_.Ends();
  ASSERT_EQ(ends.size(), 4u);
  std::set<int> indices;
  for (size_t i = 0; i < 3; ++i) {
    indices.insert(ends[i].TaskIndex);
    // Every task, started or not, ends with Finished false and no exception.
    EXPECT_EQ(ends[i], (TTerminateInfo{ends[i].TaskIndex, false, false, ""}));
  }
  EXPECT_EQ(indices, (std::set<int>{0, 1, 2}));
  EXPECT_EQ(ends[3], kRunEnd);
  EXPECT_TRUE(NothingConverted(Output(1)));
  EXPECT_TRUE(NothingConverted(Output(2)));
  // Task 1 never started, so it was never Terminated.
  EXPECT_FALSE(Tasks().Tasks().Item(1).Terminated()) << "never started";
  // Only task 0 ever ran, so every report comes from it.
  for (const auto& p : log_.Progress()) EXPECT_EQ(p.TaskIndex, 0);
}

INSTANTIATE_TEST_SUITE_P(Stop, StopInHandlerTest,
                         ::testing::Values(TStopCase{"NoWait", false, 1}, TStopCase{"Wait", true, 1},
                                           TStopCase{"NoWaitOnTheCallingThread", false, 0},
                                           TStopCase{"WaitOnTheCallingThread", true, 0}),
                         [](const auto& info) { return info.param.Name; });

// The run is held inside task 0, so StopTasks(true) from this thread must return only after task 0
// has ended.
TEST_F(TaskComponentTest, WaitingStopReturnsWhenTheRunningTaskHasEnded) {
  ASSERT_NO_FATAL_FAILURE(Queue(Fixtures()));
  Tasks().PauseTasks();
  Tasks().StartTask(1);
  ASSERT_TRUE(Tasks().Tasks().Item(0).Running());
  Tasks().StopTasks(true);
  EXPECT_FALSE(Tasks().Tasks().Item(0).Running());
  EXPECT_TRUE(Tasks().Tasks().Item(0).Terminated());
  EXPECT_FALSE(Tasks().Tasks().Item(1).Running());
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(log_.Ends(), (std::vector<TTerminateInfo>{{0, false, false, ""},
                                                      {1, false, false, ""},
                                                      {2, false, false, ""},
                                                      kRunEnd}));
  EXPECT_TRUE(NothingConverted(Output(1)));
  EXPECT_TRUE(NothingConverted(Output(2)));
  EXPECT_TRUE(Tasks().AllDone());
  // A second stop when nothing runs must add no notices; the Drain gives any such notice 50 ms to
  // appear.
  Tasks().StopTasks(true);  // nothing left to stop
  Drain(50);
  EXPECT_EQ(log_.Ends().size(), 4u) << "one notice per task, one run end";

  // The next list runs without being resumed: the pause belonged to the old run.
  Tasks().ClearTasks();
  ASSERT_NO_FATAL_FAILURE(Queue(Fixtures(1)));
  Tasks().StartTask(1);
  // Six notices: the four from the stopped run, plus the new task and the new run end.
  ASSERT_TRUE(WaitFor([this] { return log_.Ends().size() == 6; }));
  EXPECT_EQ(log_.Ends()[4], (TTerminateInfo{0, true, false, ""}));
  EXPECT_EQ(log_.Ends()[5], kRunEnd);
}

TEST_F(TaskComponentTest, PausedRunHoldsAndResumedRunFinishes) {
  ASSERT_NO_FATAL_FAILURE(Queue(Fixtures()));
  std::atomic<bool> paused{false};
  log_.OnProgress([&](const TProgressInfo&) {
    // Only the first report pauses; the handler runs on the main thread, as
    // TriggerEventInMainThread is on by default.
    if (!paused.exchange(true)) Tasks().PauseTasks();
  });
  Tasks().StartTask(1);
  ASSERT_TRUE(WaitFor([&] { return paused.load(); }));
  // Serves queued calls for 400 ms, so a run that was not really held would go on and report.
  Drain(400);
  // Held either inside the first task or, had it just ended, at the start of
  // the second: never further.
  EXPECT_LE(log_.Ends().size(), 1u);
  for (const auto& p : log_.Progress()) EXPECT_LE(p.TaskIndex, 1);
  EXPECT_FALSE(Tasks().AllDone());

  Tasks().ResumeTasks();
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(log_.Ends(), (std::vector<TTerminateInfo>{{0, true, false, ""},
                                                      {1, true, false, ""},
                                                      {2, true, false, ""},
                                                      kRunEnd}));
}

// The run is held inside its only task, so the component stays working for all the calls below.
TEST_F(TaskComponentTest, MisuseWhileWorkingIsRefused) {
  ASSERT_NO_FATAL_FAILURE(Queue(Fixtures(1)));
  Tasks().PauseTasks();
  Tasks().StartTask(1);
  const struct {
    const char* Operation;
    std::function<void()> Call;
  } cases[] = {
      {"AddTask", [&] { Tasks().AddTask(Fixture("clip.avi")); }},
      {"SetOutputFile", [&] { Tasks().SetOutputFile(0, Output(5), SmallOutput()); }},
      {"RemoveTask", [&] { Tasks().RemoveTask(0); }},
      {"StartTask", [&] { Tasks().StartTask(1); }},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MisuseText(c.Call), std::string("Cannot ") + c.Operation + " while working.");
  // ClearTasks is refused while a task runs, but allowed once the run has ended.
  EXPECT_EQ(MisuseText([&] { Tasks().ClearTasks(); }), "Cannot ClearTasks while working.");
  EXPECT_EQ(Tasks().TaskCount(), 1);
  EXPECT_EQ(Tasks().Tasks().Item(0).Outputs().size(), 1u);

  Tasks().ResumeTasks();
  ASSERT_TRUE(WaitForRunEnd());
  // Ended, but still the run's list until it is cleared.
  for (const auto& c : cases)
    EXPECT_EQ(MisuseText(c.Call), std::string("Cannot ") + c.Operation + " while working.");
  EXPECT_EQ(MisuseText([&] { Tasks().ClearTasks(); }), "");
  // After ClearTasks the list is empty, so the new task gets index 0.
  EXPECT_EQ(Tasks().AddTask(Fixture("clip.avi")), 0);
}

TEST_F(TaskComponentTest, DestroyingTheComponentStopsItsRun) {
  ASSERT_NO_FATAL_FAILURE(Queue(Fixtures()));
  Tasks().PauseTasks();
  Tasks().StartTask(1);
  // The run is held in task 0 when the component is destroyed. All notices must have arrived by
  // the time reset returns, since the log is read with no waiting.
  tasks_.reset();
  EXPECT_EQ(log_.EndIndices(), (std::vector<int>{0, 1, 2, -1}));
}

// --- event records ---

TEST_F(TaskComponentTest, ProgressRecordsCarryTheTasksFigures) {
  ASSERT_NO_FATAL_FAILURE(Queue(Fixtures(1)));
  // 50 is raised to 100. The task then holds 100000, a thousand times the component's value.
  Tasks().SetProgressInterval(50);
  Tasks().StartTask(1);
  EXPECT_EQ(Tasks().Tasks().Item(0).ProgressInterval, 100000);
  ASSERT_TRUE(WaitForRunEnd());
  const auto progress = log_.Progress();
  ASSERT_FALSE(progress.empty());
  for (const auto& p : progress) {
    EXPECT_EQ(p.TaskIndex, 0);
    // Each report carries the source's total of 2000000, and the last one's CurrentDuration must
    // be within 100000 of it.
    EXPECT_EQ(p.TotalDuration, 2000000);
    EXPECT_GE(p.CurrentDuration, 10000);
  }
  const TProgressInfo& last = progress.back();
  EXPECT_EQ(last.FileIndex, -1);
  // The fixture gives 50 frames; the hook test expects 50 calls, one per frame.
  EXPECT_EQ(last.FrameNumber, 50);
  EXPECT_GE(last.FPS, 0);
  EXPECT_GT(last.Quality, 0.0f);
  EXPECT_GT(last.BitRate, 0.0f);
  EXPECT_GT(last.TotalSize, 0);
  // The reported size can be no larger than the file finally written.
  EXPECT_LE(last.TotalSize, int64_t(fs::file_size(Output(0))));
  EXPECT_NEAR(double(last.CurrentDuration), 2000000.0, 100000.0);
}

TEST_F(TaskComponentTest, PreviewRecordsShowTheEncodedPicture) {
  Tasks().SetPreviewBitmap(true);
  ASSERT_NO_FATAL_FAILURE(Queue(Fixtures(2)));
  struct TSeen {
    int TaskIndex, FrameNumber, Width, Height;
    int64_t PTS;
    bool OnMain, Drawn;
  };
  std::mutex mutex;
  std::vector<TSeen> seen;
  Tasks().OnPreviewBitmap = [&](TCustomDOdiduZER&, TPreviewInfo info) {
    // The ASSERT leaves only this handler call, which is allowed because the lambda returns void.
    ASSERT_NE(info.Bitmap, nullptr);
    const FrameBitmap& b = *info.Bitmap;
    // Counts as drawn if any byte in Stride x Height is non-zero. An all-black bitmap would fail
    // this check.
    const bool drawn = std::any_of(b.Bits(), b.Bits() + size_t(b.Stride()) * size_t(b.Height()),
                                   [](uint8_t v) { return v != 0; });
    std::lock_guard lock(mutex);
    seen.push_back({info.TaskIndex, info.FrameNumber, b.Width(), b.Height(), info.PTS, IsMainThread(), drawn});
  };
  Tasks().StartTask(1);
  ASSERT_TRUE(WaitForRunEnd());
  std::lock_guard lock(mutex);
  ASSERT_FALSE(seen.empty());
  std::set<int> tasksSeen;
  for (const auto& s : seen) {
    tasksSeen.insert(s.TaskIndex);
    EXPECT_GE(s.FrameNumber, 1);
    EXPECT_EQ(s.Width, 160);
    EXPECT_EQ(s.Height, 120);
    EXPECT_GE(s.PTS, 0);
    // TriggerEventInMainThread is on by default, so preview events come on the main thread.
    EXPECT_TRUE(s.OnMain);
    EXPECT_TRUE(s.Drawn);
  }
  EXPECT_EQ(tasksSeen, (std::set<int>{0, 1}));
}

// KeepUpdate is written back to Update, and StopAtFirst to StopHook, after each frame. ExpectRed
// tells whether the first output frame should be red.
struct THookCase {
  const char* Name;
  bool KeepUpdate;
  bool StopAtFirst;
  bool ExpectRed;
};

class CustomHookTest : public TaskComponentTest, public ::testing::WithParamInterface<THookCase> {};

TEST_P(CustomHookTest, HandlerPaintsIntoTheOutput) {
  const THookCase& c = GetParam();
  ASSERT_EQ(Tasks().AddTask(Fixture("clip.mp4")), 0);
  TOutputOptions o = SmallOutput();
  o.CustomHook = true;
  ASSERT_TRUE(Tasks().SetOutputFile(0, Output(0), o)) << Tasks().LastErrMsg();

  std::atomic<int> calls{0}, onMain{0}, firstFrame{0};
  std::atomic<bool> entryFlagsRight{true};
  Tasks().OnCustomHook = [&](TCustomDOdiduZER&, PHookInfo info) {
    // calls++ returns the old value, so only the first call records its frame number, which must
    // be 1.
    if (calls++ == 0) firstFrame = info->FrameNumber;
    onMain += IsMainThread();
    // On entry, each call must see task 0, Update true, StopHook false and a non-negative PTS.
    if (info->TaskIndex != 0 || !info->Update || info->StopHook || info->PTS < 0) entryFlagsRight = false;
    FrameBitmap& b = *info->Bitmap;
    // The hook's bitmap is expected at 320 x 240, not the output's 160 x 120.
    if (b.Width() != 320 || b.Height() != 240) entryFlagsRight = false;
    for (int y = 0; y < b.Height(); ++y) {
      uint8_t* row = b.Row(y);
      for (int x = 0; x < b.Width(); ++x) {
        // Each pixel is three bytes in B, G, R order, so these writes paint the whole frame pure
        // red.
        row[3 * x] = 0;        // blue
        row[3 * x + 1] = 0;    // green
        row[3 * x + 2] = 255;  // red
      }
    }
    // With Update false the painting is not used, and the output keeps the source's picture. With
    // StopHook true the hook is not called again, so calls stays at 1.
    info->Update = c.KeepUpdate;
    info->StopHook = c.StopAtFirst;
  };
  Tasks().StartTask(1);
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(log_.Ends().front(), (TTerminateInfo{0, true, false, ""}));
  EXPECT_EQ(calls, c.StopAtFirst ? 1 : 50);
  EXPECT_EQ(firstFrame, 1);
  EXPECT_EQ(onMain, 0) << "the hook stays on the task's thread";
  EXPECT_TRUE(entryFlagsRight);

  // The first output frame is decoded. StoppedAfterTheFirst still expects red, because the frame
  // painted by its single call is the first one.
  const auto mean = FirstFrameMeans(Output(0), 160, 120);
  ASSERT_GE(mean[0], 0) << "no picture decoded";
  if (c.ExpectRed) {
    EXPECT_GT(mean[0], 200);
    EXPECT_LT(mean[1], 50);
    EXPECT_LT(mean[2], 50);
  } else {
    // Green above 50 shows the frame is not the painted red, where green was 0.
    EXPECT_GT(mean[1], 50) << "the source's own picture";
  }
}

INSTANTIATE_TEST_SUITE_P(Hook, CustomHookTest,
                         ::testing::Values(THookCase{"Painted", true, false, true},
                                           THookCase{"NotUpdated", false, false, false},
                                           THookCase{"StoppedAfterTheFirst", true, true, true}),
                         [](const auto& info) { return info.param.Name; });

}  // namespace

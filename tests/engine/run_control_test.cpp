// Starting, stopping, pausing and ending jobs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "media/main_thread.h"
#include "support/engine.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

using namespace tavo;
namespace fs = std::filesystem;

namespace {

class RunControlTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Set in SetUp, before any test body, so every notice is counted, including one raised by a
    // failed Start; the tests expect exactly one per job.
    Job().OnTerminate = [this](TCustomFFmpeg&) { ++notices_; };
  }
  void Prepare(const std::string& output = "out.mkv") {
    // Each prepared job converts the same fixture clip to mpeg4 video, writing into the fixture's
    // own temp directory.
    ASSERT_TRUE(Job().AddInputFile(Fixture("clip.mp4"))) << Job().LastErrMsg();
    Job().ParseOption("vcodec", "mpeg4");
    ASSERT_GT(Job().AddOutputFile(tmp_ / output), 0) << Job().LastErrMsg();
  }
  // Waits on the main thread the way the windows do, serving queued calls.
  template <typename F>
  bool WaitFor(F done, int ms = 20000) {
    // Polls up to ms times with a 1 ms sleep each, so the default gives at least about 20 s before
    // giving up.
    for (int i = 0; i < ms && !done(); ++i) {
      // Serving queued calls here is what lets callbacks passed to RunInMainThread from the job
      // run; without it a job waiting on the main thread would never move on.
      ProcessPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Checked once more, so a condition met during the last sleep still counts as done.
    return done();
  }
  std::atomic<int> notices_{0};
  TTempDir tmp_;
};

TEST_F(RunControlTest, MissingFilesFailAtStartWithOneNotice) {
  // With an output but no input, Start fails at once. The error text is both stored on the job and
  // logged at llQuiet, and the OnTerminate notice comes exactly once.
  TLogCapture log;
  ASSERT_GT(Job().AddOutputFile(tmp_ / "out.mkv"), 0);
  EXPECT_FALSE(Job().Start(false));
  EXPECT_TRUE(Job().HasError());
  EXPECT_EQ(Job().ErrorText(), "At least one input file must be specified");
  EXPECT_TRUE(log.Contains("At least one input file must be specified", llQuiet));
  EXPECT_EQ(notices_, 1);
  EXPECT_TRUE(Job().Terminated());
  // Once Terminated is true the job cannot start again, and a further Terminate raises no second
  // notice.
  EXPECT_FALSE(Job().Start(false)) << "a terminated job does not start again";
  Job().Terminate(true);
  EXPECT_EQ(notices_, 1);
  EXPECT_FALSE(fs::exists(tmp_ / "out.mkv")) << "an empty output is removed";

}

TEST_F(RunControlTest, NeverStartedJobGetsItsNoticeOnce) {
  // Terminate on a job that never started still gives the single notice; repeated Terminate and
  // Stop add none.
  Prepare();
  Job().Terminate(true);
  EXPECT_EQ(notices_, 1);
  EXPECT_TRUE(Job().Terminated());
  Job().Terminate(true);
  Job().Stop(true);
  EXPECT_EQ(notices_, 1);
}

TEST_F(RunControlTest, RunOnTheCallersThread) {
  Prepare();
  int reports = 0, last = 0;
  // An interval of 0 passes every report through. The final report carries file -1 with the whole
  // frame count and a non-zero size, and every report has the same total.
  Job().ProgressInterval = 0;
  Job().OnProgress = [&](TCustomFFmpeg&, int file, int frame, int, float, float, int64_t size, int64_t, int64_t total) {
    ++reports;
    if (file == -1) {
      ++last;
      EXPECT_EQ(frame, 50);
      EXPECT_GT(size, 0);
    }
    EXPECT_EQ(total, 2000000);
  };
  // Start(false) returns only when the conversion is over, so Completed and the single notice can
  // be checked straight after it.
  ASSERT_TRUE(Job().Start(false));
  EXPECT_TRUE(Job().Completed());
  EXPECT_FALSE(Job().HasError()) << Job().ErrorText();
  EXPECT_EQ(last, 1);
  EXPECT_GT(reports, 1);
  EXPECT_EQ(notices_, 1);
  EXPECT_FALSE(Job().Running());
}

TEST_F(RunControlTest, SuspendedStartReadsNothingUntilResumed) {
  Prepare();
  int frames = 0;
  Job().ProgressInterval = 0;
  Job().OnProgress = [&](TCustomFFmpeg&, int, int frame, int, float, float, int64_t, int64_t, int64_t) { frames = frame; };
  ASSERT_TRUE(Job().Start(true, tpLowest, true));
  // Nothing is reported within 200 ms of a suspended start, yet the job already counts as Running.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(frames, 0);
  EXPECT_TRUE(Job().Running());
  Job().Resume();
  EXPECT_TRUE(WaitFor([&] { return Job().Terminated(); }));
  Job().Stop(true);
  EXPECT_TRUE(Job().Completed());
  EXPECT_EQ(notices_, 1);
}

TEST_F(RunControlTest, StopWhileEventsWaitForTheMainThread) {
  // Every progress report needs the main thread; stopping from it must not deadlock.
  Prepare();
  std::atomic<int> reports{0};
  Job().ProgressInterval = 0;
  Job().OnProgress = [&](TCustomFFmpeg&, int, int, int, float, float, int64_t, int64_t, int64_t) {
    // Each report waits until the main thread runs it, which only happens while WaitFor serves
    // queued calls.
    RunInMainThread([&] { ++reports; });
  };
  Job().OnTerminate = [this](TCustomFFmpeg&) { RunInMainThread([this] { ++notices_; }); };
  ASSERT_TRUE(Job().Start(true));
  ASSERT_TRUE(WaitFor([&] { return reports > 2; }));
  // Called on the main thread while the job may be blocked waiting for it; the test expects Stop
  // to return and the run to end without error.
  Job().Stop(true);
  EXPECT_FALSE(Job().Running());
  EXPECT_FALSE(Job().Completed()) << "stopped before the end";
  EXPECT_FALSE(Job().HasError()) << Job().ErrorText();
  EXPECT_EQ(notices_, 1);
  // Not a whole conversion: nothing is left of it.
  EXPECT_FALSE(fs::exists(tmp_ / "out.mkv"));
  EXPECT_FALSE(fs::exists(tmp_ / "out.mkv.partial"));
}

TEST_F(RunControlTest, PausedJobHoldsAndResumes) {
  Prepare();
  std::atomic<int> reports{0};
  Job().ProgressInterval = 0;
  Job().OnProgress = [&](TCustomFFmpeg&, int, int, int, float, float, int64_t, int64_t, int64_t) { ++reports; };
  ASSERT_TRUE(Job().Start(true));
  ASSERT_TRUE(WaitFor([&] { return reports > 0; }));
  Job().Pause();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Sampled 100 ms after Pause so that reports already under way have arrived; one more is still
  // allowed below.
  const int held = reports;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LE(reports, held + 1) << "a paused job goes on";
  EXPECT_TRUE(Job().Paused());
  Job().Resume();
  ASSERT_TRUE(WaitFor([&] { return Job().Terminated(); }));
  Job().Stop(true);
  EXPECT_TRUE(Job().Completed());
}

}  // namespace

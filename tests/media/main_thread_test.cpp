/*
 * Checks the helpers that move work onto the main thread, which is the thread running these tests.
 * RunInMainThread makes a worker wait until the main thread runs its call inside
 * ProcessPendingMessages, or runs the call at once when already on the main thread.
 * PostToMainThread queues a call without waiting. WaitServingBlockedCalls lets the main thread
 * wait while it serves only blocked calls. Each worker test pumps ProcessPendingMessages until the
 * worker sets its flag, then joins the worker.
 */
#include "media/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace tavo;

TEST(MainThread, WorkerBlocksUntilTheMainThreadRunsTheCall) {
  ASSERT_TRUE(IsMainThread());
  std::atomic<bool> returned{false};
  std::thread::id ranOn;
  std::thread worker([&] {
    EXPECT_FALSE(IsMainThread());
    RunInMainThread([&] { ranOn = std::this_thread::get_id(); });
    returned = true;
  });
  // 50 ms with no pumping, and the worker must still be blocked.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned) << "the worker went on before the main thread ran its call";
  while (!returned) ProcessPendingMessages();
  worker.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(MainThread, OnTheMainThreadTheCallRunsDirectly) {
  int n = 0;
  RunInMainThread([&] { ++n; });
  EXPECT_EQ(n, 1);
}

TEST(MainThread, ErrorsReachTheCaller) {
  std::string caught;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    try {
      // An exception thrown by the call on the main thread is rethrown in the worker that asked
      // for it.
      RunInMainThread([] { throw std::runtime_error("boom"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    finished = true;
  });
  while (!finished) ProcessPendingMessages();
  worker.join();
  EXPECT_EQ(caught, "boom");
}

TEST(MainThread, DispatcherIsWokenAndPumped) {
  std::atomic<int> wakes{0};
  int pumps = 0;
  // The wake callback runs on the worker, hence the atomic counter, and runs once per blocked
  // call. The pump callback runs during draining. Resetting with {} keeps later tests free of it.
  SetMainThreadDispatcher({[&] { ++wakes; }, [&] { ++pumps; }});
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    RunInMainThread([] {});
    finished = true;
  });
  while (!finished) ProcessPendingMessages();
  worker.join();
  SetMainThreadDispatcher({});
  EXPECT_EQ(wakes.load(), 1);
  EXPECT_GE(pumps, 1);
}

TEST(MainThread, PostedCallsRunInOrderAndTheWorkerGoesOn) {
  std::vector<int> ran;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) PostToMainThread([&ran, i] { ran.push_back(i); });
  });
  worker.join();  // it never waited for the main thread
  EXPECT_TRUE(ran.empty());
  // Posting from the main thread queues as well, so the call does not run here.
  PostToMainThread([&] { ran.push_back(3); });  // on the main thread too: queued, not run here
  EXPECT_TRUE(ran.empty());
  ProcessPendingMessages();
  // Calls run in the order they were posted, worker's calls and main thread's alike.
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
}

// A wait of the main thread for a worker that needs the main thread first:
// the worker's call runs, posted calls wait for the next drain.
TEST(MainThread, WaitServesBlockedCallsOnly) {
  std::atomic<bool> finished{false};
  bool posted = false, blocked = false;
  std::thread worker([&] {
    PostToMainThread([&] { posted = true; });
    RunInMainThread([&] { blocked = true; });
    finished = true;
    // Wakes the wait so it checks its condition again after finished is set.
    WakeMainThreadWait();
  });
  WaitServingBlockedCalls([&] { return finished.load(); });
  worker.join();
  EXPECT_TRUE(blocked);
  EXPECT_FALSE(posted) << "a wait ran a posted call";
  ProcessPendingMessages();
  EXPECT_TRUE(posted);
  // When the condition never becomes true, the wait returns false once its timeout has passed.
  EXPECT_FALSE(WaitServingBlockedCalls([] { return false; }, std::chrono::milliseconds(20)));
}

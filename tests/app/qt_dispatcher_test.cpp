// RunInMainThread from a worker reaches the GUI thread through Qt's loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <atomic>
#include <thread>

#include "media/main_thread.h"

namespace tavo {
namespace {

TEST(QtDispatcher, WorkerCallRunsOnTheGuiThreadWhileItSpinsTheEventLoop) {
  std::atomic<bool> ran{false};
  bool on_gui_thread = false;
  std::thread worker([&] {
    RunInMainThread([&] { on_gui_thread = IsMainThread(); });
    ran = true;
  });
  QElapsedTimer timer;
  timer.start();
  while (!ran && timer.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(on_gui_thread);
}

}  // namespace
}  // namespace tavo

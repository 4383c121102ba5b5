#pragma once
// Runs the queued tasks of a task component to the end of the run, draining
// main-thread calls meanwhile; the outcome of each task by index.
#include <unistd.h>

#include <map>

#include "engine/task_component.h"
#include "media/main_thread.h"

inline std::map<int, tavo::TTerminateInfo> RunTasks(tavo::TCustomDOdiduZER& component, int parallel) {
  std::map<int, tavo::TTerminateInfo> ends;
  bool ended = false;
  component.OnTerminate = [&](tavo::TCustomDOdiduZER&, tavo::TTerminateInfo info) {
    if (info.TaskIndex < 0)
      ended = true;
    else
      ends[info.TaskIndex] = info;
  };
  component.StartTask(parallel);
  while (!ended) {
    tavo::ProcessPendingMessages();
    ::usleep(10000);
  }
  component.OnTerminate = nullptr;
  return ends;
}

/*
 * Sets the calling thread's scheduling class and its nice level.
 */
#include "media/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavo {

void ApplyThreadPriority(TThreadPriority priority) {
  // setpriority with PRIO_PROCESS and a thread id changes only that thread; its result is not
  // checked.
  const pid_t tid = pid_t(::syscall(SYS_gettid));
  sched_param param{};
  if (priority == tpIdle) {
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
    return;
  }
  pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
  const int nice = priority == tpLowest ? 10 : priority == tpLower ? 5 : 0;
  ::setpriority(PRIO_PROCESS, id_t(tid), nice);
}

}  // namespace tavo

// main() of the window tests: a QApplication with the main-thread dispatcher
// installed. Tests labelled "xvfb" get a private virtual X server, so they run
// the same on a desktop and on a machine without a display.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "widgets/qt_dispatcher.h"

namespace {

#ifdef TAVO_TEST_XVFB
pid_t StartXvfb() {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    // The read end may itself be fd 3: close it before the write end takes 3.
    close(fds[0]);
    if (fds[1] != 3) {
      dup2(fds[1], 3);
      close(fds[1]);
    }
    // A 4K screen: windows at twice the scale get the room they get on a real one.
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "3840x2160x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    std::fprintf(stderr, "gui_main: Xvfb did not start\n");
    return -1;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return pid;
}
#endif

bool ListingOnly(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bool listing = ListingOnly(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();
  pid_t xvfb = 0;
#ifdef TAVO_TEST_XVFB
  if (!std::getenv("TAVO_TEST_DISPLAY")) {
    xvfb = StartXvfb();
    if (xvfb < 0) return 1;
  } else {
    setenv("DISPLAY", std::getenv("TAVO_TEST_DISPLAY"), 1);
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
#else
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
  int result;
  {
    QApplication app(argc, argv);
    tavo::InstallQtMainThreadDispatcher();
    result = RUN_ALL_TESTS();
  }
  if (xvfb > 0) {
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
  }
  return result;
}

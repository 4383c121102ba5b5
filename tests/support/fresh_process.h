#pragma once
// Runs a check in a new process of its own (the test binary re-executed for
// that one test), for state that is process-wide: loaded libraries, bindings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// body: a callable returning "" when every check passed, else what failed.
#define EXPECT_IN_FRESH_PROCESS(body)                                  \
  do {                                                                 \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                    \
    EXPECT_EXIT(                                                       \
        {                                                              \
          std::string failure_ = (body)();                             \
          if (!failure_.empty()) std::fprintf(stderr, "%s\n", failure_.c_str()); \
          std::fflush(stderr);                                         \
          _exit(failure_.empty() ? 0 : 1);                             \
        },                                                             \
        ::testing::ExitedWithCode(0), "");                             \
  } while (0)

// Collects failed expectations inside such a body.
class TChecks {
 public:
  void operator()(bool ok, const std::string& what) {
    if (!ok) failures_ += what + "\n";
  }
  template <typename A, typename B>
  void Eq(const A& actual, const B& expected, const std::string& what) {
    if (!(actual == expected)) failures_ += what + "\n";
  }
  std::string Result() const { return failures_; }

 private:
  std::string failures_;
};

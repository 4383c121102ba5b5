#pragma once
// Checks for programming errors that stay on in release builds: a failed check
// raises std::logic_error naming the unit, like an assertion that can be caught.
#include <stdexcept>
#include <string>

#define TAVO_ASSERT(cond, unit)                                                                  \
  do {                                                                                           \
    if (!(cond)) throw std::logic_error(std::string("Assertion failed: " #cond " (") + unit + ")"); \
  } while (0)

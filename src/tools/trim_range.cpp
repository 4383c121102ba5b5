/*
 * Turns a chosen range into the row's trim fields and the length to show.
 */
#include "tools/trim_range.h"

namespace tavo {

std::optional<int64_t> StoreTrimRange(int64_t start, int64_t end, int64_t duration, TlvFilesRecord& row) {
  const bool valid = start >= 0 && end > 0 && start < end && end <= duration;
  const int64_t length = valid ? end - start : duration;
  if (length <= 0) {
    row.TrimStart = 0;
    row.TrimLength = 0;
    return std::nullopt;
  }
  row.TrimStart = start > 0 ? start : 0;
  // E.g. 2 s to 5 s of a 10 s file stores 3 s; 0 to 9,999,500 µs stores 0, being within 1 ms of
  // the whole.
  row.TrimLength = (length < 1000 || duration - length < 1000 || length == duration) ? 0 : length;
  return length;
}

}  // namespace tavo

#pragma once
// How a chosen trim range goes into a row.
#include <cstdint>
#include <optional>

#include "profiles/file_record.h"

namespace tavo {

// Stores start..end of a file of the given duration (all microseconds) as the
// row's TrimStart and TrimLength. Returns the length the "Trimmed Length" cell
// shows, or nothing when the cell stays as it is. An invalid range falls back
// to start..end of file; lengths within 1 ms of nothing or of the whole file
// are stored as 0 (to the end).
std::optional<int64_t> StoreTrimRange(int64_t start, int64_t end, int64_t duration, TlvFilesRecord& row);

}  // namespace tavo

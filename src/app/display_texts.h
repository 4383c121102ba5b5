#pragma once
// Texts the main and progress windows show for times, sizes and file names.
#include <QString>
#include <cstdint>

namespace tavo {

// A duration rounded to whole seconds: "H:MM:SS" (hours without leading zeros).
QString FormatClock(int64_t microseconds);
// A play position: "HH:MM:SS.mmm", each part by truncating division.
QString FormatPlayPosition(int64_t microseconds);
// A source path for the progress window: whole when shorter than 51
// characters, else its first 44 characters, ".." and its extension.
QString ShortFileText(const QString& path);
// Percent of current in total (64-bit integer division), -1 when total <= 0.
int ProgressPercent(int64_t current, int64_t total);

}  // namespace tavo

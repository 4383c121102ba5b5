#pragma once
// Texts the main and progress windows show for times, sizes and file names.
#include <QFontMetrics>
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
// A path that fits width: whole when it fits, else the start of its folder,
// an ellipsis and the whole file name (rows of one folder stay apart), and
// when even the name is too wide, the name elided in its middle so that its
// extension shows.
QString ElidePath(const QFontMetrics& metrics, const QString& path, int width);
// Percent of current in total (64-bit integer division), -1 when total <= 0.
int ProgressPercent(int64_t current, int64_t total);
// A time reached or a length for the progress window: whole seconds ("12
// Second"), with tenths when the file is shorter than a minute ("0.9 Second"),
// so that a short clip does not sit at 0 while it converts.
QString ProgressSecondsText(int64_t microseconds, int64_t fileLength);
// The progress window's file counter: "[3/12]" for one file at a time, the
// next after those ended; "[3-4/12]" while the 3rd and the 4th run at once.
QString FileCounterText(int ended, int running, int count);

}  // namespace tavo

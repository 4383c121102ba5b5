#pragma once
// Texts the trim, crop and watermark windows show, and the file list's
// "Trimmed Length" cell.
#include <QString>
#include <cstdint>
#include <string>

#include "profiles/file_record.h"

class QLabel;

namespace tavo {

// "HH:MM:SS.mmm" of microseconds; hours are not limited to two digits.
QString FormatTrimTime(int64_t t);
// "S.mmm" of microseconds.
QString FormatSecondsMs(int64_t t);

// Extension with its dot, as the file name ends ("" when it has none).
QString FileExtension(const QString& path);

// The source name as a label shows it: whole up to 50 characters, else its
// first 44, "..", the extension and two spaces (Shortened then set).
struct TSourceNameText {
  QString Text;
  bool Shortened = false;
};
TSourceNameText SourceNameText(const QString& path);
// Puts it into the trim or crop window's label: 290 pixels wide when
// shortened, cut further in its middle when even that does not fit (the
// extension stays), the full path as tool tip.
void ShowSourceName(QLabel& label, const QString& path);

// The watermark window's caption.
QString WaterMarkCaption(const QString& sourceFile);

// Whole seconds of a length in microseconds, as the list cell shows them.
std::string TrimmedLengthText(int64_t lengthMicroseconds);
// The "Trimmed Length" cell of a row: its stored trim length, else the
// whole duration.
std::string TrimmedLengthText(const TlvFilesRecord& row);

}  // namespace tavo

/*
 * Formats microsecond times, file extensions, shortened source names and trimmed lengths into the
 * strings the tool windows and the file list show. SourceNameText decides whether a path is
 * shortened. ShowSourceName then fixes the label's width and passes the text to ElidePath, so any
 * further cutting matches the label's real width.
 */
#include "widgets/tool_texts.h"

#include <QLabel>

#include "widgets/display_texts.h"

namespace tavo {

QString FormatTrimTime(int64_t t) {
  const int64_t h = t / 1000000 / 60 / 60;
  const int64_t m = (t / 1000000 / 60) % 60;
  const int64_t s = (t / 1000000) % 60;
  // Milliseconds are truncated, not rounded. For example, t = 3723456789 gives h=1, m=2, s=3,
  // ms=456, shown as "01:02:03.456".
  const int64_t ms = (t % 1000000) * 1000 / 1000000;
  return QString::asprintf("%.2lld:%.2lld:%.2lld.%.3lld", static_cast<long long>(h), static_cast<long long>(m),
                           static_cast<long long>(s), static_cast<long long>(ms));
}

QString FormatSecondsMs(int64_t t) {
  return QString::asprintf("%lld.%.3lld", static_cast<long long>(t / 1000000),
                           static_cast<long long>((t / 1000) % 1000));
}

QString FileExtension(const QString& path) {
  const qsizetype dot = path.lastIndexOf('.');
  const qsizetype slash = path.lastIndexOf('/');
  // A dot before the last slash belongs to a folder name, so "a.b/c" has no extension.
  if (dot < 0 || dot < slash) return {};
  return path.mid(dot);
}

TSourceNameText SourceNameText(const QString& path) {
  if (path.size() <= 50) return {path, false};
  // For a 60-character path, this gives 44 characters, "..", ".mp4" and two spaces: 52 characters
  // in all.
  return {path.left(44) + ".." + FileExtension(path) + "  ", true};
}

void ShowSourceName(QLabel& label, const QString& path) {
  const TSourceNameText name = SourceNameText(path);
  // The width is fixed before contentsRect is read, so the elision below measures against the 290
  // pixels.
  if (name.Shortened) label.setFixedWidth(290);
  label.setText(ElidePath(label.fontMetrics(), name.Text, label.contentsRect().width()));
  label.setToolTip(path);
}

QString WaterMarkCaption(const QString& sourceFile) {
  if (sourceFile.size() < 56) return "Water Mark  " + sourceFile;
  return "Water Mark  " + sourceFile.left(50) + ".." + FileExtension(sourceFile) + "  ";
}

std::string TrimmedLengthText(int64_t lengthMicroseconds) { return std::to_string(lengthMicroseconds / 1000000); }

std::string TrimmedLengthText(const TlvFilesRecord& row) {
  // A trim length of zero or less counts as not trimmed, and the whole duration in seconds is
  // shown instead.
  if (row.TrimLength > 0) return TrimmedLengthText(row.TrimLength);
  return std::to_string(row.DurationSecs);
}

}  // namespace tavo

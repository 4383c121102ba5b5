#include "widgets/display_texts.h"

#include <QFileInfo>
#include <algorithm>

#include "media/text_utils.h"

namespace tavo {

QString FormatClock(int64_t microseconds) {
  // Whole microseconds: rounding in double keeps a half second a half.
  return QString::fromStdString(ClockText(double((std::max<int64_t>(microseconds, 0) + 500000) / 1000000)));
}

QString FormatPlayPosition(int64_t microseconds) {
  const int64_t ms = std::max<int64_t>(microseconds, 0) / 1000;
  return QString::asprintf("%.2d:%.2d:%.2d.%.3d", int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60),
                           int(ms % 1000));
}

QString ShortFileText(const QString& path) {
  if (path.size() < 51) return path;
  const QString suffix = QFileInfo(path).suffix();
  return path.left(44) + ".." + (suffix.isEmpty() ? QString() : "." + suffix);
}

// A label sizes itself by the text's bounding box, which can be a pixel wider
// than its advance; a text that fits by both is never clipped.
static int TextWidth(const QFontMetrics& metrics, const QString& text) {
  const QRect room(0, 0, 1 << 20, 1 << 12);
  return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(room, Qt::TextSingleLine, text).width());
}

QString ElidePath(const QFontMetrics& metrics, const QString& path, int width) {
  if (TextWidth(metrics, path) <= width) return path;
  const QString ellipsis(QChar(0x2026));
  const int slash = int(path.lastIndexOf('/'));
  const QString tail = ellipsis + path.mid(slash);  // the ellipsis and "/name"
  if (slash <= 0 || TextWidth(metrics, tail) > width)
    return metrics.elidedText(path.mid(slash + 1), Qt::ElideMiddle, width);
  // The most characters of the folder kept in front that still fit.
  int fits = 0, tooMany = slash;
  while (tooMany - fits > 1) {
    const int keep = (fits + tooMany) / 2;
    (TextWidth(metrics, path.left(keep) + tail) <= width ? fits : tooMany) = keep;
  }
  return path.left(fits) + tail;
}

int ProgressPercent(int64_t current, int64_t total) {
  if (total <= 0) return -1;
  return int(std::clamp<int64_t>(current * 100 / total, 0, 100));
}

QString ProgressSecondsText(int64_t microseconds, int64_t fileLength) {
  microseconds = std::max<int64_t>(microseconds, 0);
  if (fileLength > 0 && fileLength < 60 * int64_t(1000000))
    return QString::number(microseconds / 100000 / 10.0, 'f', 1) + " Second";
  return QString::number(microseconds / 1000000) + " Second";
}

QString FileCounterText(int ended, int running, int count) {
  const int first = std::min(ended + 1, std::max(count, 1));
  const int last = std::min(ended + std::max(running, 1), std::max(count, 1));
  if (last <= first) return QString("[%1/%2]").arg(first).arg(count);
  return QString("[%1-%2/%3]").arg(first).arg(last).arg(count);
}

}  // namespace tavo

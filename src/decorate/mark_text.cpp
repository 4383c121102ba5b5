// The watermark text: one line in the font's colour, without background.
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "decorate/decoration_renderer.h"
#include "decorate/frame_image.h"

namespace tavo {
namespace {

// Points at 96 dots per inch; a text taller than any frame is of no use and
// would only cost time.
int PixelSize(int points) {
  if (points <= 0) points = TMarkFont{}.Size;
  return std::clamp(int(std::lround(points * 96.0 / 72.0)), 1, 4096);
}

}  // namespace

QFont MarkQFont(const TMarkFont& font) {
  QFont f(QString::fromStdString(font.Name));
  f.setPixelSize(PixelSize(font.Size));
  f.setBold(font.Bold);
  f.setItalic(font.Italic);
  f.setUnderline(font.Underline);
  f.setStrikeOut(font.StrikeOut);
  return f;
}

QColor MarkColour(uint32_t color) { return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)); }

void DrawMarkText(FrameBitmap& frame, const std::string& text, const TMarkFont& font, int x, int y) {
  if (!HasPixels(frame) || text.empty()) return;
  QImage image = FrameImage(frame);
  QPainter painter(&image);
  const QFont f = MarkQFont(font);
  painter.setFont(f);
  painter.setPen(MarkColour(font.Color));
  painter.setBackgroundMode(Qt::TransparentMode);
  // (x, y) is the top-left corner of the text's line, not its baseline.
  painter.drawText(QPointF(x, double(y) + QFontMetricsF(f, &image).ascent()), QString::fromStdString(text));
}

}  // namespace tavo

/*
 * Draws the profile list's pictures with QPainter into transparent pixmaps: a rounded square in a
 * per-category colour with the category name's first letter, and a small triangle showing a header
 * row's expand state.
 */
#include "app/profile_icons.h"

#include <QPainter>
#include <QPainterPath>

#include "profiles/profile_catalogue.h"

namespace tavo {

QPixmap CategoryIcon(int category) {
  QPixmap icon(kCategoryIconSize, kCategoryIconSize);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.setRenderHint(QPainter::Antialiasing);
  // Neighbouring categories get clearly different hues.
  const QColor fill = QColor::fromHsv((category * 137) % 360, 150, 200);
  p.setPen(fill.darker(140));
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(1.5, 1.5, 17, 17), 4, 4);
  const std::string_view name = CategoryName(category);
  QFont font = p.font();
  font.setPixelSize(11);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  // An empty category name leaves the square without a letter.
  p.drawText(QRect(0, 0, kCategoryIconSize, kCategoryIconSize), Qt::AlignCenter,
             name.empty() ? QString() : QString(QChar(name.front())).toUpper());
  return icon;
}

QPixmap ExpandGlyph(int glyph) {
  QPixmap picture(12, 12);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(70, 70, 70));
  QPainterPath path;
  // Any glyph value other than 0 draws the downward triangle.
  if (glyph == 0) {
    path.moveTo(3.5, 2);
    path.lineTo(9.5, 6);
    path.lineTo(3.5, 10);
  } else {
    path.moveTo(2, 3.5);
    path.lineTo(10, 3.5);
    path.lineTo(6, 9.5);
  }
  path.closeSubpath();
  p.drawPath(path);
  return picture;
}

}  // namespace tavo

#pragma once
// Pictures of the profile list, drawn in code: a 20 x 20 icon per category
// and the expand / collapse glyphs of the header rows.
#include <QPixmap>

namespace tavo {

inline constexpr int kCategoryIconSize = 20;

QPixmap CategoryIcon(int category);
// Glyph 0 (collapsed, points right) or 1 (expanded, points down).
QPixmap ExpandGlyph(int glyph);

}  // namespace tavo

#pragma once
// Colours shared by the lists and drop-down boxes that draw their own rows.
#include <QColor>

namespace tavo {

inline const QColor kRowSelectedFill(185, 204, 236);
inline const QColor kRowSelectedFrame(122, 160, 218);
// The profile list and its field.
inline const QColor kProfileListBackground(246, 247, 248);

}  // namespace tavo

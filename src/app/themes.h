#pragma once
// The seven colour themes of the Skin menu. A theme is applied to the whole
// application (palette and style sheet), so every window takes it.
#include <QColor>
#include <QStringList>

namespace tavo {

inline constexpr int kThemeCount = 7;

// "Default", "Gray", "Orange", "Purple", "Red", "Green", "Light blue".
const QStringList& ThemeNames();

// Applies theme index (0..6) application-wide; other values are refused (false).
bool ApplyTheme(int index);
// The applied theme, -1 before any.
int CurrentTheme();

// Background of the file list's odd rows for a theme (-1: no theme).
QColor StripeColor(int theme);

}  // namespace tavo

/*
 * Seven colour themes, each made of three colours, applied to the whole application as a palette
 * plus a style sheet built from those colours. ApplyTheme records the index as a dynamic property
 * on the application object, and CurrentTheme reads it back from there. StripeColor gives each
 * theme's row stripe. The theme table, ThemeNames and the stripe table are indexed alike and must
 * keep the same order and kThemeCount entries.
 */
#include "app/themes.h"

#include <QApplication>
#include <QPalette>
#include <QVariant>

namespace tavo {
namespace {

// This is the name of the dynamic property on qApp that holds the applied index.
constexpr char kThemeProperty[] = "tavoTheme";

struct TTheme {
  QColor Base;    // window and button face
  QColor Accent;  // selection, bars, headers
  QColor Dark;    // frames and pressed faces
};

// Colours of each theme, in the order of ThemeNames().
const TTheme& Theme(int index) {
  static const TTheme themes[kThemeCount] = {
      {QColor(236, 240, 250), QColor(86, 128, 204), QColor(122, 160, 218)},   // Default
      {QColor(240, 240, 240), QColor(118, 118, 118), QColor(160, 160, 160)},  // Gray
      {QColor(252, 244, 228), QColor(226, 132, 32), QColor(230, 170, 100)},   // Orange
      {QColor(248, 236, 246), QColor(150, 78, 160), QColor(190, 140, 196)},   // Purple
      {QColor(250, 234, 234), QColor(196, 52, 52), QColor(222, 130, 130)},    // Red
      {QColor(234, 248, 234), QColor(58, 150, 68), QColor(130, 196, 136)},    // Green
      {QColor(232, 244, 250), QColor(54, 150, 206), QColor(128, 190, 226)},   // Light blue
  };
  // The index is not checked here; ApplyTheme checks it against 0..kThemeCount-1 before calling.
  return themes[index];
}

QPalette ThemePalette(const TTheme& t) {
  QPalette p;
  p.setColor(QPalette::Window, t.Base);
  p.setColor(QPalette::WindowText, Qt::black);
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::AlternateBase, t.Base);
  p.setColor(QPalette::Text, Qt::black);
  // Button faces are Base made 3% lighter (QColor::lighter takes a percentage).
  p.setColor(QPalette::Button, t.Base.lighter(103));
  p.setColor(QPalette::ButtonText, Qt::black);
  p.setColor(QPalette::Highlight, t.Accent);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, t.Accent.darker(130));
  // Only the three text roles get a disabled colour; the other disabled roles keep Qt's defaults.
  p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(150, 150, 150));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(150, 150, 150));
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(150, 150, 150));
  return p;
}

QString ThemeStyleSheet(const TTheme& t) {
  // QColor::name gives the "#rrggbb" form the style sheet needs.
  const QString base = t.Base.name(), accent = t.Accent.name(), dark = t.Dark.name();
  const QString light = t.Base.lighter(104).name(), pressed = t.Dark.lighter(130).name();
  // The multi-argument arg fills %1 to %6 in order: base, accent, dark, light, pressed, and a
  // darker accent for group titles.
  return QStringLiteral(
             "QMenuBar { background: %1; }"
             "QMenuBar::item:selected, QMenu::item:selected { background: %2; color: white; }"
             "QToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 white, stop:1 %1);"
             " border-bottom: 1px solid %3; spacing: 2px; }"
             "QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 white, stop:1 %4);"
             " border: 1px solid %3; border-radius: 3px; padding: 3px 10px; }"
             "QPushButton:hover { border-color: %2; }"
             "QPushButton:pressed { background: %5; }"
             "QPushButton:disabled { color: #969696; border-color: #c8c8c8; }"
             "QGroupBox { border: 1px solid %3; border-radius: 4px; margin-top: 1.1em; }"
             "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; color: %6; }"
             "QHeaderView::section { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 white,"
             " stop:1 %1); border: none; border-right: 1px solid %3; border-bottom: 1px solid %3;"
             " padding: 2px 4px; }"
             "QProgressBar { border: 1px solid %3; border-radius: 3px; background: white; text-align: center; }"
             "QProgressBar::chunk { background: %2; }")
      .arg(base, accent, dark, light, pressed, t.Accent.darker(140).name());
}

}  // namespace

const QStringList& ThemeNames() {
  static const QStringList names = {"Default", "Gray", "Orange", "Purple", "Red", "Green", "Light blue"};
  return names;
}

bool ApplyTheme(int index) {
  // qApp is null before the QApplication exists, and then nothing can be applied.
  if (index < 0 || index >= kThemeCount || !qApp) return false;
  const TTheme& t = Theme(index);
  QApplication::setPalette(ThemePalette(t));
  // The style sheet is set after the palette. Its rules take precedence for the widgets they name,
  // such as buttons and menus.
  qApp->setStyleSheet(ThemeStyleSheet(t));
  qApp->setProperty(kThemeProperty, index);
  return true;
}

int CurrentTheme() {
  if (!qApp) return -1;
  const QVariant v = qApp->property(kThemeProperty);
  // The property is invalid until ApplyTheme has succeeded once, which gives -1.
  return v.isValid() ? v.toInt() : -1;
}

QColor StripeColor(int theme) {
  static const QColor stripes[kThemeCount] = {
      QColor(226, 230, 246), QColor(236, 236, 236), QColor(248, 242, 224), QColor(246, 230, 241),
      QColor(247, 225, 225), QColor(226, 247, 225), QColor(225, 240, 247),
  };
  // Any index outside the table, -1 included, gets a neutral grey.
  if (theme < 0 || theme >= kThemeCount) return QColor(235, 235, 235);
  return stripes[theme];
}

}  // namespace tavo

/*
 * Builds the colour combo box from the fixed named colours and then the current application
 * palette. Each item holds its colour as a 0xBBGGRR number in its data; ColourOfEntry reads that
 * number back and SelectColour searches it.
 */
#include "tools/colour_list.h"

#include <QApplication>
#include <QPalette>
#include <QPixmap>

#include "decorate/decoration_renderer.h"

namespace tavo {

namespace {

struct TNamedColour {
  const char* Name;
  uint32_t Bgr;
};

// Values are packed with red in the low byte, the same layout ToBgr produces from a QColor.
constexpr TNamedColour kColours[] = {
    {"Black", 0x000000},   {"Maroon", 0x000080},     {"Green", 0x008000},  {"Olive", 0x008080},
    {"Navy", 0x800000},    {"Purple", 0x800080},     {"Teal", 0x808000},   {"Gray", 0x808080},
    {"Silver", 0xC0C0C0},  {"Red", 0x0000FF},        {"Lime", 0x00FF00},   {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},    {"Fuchsia", 0xFF00FF},    {"Aqua", 0xFFFF00},   {"White", 0xFFFFFF},
    {"Money Green", 0xC0DCC0}, {"Sky Blue", 0xF0CAA6}, {"Cream", 0xF0FBFF}, {"Medium Gray", 0xA4A0A0},
};

// Red 255, green 128, blue 0 gives 0x0080FF.
uint32_t ToBgr(const QColor& c) { return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16; }

void AddEntry(QComboBox& list, const QString& name, uint32_t bgr) {
  QPixmap swatch(12, 12);
  swatch.fill(MarkColour(bgr));
  list.addItem(QIcon(swatch), name, QVariant::fromValue<uint>(bgr));
}

}  // namespace

void FillColourList(QComboBox& list) {
  // Cleared first so a refill does not duplicate entries; the palette entries reflect the palette
  // at the time of the call.
  list.clear();
  for (const TNamedColour& c : kColours) AddEntry(list, c.Name, c.Bgr);
  const QPalette palette = QApplication::palette();
  const std::pair<const char*, QPalette::ColorRole> system[] = {
      {"Window", QPalette::Window},         {"Window Text", QPalette::WindowText},
      {"Base", QPalette::Base},             {"Text", QPalette::Text},
      {"Button", QPalette::Button},         {"Button Text", QPalette::ButtonText},
      {"Highlight", QPalette::Highlight},   {"Highlighted Text", QPalette::HighlightedText},
      {"Tool Tip", QPalette::ToolTipBase},  {"Tool Tip Text", QPalette::ToolTipText}};
  for (const auto& [name, role] : system) AddEntry(list, name, ToBgr(palette.color(role)));
}

uint32_t ColourOfEntry(const QComboBox& list, int index) {
  // Out of range, including -1 for no selection, gives 0, the same value as the first table entry.
  if (index < 0 || index >= list.count()) return 0;
  return list.itemData(index).toUInt();
}

void SelectColour(QComboBox& list, uint32_t bgr) {
  // The first match wins, so a palette colour equal to a named one selects the named entry; each
  // call with an unmatched colour appends one more "Custom" entry.
  for (int i = 0; i < list.count(); ++i)
    if (list.itemData(i).toUInt() == bgr) {
      list.setCurrentIndex(i);
      return;
    }
  AddEntry(list, "Custom", bgr);
  list.setCurrentIndex(list.count() - 1);
}

}  // namespace tavo

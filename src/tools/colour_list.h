#pragma once
// The watermark window's colour list: the standard colours (black first), the
// extended ones and the system colours of the current palette.
#include <QComboBox>
#include <cstdint>

namespace tavo {

// Fills the list; each entry carries its 0xBBGGRR value.
void FillColourList(QComboBox& list);
uint32_t ColourOfEntry(const QComboBox& list, int index);
// Selects the entry of a colour, adding a "Custom" entry when none has it.
void SelectColour(QComboBox& list, uint32_t bgr);

}  // namespace tavo

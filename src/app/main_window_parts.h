#pragma once
// Puts the profile field and the option panel into a main window, hands its
// conversions the rows' decorations, and connects the windows its menus open
// (settings editor, preferences, folder chooser, file information, trim, crop,
// watermark).

namespace tavo {

class TfrmMain;

// The parts live as long as the window (they are its children).
void AttachMainWindowParts(TfrmMain& window);

}  // namespace tavo

#pragma once

namespace tavo {

// Lets RunInMainThread reach Qt's event loop; call on the GUI thread once the
// QApplication exists.
void InstallQtMainThreadDispatcher();

}  // namespace tavo

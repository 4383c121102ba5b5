#include "app/startup.h"

#include <QApplication>
#include <memory>

#include "app/application.h"
#include "context/global_object.h"
#include "app/cover_window.h"
#include "app/main_window.h"
#include "app/main_window_parts.h"
#include "app/previewer.h"
#include "widgets/quit_on_signal.h"
#include "widgets/qt_dispatcher.h"
#include "media/paths.h"

namespace tavo {

int RunApplication(QApplication& app) {
  InstallQtMainThreadDispatcher();

  // The splash first, painted before anything is loaded.
  TfrmCover cover(QString::fromStdString(ExecutableDir()));
  cover.show();
  cover.repaint();
  QApplication::processEvents();

  SetApplicationTitle("Tavo Video Converter");

  TfrmMain window(std::make_unique<TGlobalObject>(), MakePlayerPreview());
  // A signal closes the window as the user would: the run stops, its partial
  // files go, the list is kept.
  const TQuitOnSignal quitOnSignal([&window] {
    window.CloseWithoutAsking();
    QApplication::quit();  // dialogs of their own too
  });
  window.Converter().PreviewWindowFactory = PreviewerFactory();
  AttachMainWindowParts(window);
  cover.WatchMainWindow(&window);
  window.show();
  return app.exec();
}

}  // namespace tavo

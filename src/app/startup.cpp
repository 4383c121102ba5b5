#include "app/startup.h"

#include "app/qt_dispatcher.h"

#include <QApplication>
#include <QListWidget>
#include <QMainWindow>

#include "media/loader.h"
#include "media/paths.h"

namespace tavo {
namespace {

// Shown until the converter's main window replaces it: the title and the
// outcome of loading the media libraries.
class TfrmStartup : public QMainWindow {
 public:
  TfrmStartup() {
    setObjectName("frmMain");
    setWindowTitle("Tavo Video Converter");
    log_.setObjectName("lstLog");
    setCentralWidget(&log_);
    resize(800, 560);
  }
  void AddLog(const QString& line) { log_.addItem(line); }

 private:
  QListWidget log_;
};

}  // namespace

int RunApplication(QApplication& app) {
  QApplication::setApplicationName("Tavo Video Converter");
  InstallQtMainThreadDispatcher();

  TfrmStartup window;
  FFLoader().SetLibraryPath(ExecutableDir() + "LibAV");
  if (!FFLoader().AllLoaded(PlayerLibraries) && !FFLoader().LoadLibs(PlayerLibraries))
    window.AddLog(QString::fromStdString(FFLoader().LastErrMsg()));
  else
    window.AddLog("Media libraries loaded.");
  window.show();
  return app.exec();
}

}  // namespace tavo

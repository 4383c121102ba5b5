// The window's queue driven offscreen, for bench/queue: converts the given
// files with a profile and a "files converted at once" value (each with a
// watermark picture when one is given), and prints the wall time of the run
// in seconds. The progress window shows its live picture as always.
//   bench-queue-window WORKDIR FORMATFILE PROFILE FILES_AT_ONCE [--watermark PICTURE] FILE...
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "widgets/qt_dispatcher.h"

namespace {

class TYesPrompt : public tavo::IPrompt {
 public:
  void Warning(const std::string& caption, const std::string& text) override {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  }
  bool Question(const std::string&, const std::string&) override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: bench-queue-window WORKDIR FORMATFILE PROFILE FILES_AT_ONCE [--watermark PICTURE] FILE...\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  tavo::InstallQtMainThreadDispatcher();
  const std::string work = argv[1];
  tavo::TAppLocations where;
  where.ExeDir = work + "/";
  where.SettingsFileName = work + "/settings.ini";
  where.FormatFileName = argv[2];
  {
    tavo::TSettingsFile settings(where.SettingsFileName);
    settings.SetOutPutDir(work + "/out");
    settings.SetFormatCode(std::atoi(argv[3]));
    settings.SetFilesAtOnce(std::atoi(argv[4]));
  }
  tavo::TfrmMain window(std::make_unique<tavo::TGlobalObject>(where), tavo::MakePlayerPreview());
  window.SetPrompt(std::make_unique<TYesPrompt>());
  window.Desktop.OpenFolder = [](const QString&) { return true; };
  window.Desktop.Notify = [](const QString&, const QString&) { return true; };
  window.Clear();  // nothing kept from an earlier round
  int first = 5;
  std::string watermark;
  if (argc > 6 && std::string(argv[5]) == "--watermark") {
    watermark = argv[6];
    first = 7;
  }
  QStringList files;
  for (int i = first; i < argc; ++i) files << QString::fromLocal8Bit(argv[i]);
  window.AddFiles(files);
  if (window.FileList().Count() != files.size()) {
    std::fprintf(stderr, "bench-queue-window: %d of %d files listed\n", int(window.FileList().Count()),
                 int(files.size()));
    return 1;
  }
  for (int row = 0; row < window.FileList().Count(); ++row) window.FileList().Record(row).MarkImageFile = watermark;
  QElapsedTimer timer;
  timer.start();
  window.Start();
  // Sleeps until an event comes (the progress window's timer wakes it at
  // least every 100 ms); the overload with a time limit would spin instead.
  while (window.Converting()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  std::printf("%.3f\n", timer.elapsed() / 1000.0);
  for (int row = 0; row < window.FileList().Count(); ++row)
    if (window.FileList().State(row) != tavo::TRowState::rsDone) return 1;
  return 0;
}

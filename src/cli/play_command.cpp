// tavo-cli play: the player in a small window, for trying it by hand and for
// the player benchmark.
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/qt_dispatcher.h"
#include "app/screen_fit.h"
#include "cli/commands.h"
#include "cli/painted_pictures.h"
#include "cli/play_window.h"
#include "app/quit_on_signal.h"
#include "media/loader.h"
#include "media/paths.h"
#include "player/player.h"

namespace tavo::cli {
namespace {

// space pauses and resumes, left and right seek 5 s, q quits.
class TKeys : public QObject {
 public:
  explicit TKeys(TCustomPlayer& player) : player_(player) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Space:
        if (player_.State() == psPause)
          player_.Resume();
        else
          player_.Pause();
        return true;
      case Qt::Key_Left: player_.SeekRelative(0, false, -5); return true;
      case Qt::Key_Right: player_.SeekRelative(0, false, 5); return true;
      case Qt::Key_Q: QApplication::quit(); return true;
      default: return QObject::eventFilter(watched, event);
    }
  }

 private:
  TCustomPlayer& player_;
};

TAudioDriver DriverByName(const std::string& name) {
  if (name == "pulseaudio") return adPulseAudio;
  if (name == "pipewire") return adPipeWire;
  if (name == "alsa") return adAlsa;
  if (name == "disk") return adDisk;
  if (name == "dummy") return adDummy;
  return adDefault;
}

}  // namespace

int PlayCommand(const std::vector<std::string>& args) {
  std::string file, driver;
  double quitAfter = 0;
  bool reportFirst = false, quitAtEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--quit-after" && i + 1 < args.size())
      quitAfter = std::atof(args[++i].c_str());
    else if (args[i] == "--audio-driver" && i + 1 < args.size())
      driver = args[++i];
    else if (args[i] == "--first-picture")  // also counts the pictures shown
      reportFirst = true;
    else if (args[i] == "--quit-at-end")
      quitAtEnd = true;
    else if (file.empty())
      file = args[i];
    else
      file.clear(), i = args.size();
  }
  if (file.empty()) {
    std::fputs("usage: tavo-cli play [--audio-driver NAME] [--quit-after SECONDS] [--quit-at-end] [--first-picture] FILE\n",
               stderr);
    return 2;
  }
  int argc = 1;
  char name[] = "tavo-cli";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  InstallQtMainThreadDispatcher();

  TDUVuveru player;
  // Loaded for the whole run, like the other commands: the libraries are not
  // unloaded behind the player at the end.
  FFLoader().SetLibraryPath(ExecutableDir() + "LibAV");
  if (!FFLoader().LoadLibs(PlayerLibraries)) {
    std::fprintf(stderr, "%s\n", FFLoader().LastErrMsg().c_str());
    return 1;
  }
  player.SetAudioDriver(DriverByName(driver));
  TPlayWindow widget;
  widget.setWindowTitle(QString::fromStdString(file));
  widget.resize(640, 360);
  TKeys keys(player);
  widget.installEventFilter(&keys);
  widget.SetPlayer(&player);
  TPaintedPictures surface(widget);
  const auto start = std::chrono::steady_clock::now();
  bool firstReported = false;
  auto reportFirstPicture = [&] {
    if (!reportFirst || firstReported) return;
    firstReported = true;
    const double ms = std::chrono::duration<double, std::milli>(surface.FirstAt() - start).count();
    std::printf("first picture: %.1f ms\nfirst picture at: %.6f\n", ms, surface.FirstWallClock());
    std::fflush(stdout);
  };
  surface.OnFirst = reportFirstPicture;
  TQuitOnSignal quitOnSignal;
  player.OnFileOpen = [&widget](TCustomPlayer&, int64_t, int width, int height, int& sw, int& sh) {
    // The picture's size as displayed, made to fit the screen.
    if (width > 0 && height > 0) widget.resize(FitOnScreen(QSize(width, height), widget.screen()));
    widget.show();
    widget.SurfaceSize(sw, sh);
  };
  player.OnState = [quitAtEnd](TCustomPlayer&, TPlayState state) {
    if (state != psEnd) return;
    std::fputs("end\n", stdout);
    if (quitAtEnd) QApplication::quit();
  };
  if (!player.Open(file, &surface)) {
    std::fprintf(stderr, "%s\n", player.LastErrMsg().c_str());
    return 1;
  }
  widget.show();
  if (quitAfter > 0) QTimer::singleShot(int(quitAfter * 1000), &app, [] { QApplication::quit(); });
  const int status = app.exec();
  player.Stop(true);
  if (reportFirst) {
    if (surface.Count() == 0) {
      std::fputs("first picture: none\n", stdout);
      return 1;
    }
    std::printf("pictures shown: %d\n", surface.Count());
    std::printf("pictures handed: %d\n", surface.Handed());
  }
  return quitOnSignal.Signal() ? 128 + quitOnSignal.Signal() : status;
}

}  // namespace tavo::cli

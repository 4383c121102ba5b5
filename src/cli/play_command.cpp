// tavo-cli play: the player in a small window, for trying it by hand and for
// the player benchmark.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/qt_dispatcher.h"
#include "app/video_widget.h"
#include "cli/commands.h"
#include "media/frame_bitmap.h"
#include "media/loader.h"
#include "media/paths.h"
#include "player/player.h"

namespace tavo::cli {
namespace {

// Counts the pictures the window paints (a picture handed over but replaced
// before the window painted it does not count) and notes when the first one
// was painted.
class TPaintedPictures : public QObject, public IPlayerSurface {
 public:
  explicit TPaintedPictures(TVideoWidget& widget) : widget_(widget) { widget.installEventFilter(this); }
  ~TPaintedPictures() override { widget_.removeEventFilter(this); }
  TPaintedPictures(const TPaintedPictures&) = delete;
  TPaintedPictures& operator=(const TPaintedPictures&) = delete;

  void SurfaceSize(int& width, int& height) const override { widget_.SurfaceSize(width, height); }
  void ShowPicture(const FrameBitmap& picture, int x, int y) override {
    widget_.ShowPicture(picture, x, y);
    ++handed_;
  }
  void ClearPicture() override { widget_.ClearPicture(); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      const int handed = handed_.load();
      if (handed != painted_) {
        if (count_++ == 0) {
          firstAt_ = std::chrono::steady_clock::now();
          firstWallClock_ = std::chrono::system_clock::now();
          if (OnFirst) OnFirst();
        }
        painted_ = handed;
      }
    }
    return QObject::eventFilter(watched, event);
  }

  int Count() const { return count_; }
  std::chrono::steady_clock::time_point FirstAt() const { return firstAt_; }
  // Seconds since 1970, to compare with other programs.
  double FirstWallClock() const {
    return std::chrono::duration<double>(firstWallClock_.time_since_epoch()).count();
  }
  std::function<void()> OnFirst;  // on the main thread

 private:
  TVideoWidget& widget_;
  std::atomic<int> handed_{0};
  int painted_ = 0;  // main thread, as the rest below
  int count_ = 0;
  std::chrono::steady_clock::time_point firstAt_;
  std::chrono::system_clock::time_point firstWallClock_;
};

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

// SIGTERM and SIGINT end the event loop, so that the player closes the file
// and the sound device before the program ends. The handler only writes the
// signal's number into a pipe that the event loop watches.
class TQuitOnSignal {
 public:
  TQuitOnSignal() {
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    writeEnd_ = fds_[1];
    notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
      unsigned char number = 0;
      if (read(fds_[0], &number, 1) == 1) signal_ = number;
      QApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = &TQuitOnSignal::OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;  // a second one ends the program at once
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &action, &previous_[i]);
  }
  ~TQuitOnSignal() {
    if (!notifier_) return;
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
    writeEnd_ = -1;
    notifier_.reset();
    close(fds_[0]);
    close(fds_[1]);
  }
  TQuitOnSignal(const TQuitOnSignal&) = delete;
  TQuitOnSignal& operator=(const TQuitOnSignal&) = delete;
  int Signal() const { return signal_; }  // 0 when none came

 private:
  static constexpr int kSignals[2] = {SIGTERM, SIGINT};
  static void OnSignal(int number) {
    const unsigned char byte = static_cast<unsigned char>(number);
    if (writeEnd_ >= 0) [[maybe_unused]] ssize_t n = write(writeEnd_, &byte, 1);
  }
  static inline volatile sig_atomic_t writeEnd_ = -1;
  int fds_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction previous_[2] {};
  int signal_ = 0;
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
  TVideoWidget widget;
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
    if (width > 0 && height > 0) widget.resize(width, height);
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
  }
  return quitOnSignal.Signal() ? 128 + quitOnSignal.Signal() : status;
}

}  // namespace tavo::cli

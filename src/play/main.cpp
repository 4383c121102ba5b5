// tavo-play: the player in a small window, for trying it by hand and for the
// player benchmark. "tavo-cli play" runs it, so that the other commands of
// tavo-cli never load the window libraries.
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "media/loader.h"
#include "media/paths.h"
#include "player/player.h"
#include "widgets/qt_dispatcher.h"
#include "widgets/quit_on_signal.h"
#include "widgets/screen_fit.h"
#include "widgets/video_widget.h"

namespace tavo::play {
namespace {

// The text subtitles drawn, on stdout.
void SayTextSubtitles(const TCustomPlayer& player) {
  const int track = player.TextSubtitleTrack();
  const std::vector<std::string> tracks = player.TextSubtitleTracks();
  std::printf("subtitles: %s\n", track < 0 ? "off" : tracks[size_t(track)].c_str());
  std::fflush(stdout);
}

// space pauses and resumes, left and right seek 5 s, s picks the next text
// subtitle track (after the last: off), q quits.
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
      case Qt::Key_S:
        player_.CycleTextSubtitleTrack();
        SayTextSubtitles(player_);
        return true;
      default: return QObject::eventFilter(watched, event);
    }
  }

 private:
  TCustomPlayer& player_;
};

constexpr const char* kUsage =
    "usage: tavo-cli play [--audio-driver NAME] [--quit-after SECONDS] [--quit-at-end] [--first-picture]\n"
    "                     [--subtitles N] FILE\n"
    "  Plays FILE in a window: space pauses and resumes, left and right seek 5 s, s draws the next\n"
    "  text subtitle track (after the last: none), q quits.\n"
    "  --subtitles N         draws text subtitle track N from the start\n"
    "  --audio-driver NAME   SDL's sound driver (pulseaudio, pipewire, alsa, disk, dummy)\n"
    "  --quit-after SECONDS  closes the window after that long\n"
    "  --quit-at-end         closes the window when the file has played to its end\n"
    "  --first-picture       prints when the first picture was painted and, at the end,\n"
    "                        what became of the pictures: decoded, handed to the window,\n"
    "                        painted, and dropped with the reason\n";

TAudioDriver DriverByName(const std::string& name) {
  if (name == "pulseaudio") return adPulseAudio;
  if (name == "pipewire") return adPipeWire;
  if (name == "alsa") return adAlsa;
  if (name == "disk") return adDisk;
  if (name == "dummy") return adDummy;
  return adDefault;
}

// What became of the pictures, when asked with --first-picture.
void ReportPictures(const TPictureCounts& counts, const TVideoWidget& window) {
  const int64_t lost = window.PicturesLost();
  std::printf("pictures decoded: %lld\n", static_cast<long long>(counts.Decoded));
  std::printf("pictures redrawn: %lld\n", static_cast<long long>(counts.Redrawn));
  std::printf("pictures handed: %lld\n", static_cast<long long>(window.PicturesHanded()));
  std::printf("pictures painted: %lld\n", static_cast<long long>(window.PicturesPainted()));
  std::printf("pictures dropped: %lld (%lld passed over by the decoder to keep pace, %lld overtaken by newer ones, "
              "%lld from before a seek, %lld lost by the window)\n",
              static_cast<long long>(counts.Skipped + counts.Overtaken + counts.BeforeSeek + lost),
              static_cast<long long>(counts.Skipped), static_cast<long long>(counts.Overtaken),
              static_cast<long long>(counts.BeforeSeek), static_cast<long long>(lost));
}

int Play(const std::vector<std::string>& args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::string file, driver;
  double quitAfter = 0;
  bool reportFirst = false, quitAtEnd = false;
  int subtitles = -1;  // text subtitle track drawn from the start
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--quit-after" && i + 1 < args.size())
      quitAfter = std::atof(args[++i].c_str());
    else if (args[i] == "--audio-driver" && i + 1 < args.size())
      driver = args[++i];
    else if (args[i] == "--first-picture")  // also what became of the pictures
      reportFirst = true;
    else if (args[i] == "--quit-at-end")
      quitAtEnd = true;
    else if (args[i] == "--subtitles" && i + 1 < args.size())
      subtitles = std::atoi(args[++i].c_str()) - 1;
    else if (args[i].size() > 1 && args[i][0] == '-')
      file.clear(), i = args.size();  // --help or an unknown option, never a file name ("./-x" is one)
    else if (file.empty())
      file = args[i];
    else
      file.clear(), i = args.size();
  }
  if (file.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  int argc = 1;
  char name[] = "tavo-play";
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
  // The video's pictures are scaled by the player straight into the window's
  // 32-bit pictures and painted each on its own.
  TVideoWidget widget;
  widget.SetTakesPicture32(true);
  widget.setWindowTitle(QString::fromStdString(file));
  widget.resize(640, 360);
  TKeys keys(player);
  widget.installEventFilter(&keys);
  widget.SetPlayer(&player);
  const auto start = std::chrono::steady_clock::now();
  widget.OnFirstPainted = [&] {
    if (!reportFirst) return;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double wallClock =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::printf("first picture: %.1f ms\nfirst picture at: %.6f\n", ms, wallClock);
    std::fflush(stdout);
  };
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
  if (!player.Open(file, &widget)) {
    std::fprintf(stderr, "%s\n", player.LastErrMsg().c_str());
    return 1;
  }
  if (subtitles >= 0) {
    player.SetTextSubtitleTrack(subtitles);
    SayTextSubtitles(player);
  }
  widget.show();
  if (quitAfter > 0) QTimer::singleShot(int(quitAfter * 1000), &app, [] { QApplication::quit(); });
  const int status = app.exec();
  player.Stop(true);
  if (reportFirst) {
    if (widget.PicturesPainted() == 0) std::fputs("first picture: none\n", stdout);
    ReportPictures(player.PictureCounts(), widget);
    if (widget.PicturesPainted() == 0) return 1;
  }
  return quitOnSignal.Signal() ? 128 + quitOnSignal.Signal() : status;
}

}  // namespace
}  // namespace tavo::play

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  return tavo::play::Play(std::vector<std::string>(argv + 1, argv + argc));
}

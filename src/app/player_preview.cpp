// The main window's preview over the real player and its host widget.
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <mutex>

#include "app/preview_player.h"
#include "app/snapshots.h"
#include "widgets/video_widget.h"
#include "media/loader.h"

namespace tavo {
namespace {

// Adapts TDUVuveru to IPreviewPlayer. The player's events are forwarded to the interface's
// handlers. The first Open that is given a host also makes a video widget inside that host.
class TPlayerPreview : public IPreviewPlayer {
 public:
  TPlayerPreview() {
    // Events arrive on the main thread, so the forwarding lambdas below may touch widgets. Each
    // one drops the player argument and forwards only when the matching interface handler is set.
    player_.SetTriggerEventInMainThread(true);
    player_.OnFileOpen = [this](TCustomPlayer&, int64_t duration, int w, int h, int& sw, int& sh) {
      if (OnFileOpen) OnFileOpen(duration, w, h, sw, sh);
    };
    player_.OnPosition = [this](TCustomPlayer&, int64_t pts) {
      if (OnPosition) OnPosition(pts);
    };
    player_.OnState = [this](TCustomPlayer&, TPlayState state) {
      if (OnState) OnState(state);
    };
  }
  ~TPlayerPreview() override {
    // The handlers are cleared before Stop, so no event reaches this object while it is being
    // destroyed. Afterwards the widget, if it still exists, is detached from the player, which is
    // about to go.
    player_.OnFileOpen = nullptr;
    player_.OnPosition = nullptr;
    player_.OnState = nullptr;
    player_.Stop(true);
    if (widget_) widget_->SetPlayer(nullptr);
  }

  bool LibrariesLoaded() const override { return player_.LibrariesLoaded(); }
  bool LoadLibraries(const std::string& libraryDir) override { return player_.LoadLibraries(libraryDir); }
  std::string LastErrMsg() const override {
    const std::string text = player_.LastErrMsg();
    // When the player has no message, the loader's message is used, so a failure to load the
    // libraries still explains itself.
    return text.empty() ? FFLoader().LastErrMsg() : text;
  }

  bool Open(const std::string& fileName, QWidget* host) override {
    // The widget is made once and reused by every later Open. With neither a widget nor a host,
    // the player is opened with a null surface.
    if (!widget_ && host) {
      widget_ = new TVideoWidget(host);
      widget_->setObjectName("vidPreview");
      // The host's own layout is reused if it has one; otherwise a new vertical layout is made,
      // owned by the host.
      auto* layout = host->layout() ? host->layout() : new QVBoxLayout(host);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->addWidget(widget_);
      widget_->SetPlayer(&player_);
      widget_->show();
    }
    return player_.Open(fileName, widget_ ? widget_->Surface() : nullptr);
  }
  void Pause() override { player_.Pause(); }
  void Resume() override { player_.Resume(); }
  void Stop() override { player_.Stop(true); }
  void Seek(uint8_t flags, int64_t positionUs) override { player_.Seek(flags, false, positionUs); }
  QImage CurrentFrame() override {
    FrameBitmap& frame = player_.CurrentFrame();
    // The frame's lock is held during the conversion, so the player cannot change the bitmap
    // halfway through the copy.
    std::lock_guard lock(frame.Lock());
    return BitmapToImage(frame);
  }
  void SetMute(bool mute) override { player_.SetMute(mute); }
  void SetAudioVolume(int volume) override { player_.SetAudioVolume(volume); }
  std::vector<std::string> TextSubtitleTracks() const override { return player_.TextSubtitleTracks(); }
  int TextSubtitleTrack() const override { return player_.TextSubtitleTrack(); }
  void SetTextSubtitleTrack(int track) override { player_.SetTextSubtitleTrack(track); }

 private:
  TDUVuveru player_;
  QPointer<TVideoWidget> widget_;  // a child of the host panel
};

}  // namespace

std::unique_ptr<IPreviewPlayer> MakePlayerPreview() { return std::make_unique<TPlayerPreview>(); }

}  // namespace tavo

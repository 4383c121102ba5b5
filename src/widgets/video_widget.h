#pragma once
// The host surface a player paints into: paints every picture the play thread
// hands over, each in a paint of its own, black when there is none.

#include <QImage>
#include <QWidget>
#include <atomic>
#include <functional>

#include "widgets/picture_ring.h"
#include "player/player_surface.h"

namespace tavo {

class TCustomPlayer;

class TVideoWidget : public QWidget, public IPlayerSurface {
  Q_OBJECT
 public:
  explicit TVideoWidget(QWidget* parent = nullptr);
  ~TVideoWidget() override;

  // The player told about resizes and exposes of this widget (may be null).
  void SetPlayer(TCustomPlayer* player);
  IPlayerSurface* Surface() { return this; }
  // Takes the video's pictures as 32-bit pixels the player scales straight
  // into (no copy before they are painted). Set before a file is opened.
  void SetTakesPicture32(bool on) { picture32_ = on; }

  // IPlayerSurface
  void SurfaceSize(int& width, int& height) const override;
  void ShowPicture(const FrameBitmap& picture, int x, int y) override;
  void ClearPicture() override;
  bool TakesPicture32() const override { return picture32_.load(); }
  TPictureBuffer32 PictureBuffer32(int width, int height) override;
  void ShowPicture32(int x, int y) override;

  // A copy of what is painted now (for tests and snapshots of the widget).
  QImage Picture() const;
  // Pictures handed over, painted, and lost (the widget fell behind by more
  // than it keeps).
  int64_t PicturesHanded() const { return ring_.Handed(); }
  int64_t PicturesPainted() const { return ring_.Painted(); }
  int64_t PicturesLost() const { return ring_.Lost(); }
  // Called on the widget's thread after the first picture has been painted.
  std::function<void()> OnFirstPainted;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Handed(QPoint offset);

  TCustomPlayer* player_ = nullptr;
  std::atomic<int> width_{0};
  std::atomic<int> height_{0};
  std::atomic<bool> picture32_{false};
  mutable TPictureRing ring_;
  bool firstPainted_ = false;  // widget's thread
};

}  // namespace tavo

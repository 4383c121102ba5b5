#pragma once
// The host surface a player paints into: shows the latest picture the play
// thread handed over, black when there is none.

#include <QImage>
#include <QWidget>
#include <atomic>
#include <mutex>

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

  // IPlayerSurface
  void SurfaceSize(int& width, int& height) const override;
  void ShowPicture(const FrameBitmap& picture, int x, int y) override;
  void ClearPicture() override;

  // A copy of what is painted now (for tests and snapshots of the widget).
  QImage Picture() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  TCustomPlayer* player_ = nullptr;
  std::atomic<int> width_{0};
  std::atomic<int> height_{0};
  mutable std::mutex mutex_;  // guards the picture handed over by the play thread
  QImage picture_;
  QPoint offset_;
  bool hasPicture_ = false;
};

}  // namespace tavo

#pragma once
// The play command's window: the converter's video widget, taking the video's
// pictures as 32-bit pixels, scaled by the player straight into the window's
// spare picture and painted without a conversion.
#include <QImage>
#include <mutex>
#include <vector>

#include "app/video_widget.h"

namespace tavo::cli {

class TPlayWindow : public TVideoWidget {
 public:
  using TVideoWidget::TVideoWidget;

  void ShowPicture(const FrameBitmap& picture, int x, int y) override;
  void ClearPicture() override;
  bool TakesPicture32() const override { return true; }
  TPictureBuffer32 PictureBuffer32(int width, int height) override;
  void ShowPicture32(int x, int y) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // A picture over storage of its own, with the room the scaler needs.
  struct TPicture {
    std::vector<uint8_t> Storage;
    QImage Image;
    void Fit(int width, int height);
  };

  std::mutex mutex_;  // guards which picture is painted and the fields below
  TPicture pictures_[2];
  int painted_ = 0;  // the other one is the player's to fill
  QPoint offset_;
  bool hasPicture_ = false;  // else the widget's own (the waveform, or none)
};

}  // namespace tavo::cli

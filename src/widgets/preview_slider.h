#pragma once
// The seek slider under a preview (the main window's and the tool windows'):
// a click puts the thumb where it was clicked, a selection band shows a chosen
// range, the thumb can be hidden, and a signal tells when the left button is
// released over it.
#include <QSlider>

namespace tavo {

class TPreviewSlider : public QSlider {
  Q_OBJECT
 public:
  explicit TPreviewSlider(QWidget* parent = nullptr);

  int SelStart() const { return selStart_; }
  int SelEnd() const { return selEnd_; }
  void SetSelStart(int value);
  void SetSelEnd(int value);
  void SetThumbVisible(bool value);
  // Maximum := the slider's width, selection 0..0, position 0, without
  // reporting the change as the user's.
  void ResetForFile(bool thumbVisible);
  // A position change the window makes itself (not a user's seek).
  void SetPositionQuietly(int value);
  bool ChangingQuietly() const { return quiet_; }
  // The value whose thumb is centred at x.
  int ValueAt(int x) const;

 signals:
  void leftButtonReleased();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int selStart_ = 0;
  int selEnd_ = 0;
  bool thumbVisible_ = true;
  bool quiet_ = false;
};

}  // namespace tavo

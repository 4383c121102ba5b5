#pragma once
// The splash window: a borderless picture in the middle of the screen, shown
// before anything is loaded and closed once the main window is showing.
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tavo {

inline constexpr char kCoverFileName[] = "skin/mp4videocover.jpg";

class TfrmCover : public QWidget {
 public:
  // exeDir with a trailing '/': "skin/mp4videocover.jpg" there replaces the
  // built-in picture.
  explicit TfrmCover(const QString& exeDir);
  // The window whose showing closes the splash (checked every second).
  void WatchMainWindow(QWidget* mainWindow) { main_ = mainWindow; }
  const QPixmap& Picture() const { return picture_; }

  // The built-in 399 x 239 picture.
  static QPixmap BuiltInPicture();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CheckMainWindow();

  QPixmap picture_;
  QPointer<QWidget> main_;
  QTimer timer_;
};

}  // namespace tavo

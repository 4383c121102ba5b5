/*
 * Builds the splash window: the constructor loads the skin picture beside the program, or paints
 * the built-in one when that fails, and sizes the window to it. Each show centres the window on
 * the primary screen and starts a one-second timer. Each tick checks the window given to
 * WatchMainWindow and closes the splash once that window is visible. The watched window is held
 * through a QPointer, so if it is destroyed or never given, the ticks do nothing and the splash
 * stays.
 */
#include "app/cover_window.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace tavo {

TfrmCover::TfrmCover(const QString& exeDir) : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("frmCover");
  const QString file = exeDir + kCoverFileName;
  // A file that exists but cannot be decoded leaves the pixmap null, so the next line falls back
  // to the built-in picture in that case too.
  if (QFileInfo::exists(file)) picture_.load(file);
  if (picture_.isNull()) picture_ = BuiltInPicture();
  // The device-independent size keeps a picture with a pixel ratio above 1 at its logical size;
  // the built-in one gives 399 x 239.
  setFixedSize(picture_.deviceIndependentSize().toSize());
  timer_.setInterval(1000);
  // The timer only runs from showEvent on, so nothing is checked before the splash is shown.
  connect(&timer_, &QTimer::timeout, this, [this] { CheckMainWindow(); });
}

QPixmap TfrmCover::BuiltInPicture() {
  const QSize size(399, 239);
  QPixmap pixmap(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, size.height());
  sky.setColorAt(0, QColor(40, 72, 140));
  sky.setColorAt(1, QColor(14, 26, 58));
  // The new pixmap's content is undefined, so this fill over its whole rect must come before
  // anything else is drawn.
  p.fillRect(pixmap.rect(), sky);
  // A strip of film frames across the picture.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 28));
  p.drawRect(0, 122, size.width(), 62);
  p.setBrush(QColor(255, 255, 255, 60));
  // Holes every 22 pixels from x = 6 (6, 28, ... 380), 18 per row, one row above and one below the
  // frames.
  for (int x = 6; x < size.width(); x += 22) {
    p.drawRoundedRect(x, 126, 12, 7, 2, 2);
    p.drawRoundedRect(x, 173, 12, 7, 2, 2);
  }
  const QColor frames[] = {QColor(226, 132, 32), QColor(58, 150, 68), QColor(54, 150, 206), QColor(196, 52, 52),
                           QColor(150, 78, 160)};
  // Five frames 64 pixels wide at a 76-pixel pitch: the last spans 322 to 386, inside the
  // 399-pixel width.
  for (int i = 0; i < 5; ++i) {
    p.setBrush(frames[i]);
    p.drawRect(18 + i * 76, 137, 64, 33);
  }
  // The play mark.
  QPainterPath play;
  play.moveTo(330, 36);
  play.lineTo(370, 58);
  play.lineTo(330, 80);
  play.closeSubpath();
  p.setBrush(QColor(255, 255, 255, 220));
  p.drawPath(play);
  QFont title = p.font();
  title.setPixelSize(30);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRect(22, 28, 300, 40), Qt::AlignLeft | Qt::AlignVCenter, "Tavo");
  title.setPixelSize(20);
  title.setBold(false);
  p.setFont(title);
  p.drawText(QRect(22, 66, 300, 30), Qt::AlignLeft | Qt::AlignVCenter, "Video Converter");
  // This starts from the 20-pixel regular font just set; only its size changes.
  QFont small = p.font();
  small.setPixelSize(11);
  p.setFont(small);
  p.setPen(QColor(200, 214, 240));
  p.drawText(QRect(22, 204, 360, 20), Qt::AlignLeft | Qt::AlignVCenter, "Loading...");
  return pixmap;
}

void TfrmCover::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(rect(), picture_);
}

void TfrmCover::showEvent(QShowEvent* event) {
  setFixedSize(picture_.deviceIndependentSize().toSize());
  // The available geometry leaves out panels; with no primary screen the window keeps its
  // position.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  timer_.start();
  QWidget::showEvent(event);
}

void TfrmCover::CheckMainWindow() {
  if (main_ && main_->isVisible()) {
    // The timer stops before the close, so no later tick runs against a closed splash.
    timer_.stop();
    close();
  }
}

}  // namespace tavo

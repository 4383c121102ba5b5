#include "app/previewer.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <functional>

#include "app/screen_fit.h"
#include "app/snapshots.h"
#include "media/main_thread.h"
#include "media/text_utils.h"

namespace tavo {

// A stay-on-top tool window that paints the last picture; a left-button drag
// anywhere in it moves it, since it has hardly any caption to drag.
class TPreviewWindowWidget : public QWidget {
 public:
  explicit TPreviewWindowWidget(std::function<void()> onClose)
      : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                             Qt::WindowSystemMenuHint),
        onClose_(std::move(onClose)) {
    setObjectName("frmPreviewer");
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  void SetPicture(const QImage& picture) {
    picture_ = picture;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // A picture larger than the screen is shown smaller, in its own shape.
    if (picture_.size() == size())
      p.drawImage(0, 0, picture_);
    else
      p.drawImage(QRect(QPoint(0, 0), FitWithin(picture_.size(), size())), picture_);
  }
  void closeEvent(QCloseEvent* event) override {
    onClose_();
    QWidget::closeEvent(event);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) dragFrom_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - dragFrom_);
  }

 private:
  std::function<void()> onClose_;
  QImage picture_;
  QPoint dragFrom_;
};

TPreviewer::TPreviewer() = default;

TPreviewer::~TPreviewer() {
  if (!window_) return;
  if (IsMainThread()) {
    window_.reset();
  } else {
    RunInMainThread([this] { window_.reset(); });
  }
}

bool TPreviewer::Show(FrameBitmap& bitmap, int frameNumber, int64_t ptsUs) {
  {
    std::lock_guard lock(lock_);
    if (closed_) return false;
    picture_ = BitmapToImage(bitmap);
    frameNumber_ = frameNumber;
    pts_ = ptsUs;
  }
  RunInMainThread([this] { Paint(); });
  return !Closed();
}

bool TPreviewer::Closed() const {
  std::lock_guard lock(lock_);
  return closed_;
}

QWidget* TPreviewer::Window() const { return window_.get(); }

void TPreviewer::Paint() {
  QImage picture;
  int64_t pts;
  {
    std::lock_guard lock(lock_);
    if (closed_) return;
    picture = picture_;
    pts = pts_;
  }
  if (!window_) {
    window_ = std::make_unique<TPreviewWindowWidget>([this] {
      std::lock_guard lock(lock_);
      closed_ = true;
    });
    window_->setFixedSize(FitOnScreen(picture.size()));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      window_->move(screen->availableGeometry().center() - window_->rect().center());
    window_->show();
  }
  window_->setWindowTitle(QString::fromStdString(FormatDuration(pts)));
  window_->SetPicture(picture);
}

TPreviewWindowFactory PreviewerFactory() {
  return [] { return std::make_unique<TPreviewer>(); };
}

}  // namespace tavo

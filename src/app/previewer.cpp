#include "app/previewer.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <functional>

#include "widgets/screen_fit.h"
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

// What the worker hands over and the main thread paints; held by the calls
// posted to the main thread, so that it outlives a previewer they come after.
struct TPreviewer::TState {
  std::mutex Lock;  // guards the fields below but the window
  bool Closed = false;
  bool PaintPosted = false;
  QImage Picture;
  int64_t Pts = -1;
  std::unique_ptr<TPreviewWindowWidget> Window;  // main thread only

  void Paint() {
    QImage picture;
    int64_t pts;
    {
      std::lock_guard lock(Lock);
      PaintPosted = false;
      if (Closed) return;
      picture = Picture;
      pts = Pts;
    }
    if (!Window) {
      Window = std::make_unique<TPreviewWindowWidget>([this] {
        std::lock_guard lock(Lock);
        Closed = true;
      });
      Window->setFixedSize(FitOnScreen(picture.size()));
      if (const QScreen* screen = QGuiApplication::primaryScreen())
        Window->move(screen->availableGeometry().center() - Window->rect().center());
      Window->show();
    }
    Window->setWindowTitle(QString::fromStdString(FormatDuration(pts)));
    Window->SetPicture(picture);
  }
};

TPreviewer::TPreviewer() : state_(std::make_shared<TState>()) {}

TPreviewer::~TPreviewer() {
  // The window goes on the main thread, after the paints posted before.
  if (IsMainThread())
    state_->Window.reset();
  else
    PostToMainThread([state = state_] { state->Window.reset(); });
}

bool TPreviewer::Show(FrameBitmap& bitmap, int /*frameNumber*/, int64_t ptsUs) {
  {
    std::lock_guard lock(state_->Lock);
    if (state_->Closed) return false;
    state_->Picture = BitmapToImage(bitmap);
    state_->Pts = ptsUs;
    if (state_->PaintPosted) return true;  // the paint to come shows this one
    state_->PaintPosted = true;
  }
  // The worker goes on at once; the newest picture is painted.
  PostToMainThread([state = state_] { state->Paint(); });
  return true;
}

bool TPreviewer::Closed() const {
  std::lock_guard lock(state_->Lock);
  return state_->Closed;
}

QWidget* TPreviewer::Window() const { return state_->Window.get(); }

TPreviewWindowFactory PreviewerFactory() {
  return [] { return std::make_unique<TPreviewer>(); };
}

}  // namespace tavo

#include "app/progress_window.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

#include "app/display_texts.h"

namespace tavo {

QRect FitPictureRect(QSize picture, QSize area) {
  if (picture.isEmpty() || area.isEmpty()) return {};
  const double a = double(picture.width()) / area.width();
  const double b = double(picture.height()) / area.height();
  // nearbyint rounds halves to even in the default rounding mode.
  if (a >= b) {
    const int m = int(std::nearbyint((area.height() - picture.height() / a) / 2));
    return QRect(QPoint(0, m), QPoint(area.width() - 1, area.height() - m - 1));
  }
  const int m = int(std::nearbyint((area.width() - picture.width() / b) / 2));
  return QRect(QPoint(m, 0), QPoint(area.width() - m - 1, area.height() - 1));
}

TPreviewCanvas::TPreviewCanvas(QWidget* parent) : QWidget(parent) {
  setObjectName("imgPreview");
  setFixedSize(TfrmProgress::kImageWidth, TfrmProgress::kImageHeight);
  picture_ = QImage(size(), QImage::Format_RGB32);
  picture_.fill(TfrmProgress::Background());
}

void TPreviewCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(rect(), picture_);
}

TfrmProgress::TfrmProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      canvas_(this),
      ckShutDown_("Shut down computer after conversion"),
      ckOpenFolder_("Open the output folder after conversion"),
      btnPause_("Pause"),
      btnResume_("Resume"),
      btnCancel_("Cancel") {
  setObjectName("frmProgress");
  setWindowTitle("Progress");
  setWindowModality(Qt::ApplicationModal);
  setFixedSize(420, 460);

  lblCurrentTime_.setObjectName("lblCurrentTime");
  lblLength_.setObjectName("lblLength");
  lblFileSize_.setObjectName("lblFileSize");
  lblProgress_.setObjectName("lblProgress");
  lblFile_.setObjectName("lblFile");
  lblFile_.setFixedWidth(283);
  pbProgress_.setObjectName("pbProgress");
  pbProgress_.setRange(0, 100);
  pbProgress_.setTextVisible(true);
  ckShutDown_.setObjectName("ckShutDown");
  ckOpenFolder_.setObjectName("ckOpenFolder");
  btnPause_.setObjectName("btnPause");
  btnResume_.setObjectName("btnResume");
  btnCancel_.setObjectName("btnCancel");
  btnSnapshot_.setObjectName("btnSnapshot");
  btnSnapshot_.setToolTip("Save snapshot picture");
  btnSnapshot_.setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  btnPause_.setAutoDefault(false);
  btnResume_.setAutoDefault(false);
  btnCancel_.setAutoDefault(false);
  btnSnapshot_.setAutoDefault(false);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 18, 24, 16);
  layout->setSpacing(8);
  layout->addWidget(&canvas_, 0, Qt::AlignHCenter);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(4);
  const struct {
    const char* caption;
    QLabel* value;
  } rows[] = {{"Current Time:", &lblCurrentTime_}, {"Length:", &lblLength_}, {"File Size:", &lblFileSize_},
              {"Progress:", &lblProgress_},         {"File:", &lblFile_}};
  for (int i = 0; i < 5; ++i) {
    auto* caption = new QLabel(rows[i].caption, this);
    grid->addWidget(caption, i, 0, Qt::AlignRight);
    grid->addWidget(rows[i].value, i, 1);
  }
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);
  layout->addWidget(&pbProgress_);
  layout->addWidget(&ckShutDown_);
  layout->addWidget(&ckOpenFolder_);
  layout->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(&btnSnapshot_);
  buttons->addStretch();
  buttons->addWidget(&btnPause_);
  buttons->addWidget(&btnResume_);
  buttons->addWidget(&btnCancel_);
  layout->addLayout(buttons);

  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, [this] { RefreshPreview(); });
  connect(&btnPause_, &QPushButton::clicked, this, [this] {
    if (OnPause) OnPause();
    btnPause_.setEnabled(false);
    btnResume_.setEnabled(true);
  });
  connect(&btnResume_, &QPushButton::clicked, this, [this] {
    if (OnResume) OnResume();
    btnPause_.setEnabled(true);
    btnResume_.setEnabled(false);
  });
  connect(&btnCancel_, &QPushButton::clicked, this, [this] { close(); });
  connect(&btnSnapshot_, &QPushButton::clicked, this, [this] {
    if (OnSnapshot) OnSnapshot();
  });
}

void TfrmProgress::SetFileText(const QString& text, const QString& toolTip) {
  lblFile_.setText(ElidePath(lblFile_.fontMetrics(), text, lblFile_.contentsRect().width()));
  lblFile_.setToolTip(toolTip);
}

void TfrmProgress::FillBackground() {
  canvas_.Picture().fill(Background());
  canvas_.update();
}

void TfrmProgress::RefreshPreview() {
  if (!source_ || source_->width() <= 0 || source_->height() <= 0) return;
  QImage& picture = canvas_.Picture();
  picture.fill(Background());
  QPainter p(&picture);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(FitPictureRect(source_->size(), picture.size()), *source_);
  p.end();
  canvas_.update();
}

void TfrmProgress::CloseAtRunEnd() {
  closingAtRunEnd_ = true;
  close();
  closingAtRunEnd_ = false;
}

void TfrmProgress::showEvent(QShowEvent* event) {
  setFixedSize(420, 460);
  for (QLabel* label : {&lblCurrentTime_, &lblLength_, &lblFileSize_, &lblProgress_, &lblFile_}) label->clear();
  ckOpenFolder_.setChecked(true);
  btnPause_.setEnabled(true);
  btnResume_.setEnabled(false);
  FillBackground();
  pbProgress_.setRange(0, 100);
  pbProgress_.setValue(0);
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  timer_.start();
  QDialog::showEvent(event);
}

void TfrmProgress::closeEvent(QCloseEvent* event) {
  timer_.stop();
  if (OnClose) OnClose(!closingAtRunEnd_);
  event->accept();  // closing is always allowed
}

void TfrmProgress::reject() { close(); }

}  // namespace tavo

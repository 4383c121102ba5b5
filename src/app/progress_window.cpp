/*
 * Shows a running conversion in a fixed-size application-modal dialog. FitPictureRect scales a
 * picture into an area with its proportions kept; TPreviewCanvas paints a 372 x 210 RGB32 image
 * that a 100 ms timer refills from the source image through that rectangle. Buttons and the
 * running-files list reach the caller only through the std::function members, each called only
 * when set. Every showing resets the labels, list, bar and picture, and a close goes through
 * ConfirmClose unless CloseAtRunEnd started it.
 */
#include "app/progress_window.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "widgets/display_texts.h"

namespace tavo {

// An empty picture or area gives a null rectangle.
QRect FitPictureRect(QSize picture, QSize area) {
  if (picture.isEmpty() || area.isEmpty()) return {};
  // The larger shrink factor wins: 640 x 480 into 372 x 210 gives a = 1.72 and b = 2.29, so the
  // width becomes 640 / 2.29 = 280 and the margin (372 - 280) / 2 = 46, placing x from 46 to 325.
  const double a = double(picture.width()) / area.width();
  const double b = double(picture.height()) / area.height();
  // nearbyint rounds halves to even in the default rounding mode.
  if (a >= b) {
    const int m = int(std::nearbyint((area.height() - picture.height() / a) / 2));
    // The rectangle is built from inclusive corner points, hence the -1 on the right and bottom.
    return QRect(QPoint(0, m), QPoint(area.width() - 1, area.height() - m - 1));
  }
  const int m = int(std::nearbyint((area.width() - picture.width() / b) / 2));
  return QRect(QPoint(m, 0), QPoint(area.width() - m - 1, area.height() - 1));
}

TPreviewCanvas::TPreviewCanvas(QWidget* parent) : QWidget(parent) {
  setObjectName("imgPreview");
  setFixedSize(TfrmProgress::kImageWidth, TfrmProgress::kImageHeight);
  // The image has the widget's fixed size, so paintEvent draws it one to one.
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
  setFixedSize(WindowSize());

  lblCurrentTime_.setObjectName("lblCurrentTime");
  lblLength_.setObjectName("lblLength");
  lblFileSize_.setObjectName("lblFileSize");
  lblProgress_.setObjectName("lblProgress");
  lblFile_.setObjectName("lblFile");
  // A fixed width gives SetFileText a stable width to cut the path to.
  lblFile_.setFixedWidth(283);
  lblTimeLeft_.setObjectName("lblTimeLeft");
  lblRunTimeLeft_.setObjectName("lblRunTimeLeft");
  lvRunning_.setObjectName("lvRunning");
  lvRunning_.setColumnCount(2);
  lvRunning_.setHeaderLabels({"Converting", "Progress"});
  lvRunning_.setRootIsDecorated(false);
  lvRunning_.setIndentation(0);
  lvRunning_.setUniformRowHeights(true);
  lvRunning_.setSelectionMode(QAbstractItemView::SingleSelection);
  lvRunning_.setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvRunning_.setFixedHeight(kRunningListHeight);
  lvRunning_.header()->setStretchLastSection(false);
  lvRunning_.header()->setSectionResizeMode(0, QHeaderView::Stretch);
  lvRunning_.header()->setSectionResizeMode(1, QHeaderView::Fixed);
  lvRunning_.header()->resizeSection(1, 110);
  // Hidden until SetSeveralAtOnce(true); its fixed height is what WindowSize adds.
  lvRunning_.setVisible(false);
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
  // No button is the default, so Enter presses none of them.
  btnPause_.setAutoDefault(false);
  btnResume_.setAutoDefault(false);
  btnCancel_.setAutoDefault(false);
  btnSnapshot_.setAutoDefault(false);
  btnLog_.setObjectName("btnActivityLog");
  btnLog_.setText("Activity &Log");
  btnLog_.setAutoDefault(false);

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
    int row, column, span;
  } cells[] = {{"Current Time:", &lblCurrentTime_, 0, 0, 1},   {"Time Left:", &lblTimeLeft_, 0, 2, 1},
               {"Length:", &lblLength_, 1, 0, 1},              {"Total Left:", &lblRunTimeLeft_, 1, 2, 1},
               {"File Size:", &lblFileSize_, 2, 0, 1},         {"Progress:", &lblProgress_, 3, 0, 1},
               {"File:", &lblFile_, 4, 0, 3}};
  // Each entry puts a right-aligned caption in its column and the value label in the next; the
  // file name spans columns 1 to 3.
  for (const auto& cell : cells) {
    auto* caption = new QLabel(cell.caption, this);
    grid->addWidget(caption, cell.row, cell.column, Qt::AlignRight);
    grid->addWidget(cell.value, cell.row, cell.column + 1, 1, cell.span);
  }
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  layout->addLayout(grid);
  layout->addWidget(&pbProgress_);
  layout->addWidget(&lvRunning_);
  layout->addWidget(&ckShutDown_);
  layout->addWidget(&ckOpenFolder_);
  layout->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(&btnSnapshot_);
  buttons->addWidget(&btnLog_);
  buttons->addStretch();
  buttons->addWidget(&btnPause_);
  buttons->addWidget(&btnResume_);
  buttons->addWidget(&btnCancel_);
  layout->addLayout(buttons);

  // The preview is redrawn about ten times a second while the window is shown.
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, [this] { RefreshPreview(); });
  connect(&btnPause_, &QPushButton::clicked, this, [this] {
    if (OnPause) OnPause();
    // Pause and Resume swap their enabled state, so only one can be pressed at a time.
    btnPause_.setEnabled(false);
    btnResume_.setEnabled(true);
  });
  connect(&btnResume_, &QPushButton::clicked, this, [this] {
    if (OnResume) OnResume();
    btnPause_.setEnabled(true);
    btnResume_.setEnabled(false);
  });
  // Cancel goes through closeEvent, so the stop question is asked.
  connect(&btnCancel_, &QPushButton::clicked, this, [this] { close(); });
  connect(&lvRunning_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // Each row keeps its task number under Qt::UserRole; a null current item calls nothing.
    if (item && OnChooseFile) OnChooseFile(item->data(0, Qt::UserRole).toInt());
  });
  connect(&btnSnapshot_, &QPushButton::clicked, this, [this] {
    if (OnSnapshot) OnSnapshot();
  });
  connect(&btnLog_, &QPushButton::clicked, this, [this] {
    if (OnShowLog) OnShowLog();
  });
}

void TfrmProgress::SetFileText(const QString& text, const QString& toolTip) {
  lblFile_.setText(ElidePath(lblFile_.fontMetrics(), text, lblFile_.contentsRect().width()));
  lblFile_.setToolTip(toolTip);
}

void TfrmProgress::SetTimeLeft(const QString& file, const QString& run) {
  lblTimeLeft_.setText(file);
  lblRunTimeLeft_.setText(run);
}

void TfrmProgress::SetSeveralAtOnce(bool several) {
  several_ = several;
  lvRunning_.setVisible(several);
  // The fixed size is recomputed at once so the list's room appears or disappears.
  setFixedSize(WindowSize());
}

// With several files the height grows by the list's 96 pixels plus the layout's 8-pixel spacing:
// 460 + 104 = 564.
QSize TfrmProgress::WindowSize() const { return {420, 460 + (several_ ? kRunningListHeight + 8 : 0)}; }

QTreeWidgetItem* TfrmProgress::RunningItem(int task) const {
  for (int i = 0; i < lvRunning_.topLevelItemCount(); ++i)
    if (lvRunning_.topLevelItem(i)->data(0, Qt::UserRole).toInt() == task) return lvRunning_.topLevelItem(i);
  return nullptr;
}

void TfrmProgress::ShowRunningFile(int task, const QString& name, const QString& toolTip, int percent) {
  QTreeWidgetItem* item = RunningItem(task);
  // A task's row and bar are made on its first report and reused afterwards.
  if (!item) {
    item = new QTreeWidgetItem(&lvRunning_);  // owned by the list
    item->setData(0, Qt::UserRole, task);
    auto* bar = new QProgressBar;  // owned by the list once set
    bar->setRange(0, 100);
    bar->setTextVisible(true);
    bar->setObjectName(QString("pbRunning%1").arg(task));
    lvRunning_.setItemWidget(item, 1, bar);
    // The first file to run is the one shown until another is chosen.
    if (!lvRunning_.currentItem()) lvRunning_.setCurrentItem(item);
  }
  item->setText(0, name);
  item->setToolTip(0, toolTip);
  // A negative percent updates only the name and tool tip, leaving the bar as it is.
  if (auto* bar = qobject_cast<QProgressBar*>(lvRunning_.itemWidget(item, 1)); bar && percent >= 0)
    bar->setValue(percent);
}

void TfrmProgress::RemoveRunningFile(int task) {
  // takeTopLevelItem only detaches the row, so the unique_ptr deletes it when the function ends;
  // an unknown task returns at once.
  std::unique_ptr<QTreeWidgetItem> item(RunningItem(task));
  if (!item) return;
  // Read before the row is taken out, while it can still be current.
  const bool wasCurrent = lvRunning_.currentItem() == item.get();
  lvRunning_.takeTopLevelItem(lvRunning_.indexOfTopLevelItem(item.get()));
  // The picture moves on to the file that has run longest.
  if (wasCurrent && lvRunning_.topLevelItemCount() > 0) lvRunning_.setCurrentItem(lvRunning_.topLevelItem(0));
}

std::vector<int> TfrmProgress::RunningTasks() const {
  std::vector<int> tasks;
  for (int i = 0; i < lvRunning_.topLevelItemCount(); ++i)
    tasks.push_back(lvRunning_.topLevelItem(i)->data(0, Qt::UserRole).toInt());
  return tasks;
}

void TfrmProgress::FillBackground() {
  canvas_.Picture().fill(Background());
  canvas_.update();
}

void TfrmProgress::RefreshPreview() {
  // With no source or an empty one, the last picture stays.
  if (!source_ || source_->width() <= 0 || source_->height() <= 0) return;
  QImage& picture = canvas_.Picture();
  // Filling first paints the margins left by FitPictureRect in the background colour.
  picture.fill(Background());
  QPainter p(&picture);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(FitPictureRect(source_->size(), picture.size()), *source_);
  p.end();
  canvas_.update();
}

void TfrmProgress::CloseAtRunEnd() {
  // The flag is set only during close(), so closeEvent skips the question and reports not
  // cancelled; later user closes ask again.
  closingAtRunEnd_ = true;
  close();
  closingAtRunEnd_ = false;
}

void TfrmProgress::showEvent(QShowEvent* event) {
  setFixedSize(WindowSize());
  for (QLabel* label : {&lblCurrentTime_, &lblLength_, &lblFileSize_, &lblProgress_, &lblFile_, &lblTimeLeft_,
                        &lblRunTimeLeft_})
    label->clear();
  lvRunning_.clear();
  // Open folder is checked again at each showing, while shut down keeps its last state.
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
  // The user's Escape, Cancel or close button: asked first, once.
  if (!closingAtRunEnd_ && ConfirmClose) {
    // A second close while ConfirmClose's question is open is ignored.
    if (asking_) {
      event->ignore();
      return;
    }
    asking_ = true;
    const bool stop = ConfirmClose();
    asking_ = false;
    // The run may have ended while the question was open: then it has closed
    // this window already.
    if (!stop || !isVisible()) {
      event->ignore();
      return;
    }
  }
  // Reached at run end, when ConfirmClose is unset, or after it agreed; the timer stops before
  // OnClose so the preview is no longer redrawn.
  timer_.stop();
  if (OnClose) OnClose(!closingAtRunEnd_);
  event->accept();  // closing is always allowed
}

// QDialog's own reject hides the window without a close event; sending Escape through close()
// keeps the question and OnClose.
void TfrmProgress::reject() { close(); }

}  // namespace tavo

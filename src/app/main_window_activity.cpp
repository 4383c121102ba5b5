// The main window's activity log: the View menu's entry, the list's entry for
// a row, and the lines of the libraries and the conversion jobs.
#include <QMenuBar>

#include "app/main_window.h"
#include "app/progress_window.h"

namespace tavo {

void TfrmMain::BuildActivityLog() {
  for (QAction* a : {&actActivityLog_, &popShowLog_}) a->setParent(this);
  actActivityLog_.setObjectName("mnuActivityLog");
  actActivityLog_.setText("&Activity Log");
  actActivityLog_.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  popShowLog_.setObjectName("popShowLog");
  popShowLog_.setText("Show in Activity Log");
  mnuView_.setParent(this, mnuView_.windowFlags());
  mnuView_.setObjectName("mnuView");
  mnuView_.setTitle("&View");
  mnuView_.addAction(&actActivityLog_);
  // Between Edit and Tools.
  menuBar()->insertMenu(mnuTools_.menuAction(), &mnuView_);
  popFiles_.addAction(&popShowLog_);
  connect(&actActivityLog_, &QAction::triggered, this, [this] { ShowActivityLog(); });
  connect(&popShowLog_, &QAction::triggered, this, [this] {
    const int row = lvFiles_.SelectedRow();
    if (row >= 0) ShowActivityLog(lvFiles_.Caption(row));
  });
  connect(&popFiles_, &QMenu::aboutToShow, this, [this] {
    const int row = lvFiles_.SelectedRow();
    popShowLog_.setVisible(row >= 0 && lvFiles_.State(row) == TRowState::rsFailed);
  });

  // Lines from any thread go into the log at once; the window takes them in
  // on its own timer, so a busy library never waits for the window.
  FFLogger().SetTriggerEventInMainThread(false);
  FFLogger().SetOnLog([this](const TFFBaseComponent* sender, uint32_t, TLogLevel level, const std::string& msg) {
    activity_.AddFromLogger(sender, level, msg);
  });
}

void TfrmMain::ShowActivityLog(const QString& file) {
  if (!frmActivity_) frmActivity_ = std::make_unique<TfrmActivityLog>(activity_, this);
  // Over the progress window while it is up, which would otherwise keep it
  // from taking clicks.
  QWidget* owner = frmProgress_ && frmProgress_->isVisible() ? static_cast<QWidget*>(frmProgress_.get()) : this;
  if (frmActivity_->parentWidget() != owner) {
    const bool visible = frmActivity_->isVisible();
    frmActivity_->setParent(owner, frmActivity_->windowFlags());
    if (visible) frmActivity_->show();
  }
  if (file.isEmpty())
    frmActivity_->ShowLog();
  else
    frmActivity_->ShowFile(file);
}

void TfrmMain::LogRunEnd() {
  const int stopped = int(taskRows_.size()) - convertedTasks_ - failedTasks_;
  QString text = QString("Run ended: %1 converted, %2 failed").arg(convertedTasks_).arg(failedTasks_);
  if (stopped > 0) text += QString(", %1 stopped").arg(stopped);
  activity_.Add(failedTasks_ > 0 ? llWarning : llInfo, {}, text + ".");
}

}  // namespace tavo

// Stopping a run on the user's word: asked once, the part of each running
// file kept (under a name that says it is a part) or deleted, and rows the
// run never reached left with what they had.
#include <QFileInfo>

#include "app/main_window.h"
#include "app/progress_window.h"
#include "app/stop_question.h"
#include "media/stopped_part.h"

namespace tavo {

QStringList TfrmMain::RunningFiles() const {
  QStringList files;
  for (int task = 0; task < int(taskEnded_.size()); ++task) {
    if (taskEnded_[size_t(task)] || !converter_.TaskStarted(task)) continue;
    const int row = RowOfTask(task);
    if (row < 0) continue;
    QString text = QFileInfo(lvFiles_.Caption(row)).fileName();
    if (size_t(task) < lastProgress_.size() && lastProgress_[size_t(task)].TaskIndex == task) {
      const TProgressInfo& p = lastProgress_[size_t(task)];
      const std::string at = StoppedAtText(p.CurrentDuration, p.TotalDuration);  // "Stopped at 16.2 s of 44.6 s"
      if (at.rfind("Stopped at ", 0) == 0) text += " (" + QString::fromStdString(at.substr(11)) + ")";
    }
    files << text;
  }
  return files;
}

bool TfrmMain::ConfirmStop() {
  if (!converting_) return true;
  stopChoice_ = AskStopRun(frmProgress_ && frmProgress_->isVisible() ? static_cast<QWidget*>(frmProgress_.get())
                                                                     : static_cast<QWidget*>(this),
                           RunningFiles());
  // The run may have ended while the question was open: nothing to stop then.
  return stopChoice_ != TStopChoice::GoOn;
}

void TfrmMain::NoteStopStarts() {
  // Tasks not started by now never will be: their rows keep what they had.
  startedAtStop_.assign(size_t(converter_.TaskCount()), 0);
  for (int task = 0; task < converter_.TaskCount(); ++task) startedAtStop_[size_t(task)] = converter_.TaskStarted(task);
  // The jobs keep their parts under part names, or leave nothing.
  converter_.KeepStoppedParts(stopChoice_ == TStopChoice::Keep);
}

void TfrmMain::FinishStoppedTask(int task) {
  const int row = RowOfTask(task);
  if (row < 0) return;
  const bool reported = size_t(task) < lastProgress_.size() && lastProgress_[size_t(task)].TaskIndex == task;
  const std::vector<std::string>& kept = converter_.Tasks().Item(task).KeptParts();
  // Started when claimed before the stop, when it reported, or when it kept
  // a part (a task that started in the moment of the stop).
  const bool started =
      (size_t(task) < startedAtStop_.size() && startedAtStop_[size_t(task)]) || reported || !kept.empty();
  if (!started) {
    if (size_t(task) < rowsBefore_.size())
      lvFiles_.SetState(row, rowsBefore_[size_t(task)].State, rowsBefore_[size_t(task)].Failure);
    return;
  }
  const int64_t reached = reported ? lastProgress_[size_t(task)].CurrentDuration : 0;
  const int64_t length = reported ? lastProgress_[size_t(task)].TotalDuration : -1;
  QString text = QString::fromStdString(StoppedAtText(reached, length));
  const QString file = lvFiles_.Caption(row);
  if (!kept.empty()) {
    const QString part = QString::fromStdString(kept.front());
    text += "\nThe part converted so far is kept as " + part;
    activity_.Add(llWarning, file, "Stopped; the part converted so far is kept as " + part);
  } else {
    text += "\nNothing was kept of it.";
    activity_.Add(llWarning, file, "Stopped; nothing was kept of it");
  }
  for (const std::string& warning : converter_.Tasks().Item(task).Warnings())
    activity_.Add(llWarning, file, QString::fromStdString(warning));
  lvFiles_.SetState(row, TRowState::rsStopped, text);
}

}  // namespace tavo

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
  const int claimed = converter_.NextTaskIndex();
  for (int task = 0; task < claimed && task < int(taskEnded_.size()); ++task) {
    if (taskEnded_[size_t(task)]) continue;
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
  // Tasks from this index on were never started: their rows keep what they had.
  startedAtStop_ = converter_.NextTaskIndex();
  if (startedAtStop_ < 0) startedAtStop_ = converter_.TaskCount();
}

void TfrmMain::FinishStoppedTask(int task) {
  const int row = RowOfTask(task);
  if (row < 0) return;
  const bool reported = size_t(task) < lastProgress_.size() && lastProgress_[size_t(task)].TaskIndex == task;
  const std::string output = lvFiles_.Record(row).DestFile;
  const QFileInfo written(QString::fromStdString(output));
  // Started when claimed before the stop, when it reported, or when it wrote
  // anything (a task that started in the moment of the stop).
  const bool started = (startedAtStop_ >= 0 && task < startedAtStop_) || reported ||
                       (written.exists() && written.size() > 0);
  if (!started) {
    if (size_t(task) < rowsBefore_.size())
      lvFiles_.SetState(row, rowsBefore_[size_t(task)].State, rowsBefore_[size_t(task)].Failure);
    return;
  }
  const int64_t reached = reported ? lastProgress_[size_t(task)].CurrentDuration : 0;
  const int64_t length = reported ? lastProgress_[size_t(task)].TotalDuration : -1;
  QString text = QString::fromStdString(StoppedAtText(reached, length));
  const QString file = lvFiles_.Caption(row);
  std::string keptAs, error;
  // Nothing converted is nothing worth keeping.
  if (stopChoice_ == TStopChoice::Keep && reached > 0 && written.exists() && written.size() > 0) {
    if (KeepStoppedPart(output, output, keptAs, error)) {
      text += "\nThe part converted so far is kept as " + QString::fromStdString(keptAs);
      activity_.Add(llWarning, file, "Stopped; the part converted so far is kept as " + QString::fromStdString(keptAs));
    }
  } else if (DeleteStoppedPart(output, error)) {
    text += "\nThe part converted so far was deleted.";
    activity_.Add(llWarning, file, "Stopped; the part converted so far was deleted");
  }
  if (!error.empty()) {
    text += "\n" + QString::fromStdString(error);
    activity_.Add(llError, file, QString::fromStdString(error));
  }
  lvFiles_.SetState(row, TRowState::rsStopped, text);
}

}  // namespace tavo

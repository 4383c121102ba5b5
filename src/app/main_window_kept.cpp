// The main window's file list kept across runs of the program: read back when
// the window is made, written whole whenever what it holds changes.
#include <QFileInfo>
#include <QTimer>

#include "app/main_window.h"

namespace tavo {

void TfrmMain::LoadKeptList() {
  std::vector<TKeptRow> rows = ReadKeptList(keptFile_);
  // A run that never ended: its partial files go, its rows read "Not converted".
  for (const std::string& problem : RecoverInterruptedRows(rows)) AddLog(QString::fromStdString(problem));
  for (const TKeptRow& kept : rows) {
    const QString source = QString::fromStdString(kept.Record.SourceFile);
    if (lvFiles_.HasCaption(source)) continue;
    const int row = lvFiles_.AppendRow(kept.Record);
    lvFiles_.SetChecked(row, kept.Checked);
    lvFiles_.SetState(row, kept.State, QString::fromStdString(kept.Failure));
    if (!QFileInfo(source).isFile()) lvFiles_.SetMissing(row);
    lvFiles_.Row(row)->FarmJob = QString::fromStdString(kept.FarmJob);
    lvFiles_.Row(row)->FarmTask = kept.FarmTask;
  }
  if (lvFiles_.Count() > 0) {
    lvFiles_.ResetColumns();
    lvFiles_.SelectRow(0);
  }
  keeping_ = true;
  SaveKeptList();  // the recovered state, so that it is not recovered twice
  FollowCluster();  // rows on a cluster show where their job stands
  // Rows added, removed, checked, edited or given a new outcome.
  QAbstractItemModel* model = lvFiles_.model();
  connect(model, &QAbstractItemModel::rowsInserted, this, [this] { KeptListChanged(); });
  connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { KeptListChanged(); });
  connect(model, &QAbstractItemModel::modelReset, this, [this] { KeptListChanged(); });
  connect(model, &QAbstractItemModel::dataChanged, this, [this] { KeptListChanged(); });
}

void TfrmMain::KeptListChanged() {
  if (!keeping_ || keptSavePending_) return;
  keptSavePending_ = true;
  // Once for a burst of changes, after they are done.
  QTimer::singleShot(0, this, [this] { SaveKeptList(); });
}

void TfrmMain::SaveKeptList() {
  keptSavePending_ = false;
  if (!keeping_) return;
  std::vector<TKeptRow> rows;
  for (int i = 0; i < lvFiles_.Count(); ++i) {
    const TFileItem* item = lvFiles_.Row(i);
    TKeptRow row;
    row.Record = item->Record;
    row.Checked = lvFiles_.Checked(i);
    row.State = item->State;
    row.Failure = item->Failure.toStdString();
    row.Writing = item->Writing;
    row.WritingSince = item->WritingSince;
    row.FarmJob = item->FarmJob.toStdString();
    row.FarmTask = item->FarmTask;
    rows.push_back(std::move(row));
  }
  auto sections = KeptListSections(rows);
  if (sections == keptWritten_) return;  // progress texts and the like: nothing kept changed
  // A file that cannot be written is told once per change, not retried on every event.
  if (!keptFile_.WriteAll(sections)) AddLog(QString::fromStdString(keptFile_.LastErrMsg()));
  keptWritten_ = std::move(sections);
}

}  // namespace tavo

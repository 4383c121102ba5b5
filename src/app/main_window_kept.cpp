// The main window's file list kept across runs of the program: read back when
// the window is made, written whole whenever what it holds changes.
#include <QFileInfo>
#include <QSet>
#include <QTimer>

#include "app/main_window.h"

namespace tavo {

void TfrmMain::LoadKeptList() {
  keptLock_ = std::make_unique<TKeptListLock>(keptFile_.FileName());
  std::vector<TKeptRow> rows = ReadKeptList(keptFile_);
  if (keptLock_->Owned()) {
    // A run that never ended: its partial files go, its rows read "Not converted".
    for (const std::string& note : RecoverInterruptedRows(rows)) AddLog(QString::fromStdString(note));
  } else {
    // The rows another program is converting are its own: shown, never recovered.
    const QString text = ReadOnlyListText();
    AddLog(text);
    QTimer::singleShot(0, this, [this, text] { prompt_->Warning("Warning", text.toStdString()); });
  }
  QSet<QString> listed;
  listed.reserve(qsizetype(rows.size()));
  for (const TKeptRow& kept : rows) {
    const QString source = QString::fromStdString(kept.Record.SourceFile);
    if (listed.contains(source)) continue;
    listed.insert(source);
    const int row = lvFiles_.AppendRow(kept.Record);
    lvFiles_.SetChecked(row, kept.Checked);
    lvFiles_.SetState(row, kept.State, QString::fromStdString(kept.Failure));
    if (!QFileInfo::exists(source)) lvFiles_.SetMissing(row);
  }
  if (lvFiles_.Count() > 0) {
    lvFiles_.ResetColumns();
    lvFiles_.SelectRow(0);
  }
  keeping_ = keptLock_->Owned();
  SaveKeptList();  // the recovered state, so that it is not recovered twice
  // Rows added, removed, checked, edited or given a new outcome.
  QAbstractItemModel* model = lvFiles_.model();
  connect(model, &QAbstractItemModel::rowsInserted, this, [this] { KeptListChanged(); });
  connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { KeptListChanged(); });
  connect(model, &QAbstractItemModel::modelReset, this, [this] { KeptListChanged(); });
  connect(model, &QAbstractItemModel::dataChanged, this, [this] { KeptListChanged(); });
}

QString TfrmMain::ReadOnlyListText() const {
  const QString list = QString::fromStdString(keptFile_.FileName());
  if (!keptLock_->Problem().empty())
    return QString("The file list %1 cannot be kept: %2. Changes to the list are not kept.")
        .arg(list, QString::fromStdString(keptLock_->Problem()));
  const QString owner =
      keptLock_->Owner() > 0 ? QString("(process %1) ").arg(keptLock_->Owner()) : QString();
  return QString("Another %1 %2is using the file list %3. This window shows the list as it was and does not keep "
                 "changes to it; the files the other one is converting are left alone.")
      .arg(QString::fromStdString(global_->AppTitle()), owner, list);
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
    row.Claim = item->Claim;
    rows.push_back(std::move(row));
  }
  auto sections = KeptListSections(rows);
  if (sections == keptWritten_) return;  // progress texts and the like: nothing kept changed
  // A file that cannot be written is told once per change, not retried on every event.
  if (!keptFile_.WriteAll(sections)) AddLog(QString::fromStdString(keptFile_.LastErrMsg()));
  keptWritten_ = std::move(sections);
}

}  // namespace tavo

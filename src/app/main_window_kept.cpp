// The main window's file list kept across runs of the program: read back when
// the window is made, written whole whenever what it holds changes.
#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <algorithm>

#include "app/main_window.h"

namespace tavo {

void TfrmMain::LoadKeptList() {
  keptLock_ = std::make_unique<TKeptListLock>(keptFile_.FileName());
  std::vector<TKeptRow> rows = ReadKeptList(keptFile_);
  const bool recovered =
      keptLock_->Owned() && std::any_of(rows.begin(), rows.end(), [](const TKeptRow& r) { return r.Writing; });
  if (keptLock_->Owned()) {
    // A run that never ended: its partial files go, its rows read "Not converted".
    for (const std::string& note : RecoverInterruptedRows(rows)) AddLog(QString::fromStdString(note));
  } else {
    // The rows another program is converting are its own: shown, never recovered.
    const QString text = ReadOnlyListText();
    AddLog(text);
    QTimer::singleShot(0, this, [this, text] { prompt_->Warning("Warning", text.toStdString()); });
  }
  // Filled in before they join the list, and added at once: a long list
  // loads in time that grows with its length only.
  QSet<QString> listed;
  listed.reserve(qsizetype(rows.size()));
  std::vector<std::unique_ptr<TFileItem>> items;
  items.reserve(rows.size());
  std::vector<TKeptRow> shown;  // the rows as listed, repeats left out
  shown.reserve(rows.size());
  for (TKeptRow& kept : rows) {
    const QString source = QString::fromStdString(kept.Record.SourceFile);
    if (listed.contains(source)) continue;
    listed.insert(source);
    shown.push_back(std::move(kept));
    const TKeptRow& row = shown.back();
    std::unique_ptr<TFileItem> item = TFileList::NewRow(row.Record);
    item->setCheckState(fcSource, row.Checked ? Qt::Checked : Qt::Unchecked);
    TFileList::SetState(*item, row.State, QString::fromStdString(row.Failure));
    if (!QFileInfo(source).isFile()) TFileList::SetMissing(*item);
    item->FarmJob = QString::fromStdString(row.FarmJob);
    item->FarmTask = row.FarmTask;
    items.push_back(std::move(item));
  }
  lvFiles_.AppendRows(std::move(items));
  if (lvFiles_.Count() > 0) {
    lvFiles_.ResetColumns();
    lvFiles_.SelectRow(0);
  }
  // The rows read back are a list like one just added: Start, Remove and
  // Clear by the same rule.
  SetQueueButtons(true);
  keeping_ = keptLock_->Owned();
  if (keeping_) {
    keptWritten_ = KeptListSections(shown);
    // The recovered state, so that it is not recovered twice.
    if (recovered && !keptFile_.WriteAll(keptWritten_)) AddLog(QString::fromStdString(keptFile_.LastErrMsg()));
  }
  FollowCluster();  // rows on a cluster show where their job stands
  // Rows added, removed, checked, edited or given a new outcome.
  QAbstractItemModel* model = lvFiles_.model();
  connect(model, &QAbstractItemModel::rowsInserted, this, [this] { KeptListChanged(); });
  connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { KeptListChanged(); });
  connect(model, &QAbstractItemModel::modelReset, this, [this] { KeptListChanged(); });
  // Progress texts are not kept (outcomes are saved where they are set): a
  // long list is not rewritten, nor compared, at every report of a run.
  connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& first, const QModelIndex& last) {
    if (first.column() == fcProgress && last.column() == fcProgress) return;
    KeptListChanged();
  });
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

std::vector<TKeptRow> TfrmMain::KeptRows() const {
  std::vector<TKeptRow> rows;
  rows.reserve(size_t(lvFiles_.Count()));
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
    row.FarmJob = item->FarmJob.toStdString();
    row.FarmTask = item->FarmTask;
    rows.push_back(std::move(row));
  }
  return rows;
}

void TfrmMain::SaveKeptList() {
  keptSavePending_ = false;
  if (!keeping_) return;
  auto sections = KeptListSections(KeptRows());
  if (sections == keptWritten_) return;  // progress texts and the like: nothing kept changed
  // A file that cannot be written is told once per change, not retried on every event.
  if (!keptFile_.WriteAll(sections)) AddLog(QString::fromStdString(keptFile_.LastErrMsg()));
  keptWritten_ = std::move(sections);
}

}  // namespace tavo

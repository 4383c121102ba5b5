/*
 * Keeps a bounded list of log lines shared between threads, and shows it in a dialog. TActivityLog
 * takes lines from any thread under one mutex: AddFromLogger finds the file of the sending
 * component, recorded earlier by SetSenderFile, and Add stamps, trims and stores the line,
 * dropping the oldest past kMaxLines. A count of lines ever added lets TfrmActivityLog poll with
 * LinesSince every 250 ms and append only the new lines, never rereading the whole log. Copying
 * builds text from the selected rows or, with none selected, from the log; saving always writes
 * the log.
 */
#include "app/activity_log.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QSaveFile>
#include <QScrollBar>
#include <QTime>
#include <QVBoxLayout>

namespace tavo {

// Panic, fatal and error all show as "Error" and warning as "Warning"; every other level, quiet
// included, shows as "Info".
QString LevelName(TLogLevel level) {
  switch (level) {
    case llPanic:
    case llFatal:
    case llError:
      return "Error";
    case llWarning:
      return "Warning";
    default:
      return "Info";
  }
}

void TActivityLog::Add(TLogLevel level, const QString& file, const QString& text) {
  // The time is taken before the lock, and text that is blank after trimming is dropped without
  // taking the lock at all.
  TActivityLine line{QTime::currentTime().toString("hh:mm:ss"), level, file, text.trimmed()};
  if (line.Text.isEmpty()) return;
  std::lock_guard lock(mutex_);
  lines_.push_back(std::move(line));
  // added_ keeps rising while the oldest lines are dropped, so a reader can tell how many lines it
  // missed even after lines_ has stopped growing.
  ++added_;
  while (lines_.size() > kMaxLines) lines_.pop_front();
}

void TActivityLog::SetSenderFile(const TFFBaseComponent* sender, const QString& file) {
  std::lock_guard lock(mutex_);
  senders_[sender] = file;
}

void TActivityLog::ClearSenders() {
  std::lock_guard lock(mutex_);
  senders_.clear();
}

void TActivityLog::AddFromLogger(const TFFBaseComponent* sender, TLogLevel level, const std::string& text) {
  // Levels more detailed than info, and quiet, are dropped.
  if (level > llInfo || level == llQuiet) return;
  QString file;
  {
    std::lock_guard lock(mutex_);
    const auto it = senders_.find(sender);
    // An unknown sender leaves the file empty, so its line shows as the program's own; the lock is
    // released before Add, which takes the same non-recursive mutex itself.
    if (it != senders_.end()) file = it->second;
  }
  Add(level, file, QString::fromStdString(text));
}

std::vector<TActivityLine> TActivityLog::Lines() const {
  std::lock_guard lock(mutex_);
  return {lines_.begin(), lines_.end()};
}

std::vector<TActivityLine> TActivityLog::LinesSince(uint64_t added, uint64_t& now) const {
  std::lock_guard lock(mutex_);
  now = added_;
  // The number of lines added since the reader's count, capped by the lines still held: a reader
  // at 10 with added_ at 25 gets the last 15 lines, or all 12 if only 12 are kept; a count above
  // added_ gives none.
  const uint64_t fresh = std::min<uint64_t>(added_ - std::min(added, added_), lines_.size());
  return {lines_.end() - std::ptrdiff_t(fresh), lines_.end()};
}

QString TActivityLog::Text() const {
  QString text;
  // Lines() copies the lines under the lock, so the formatting below runs unlocked.
  for (const TActivityLine& line : Lines()) {
    text += line.Time + "  " + LevelName(line.Level) + "  ";
    if (!line.File.isEmpty()) text += line.File + ": ";
    text += line.Text + "\n";
  }
  return text;
}

TfrmActivityLog::TfrmActivityLog(TActivityLog& log, QWidget* parent)
    : QDialog(parent), log_(log), btnCopy_("&Copy"), btnSave_("&Save..."), btnClose_("Close") {
  setObjectName("frmActivityLog");
  setWindowTitle("Activity Log");
  setSizeGripEnabled(true);
  lstActivity_.setObjectName("lstActivity");
  lstActivity_.setHeaderLabels({"Time", "Level", "File", "Message"});
  lstActivity_.setRootIsDecorated(false);
  lstActivity_.setUniformRowHeights(true);
  lstActivity_.setSelectionMode(QAbstractItemView::ExtendedSelection);
  lstActivity_.setWordWrap(false);
  lstActivity_.header()->setStretchLastSection(true);
  lstActivity_.setColumnWidth(0, 70);
  lstActivity_.setColumnWidth(1, 70);
  lstActivity_.setColumnWidth(2, 200);
  btnCopy_.setObjectName("btnCopyLog");
  btnSave_.setObjectName("btnSaveLog");
  btnClose_.setObjectName("btnCloseLog");
  btnCopy_.setToolTip("Copy the selected lines, or all of them when none is selected");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(&btnCopy_);
  buttons->addWidget(&btnSave_);
  buttons->addStretch();
  buttons->addWidget(&btnClose_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(&lstActivity_, 1);
  layout->addLayout(buttons);
  resize(760, 360);
  connect(&btnCopy_, &QPushButton::clicked, this, [this] { CopyToClipboard(); });
  connect(&btnSave_, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getSaveFileName(this, "Save Activity Log", "activity.log",
                                                      "Log files (*.log *.txt);;All files (*)");
    if (!path.isEmpty()) SaveTo(path);
  });
  connect(&btnClose_, &QPushButton::clicked, this, [this] { close(); });
  // New lines while it is open, a few times a second rather than per line.
  timer_.setInterval(250);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (isVisible()) Refresh();
  });
  timer_.start();
}

void TfrmActivityLog::Append(const TActivityLine& line) {
  // Created with the tree as parent, the row is appended after the last one.
  auto* item = new QTreeWidgetItem(&lstActivity_, {line.Time, LevelName(line.Level), line.File, line.Text});
  item->setToolTip(3, line.Text);
  item->setToolTip(2, line.File);
  // Error-level rows (panic, fatal and error, but not quiet) get a red background and text and a
  // bold level column; warnings get only a pale background.
  if (line.Level <= llError && line.Level != llQuiet) {
    for (int c = 0; c < 4; ++c) {
      item->setBackground(c, QColor(255, 220, 220));
      item->setForeground(c, QColor(160, 0, 0));
    }
    QFont bold = item->font(1);
    bold.setBold(true);
    item->setFont(1, bold);
  } else if (line.Level == llWarning) {
    for (int c = 0; c < 4; ++c) item->setBackground(c, QColor(255, 244, 214));
  }
}

void TfrmActivityLog::Refresh() {
  uint64_t now = 0;
  const std::vector<TActivityLine> fresh = log_.LinesSince(shown_, now);
  // Nothing new: the list and its scroll position are left alone.
  if (now == shown_) return;
  // Checked before the new rows go in, so the list follows new lines only when it was already at
  // the bottom (or empty), and a user reading older lines keeps their place.
  const bool atEnd = lstActivity_.topLevelItemCount() == 0 ||
                     lstActivity_.verticalScrollBar()->value() == lstActivity_.verticalScrollBar()->maximum();
  shown_ = now;
  for (const TActivityLine& line : fresh) Append(line);
  while (size_t(lstActivity_.topLevelItemCount()) > TActivityLog::kMaxLines) delete lstActivity_.takeTopLevelItem(0);
  if (atEnd) lstActivity_.scrollToBottom();
}

void TfrmActivityLog::ShowLog() {
  Refresh();
  show();
  raise();
  activateWindow();
  lstActivity_.scrollToBottom();
}

void TfrmActivityLog::ShowFile(const QString& file) {
  ShowLog();
  QTreeWidgetItem* last = nullptr;
  QTreeWidgetItem* lastError = nullptr;
  for (int i = 0; i < lstActivity_.topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = lstActivity_.topLevelItem(i);
    // Matches the File column exactly; when no row is about that file, the window is only shown.
    if (item->text(2) != file) continue;
    last = item;
    if (item->text(1) == "Error") lastError = item;
  }
  QTreeWidgetItem* shown = lastError ? lastError : last;
  if (!shown) return;
  lstActivity_.clearSelection();
  lstActivity_.setCurrentItem(shown);
  shown->setSelected(true);
  lstActivity_.scrollToItem(shown, QAbstractItemView::PositionAtCenter);
}

void TfrmActivityLog::CopyToClipboard() {
  // Refreshes first so that lines added since the last timer tick are copied as well.
  Refresh();
  QString text;
  const QList<QTreeWidgetItem*> selected = lstActivity_.selectedItems();
  if (selected.isEmpty()) {
    text = log_.Text();
  } else {
    // Walks the rows in list order, so the copied lines come out in the list's order whatever
    // order they were selected in.
    for (int i = 0; i < lstActivity_.topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = lstActivity_.topLevelItem(i);
      if (!item->isSelected()) continue;
      text += item->text(0) + "  " + item->text(1) + "  ";
      if (!item->text(2).isEmpty()) text += item->text(2) + ": ";
      text += item->text(3) + "\n";
    }
  }
  QApplication::clipboard()->setText(text);
}

bool TfrmActivityLog::SaveTo(const QString& path) {
  // Written whole or not at all.
  QSaveFile file(path);
  // Saves the log's own text, not the list, so the file holds every line the log keeps, including
  // any the list has not taken in yet.
  const QByteArray bytes = log_.Text().toUtf8();
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a short write
  // or a failed commit leaves any existing file as it was.
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) return true;
  QMessageBox::warning(this, "Activity Log", "Cannot save the log to " + path + ": " + file.errorString());
  return false;
}

}  // namespace tavo

#pragma once
// The main window's file list ("lvFiles"): one checked row per source file,
// with its TlvFilesRecord, five columns, its own drawing and dropped files.
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <memory>
#include <vector>

#include "profiles/file_record.h"
#include "profiles/kept_list.h"

namespace tavo {

enum TFileColumn { fcSource, fcLength, fcTrimmedLength, fcDestination, fcProgress, fcCount };

// A row and its record.
class TFileItem : public QTreeWidgetItem {
 public:
  TFileItem(QTreeWidget* list, const TlvFilesRecord& record);
  explicit TFileItem(const TlvFilesRecord& record);  // not in a list yet
  TlvFilesRecord Record;
  QString Failure;  // why its last conversion failed
  TRowState State = TRowState::rsNone;  // the outcome of its last conversion
  // Queued or being converted since (seconds since 1970), into its claimed partial file.
  bool Writing = false;
  int64_t WritingSince = 0;
  TRowClaim Claim;
  // Submitted to a cluster: the job folder and the row's task in it.
  QString FarmJob;
  int FarmTask = -1;
};

// Stripes per colour theme, the focused row's colours and the drawn check box.
class TFileListDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  // The check box square, relative to the row's top-left corner.
  static QRect CheckBoxRect() { return {2, 2, 12, 12}; }
  // Where a cell's text goes, and the text as drawn there: cut with an
  // ellipsis, the source path in its middle so that the file name shows.
  static QRect TextRect(int column, const QRect& cell);
  static QString ShownText(const QFontMetrics& metrics, int column, const QString& text, int width);
};

class TFileList : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TFileList(QWidget* parent = nullptr);

  // The five columns with their captions and widths.
  void ResetColumns();

  int Count() const { return topLevelItemCount(); }
  TFileItem* Row(int row) const;
  TlvFilesRecord& Record(int row) { return Row(row)->Record; }
  QString Caption(int row) const;
  bool Checked(int row) const;
  void SetChecked(int row, bool checked);
  int SelectedRow() const;  // the selected (current) row, -1 when none
  void SelectRow(int row);  // selects it and gives it the focus mark

  // Appends a checked row for the record (duration, trimmed length, destination name).
  int AppendRow(const TlvFilesRecord& record);
  // A row as AppendRow makes it, not yet in the list: many are filled in and
  // appended at once (AppendRows) in time that grows with their number only.
  static std::unique_ptr<TFileItem> NewRow(const TlvFilesRecord& record);
  void AppendRows(std::vector<std::unique_ptr<TFileItem>> rows);
  // A cell's text as the list draws it.
  QString ShownText(int row, int column) const;
  // Writes the row's length, trimmed length and destination cells from its record.
  void RefreshRow(int row);
  void SetProgress(int row, const QString& text, const QString& toolTip = {});
  // Why the row's last conversion failed; empty when it did not.
  QString Failure(int row) const;
  // The outcome of the row's last conversion, shown in its progress cell:
  // "", "100%", "Failed" (the reason as tool tip), "Stopped" or "Not converted"
  // (with what was kept of it in brackets).
  void SetState(int row, TRowState state, const QString& reason = {});
  static void SetState(TFileItem& item, TRowState state, const QString& reason = {});
  TRowState State(int row) const;
  // A row whose source has gone: "Missing" in its progress cell (its state stays).
  void SetMissing(int row);
  static void SetMissing(TFileItem& item);
  void RemoveRow(int row);

 signals:
  void filesDropped(const QStringList& paths);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  TFileListDelegate delegate_;
};

}  // namespace tavo

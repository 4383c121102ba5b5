/*
 * Implements the file list. TFileItem carries each row's record and the outcome of its last
 * conversion, and FillNewRow and FillCells write the cells from that record. TFileListDelegate
 * paints every cell itself: stripes, the focused row's frame, a drawn check box and elided text.
 * It also toggles the check on a click inside the box. TFileList sets up a single-selection,
 * drop-only tree, emits filesDropped for dropped local files and gives access by row index; its
 * ShownText reuses the delegate's helpers, so callers get the text as painted. SetState writes a
 * row's progress cell, tool tip, Failure and State together.
 */
#include "app/file_list.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <algorithm>
#include <memory>

#include "widgets/display_texts.h"
#include "app/themes.h"
#include "widgets/tool_texts.h"

namespace tavo {
namespace {

struct TColumnSpec {
  const char* Caption;
  int Width;
};
// Indexed by TFileColumn, so the order must match fcSource to fcProgress; the widths are minimums
// that ResetColumns widens to each caption's size hint.
constexpr TColumnSpec kColumns[fcCount] = {
    {"Source", 140}, {"Length", 65}, {"Trimmed Length", 90}, {"Destination File", 120}, {"Progress", 60}};

// The check box sits at the start of the first cell; the caption follows it.
constexpr int kCheckBoxSpace = 16;
constexpr int kTextIndent = 3;

}  // namespace

TFileItem::TFileItem(QTreeWidget* list, const TlvFilesRecord& record) : QTreeWidgetItem(list), Record(record) {
  // The item is checkable by the user but not editable; the delegate's editorEvent does the
  // toggling.
  setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren);
}

TFileItem::TFileItem(const TlvFilesRecord& record) : Record(record) {
  setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren);
}

namespace {

// The cells a row's record fills.
void FillCells(TFileItem& item) {
  const TlvFilesRecord& r = item.Record;
  // The length cell shows whole seconds as a bare number.
  item.setText(fcLength, QString::number(r.DurationSecs));
  item.setText(fcTrimmedLength, QString::fromStdString(TrimmedLengthText(r)));
  const size_t slash = r.DestFile.find_last_of('/');
  // Only the part after the last '/' shows, e.g. "/out/a.mp4" gives "a.mp4"; a path without a
  // slash shows whole.
  item.setText(fcDestination, QString::fromStdString(slash == std::string::npos ? r.DestFile : r.DestFile.substr(slash + 1)));
}

void FillNewRow(TFileItem& item) {
  item.setText(fcSource, QString::fromStdString(item.Record.SourceFile));
  // New rows start checked.
  item.setCheckState(fcSource, Qt::Checked);
  item.setToolTip(fcSource, QString::fromStdString(item.Record.SourceFile));
  FillCells(item);
}

void SetItemProgress(TFileItem& item, const QString& text, const QString& toolTip = {}) {
  item.setText(fcProgress, text);
  item.setToolTip(fcProgress, toolTip);
  // Every progress change clears Failure; SetState sets it again afterwards for the states that
  // carry a reason.
  item.Failure.clear();
}

}  // namespace

void TFileListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  // The focused row is the one holding the current index, compared by row, so every cell of it is
  // painted alike.
  const bool focused = view && view->currentIndex().isValid() && view->currentIndex().row() == index.row();
  const bool listHasFocus = view && view->hasFocus();
  const QRect r = option.rect;
  painter->save();
  if (focused) {
    // A stronger blue while the list has focus, a paler one otherwise; the focus handlers repaint
    // to switch between them.
    painter->fillRect(r, listHasFocus ? QColor(185, 204, 236) : QColor(229, 236, 248));
    painter->setPen(listHasFocus ? QColor(122, 160, 218) : QColor(152, 181, 226));
    // One frame around the whole row, drawn piece by piece per cell.
    painter->drawLine(r.topLeft(), r.topRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    if (index.column() == 0) painter->drawLine(r.topLeft(), r.bottomLeft());
    if (index.column() == index.model()->columnCount() - 1) painter->drawLine(r.topRight(), r.bottomRight());
  } else {
    // Odd rows take the current theme's stripe colour, even rows white.
    painter->fillRect(r, index.row() % 2 ? StripeColor(CurrentTheme()) : QColor(Qt::white));
  }

  if (index.column() == 0) {
    // CheckBoxRect is relative to the row's corner; column 0's cell starts at the row's left edge.
    const QRect box = CheckBoxRect().translated(r.topLeft());
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter->setBrush(Qt::white);
    painter->drawRect(box.adjusted(1, 1, -1, -1));  // 2-pixel lines inside the 12-pixel square
    if (index.data(Qt::CheckStateRole).toInt() == Qt::Checked) {
      // Antialiasing is on only for the tick, so the box keeps crisp edges.
      painter->setRenderHint(QPainter::Antialiasing, true);
      const QPoint o = r.topLeft();
      // The tick's three points, relative to the row's corner, all fall inside the 12-pixel box at
      // (2, 2).
      const QPoint tick[] = {o + QPoint(4, 6), o + QPoint(6, 11), o + QPoint(11, 5)};
      painter->drawPolyline(tick, 3);
    }
  }
  const QRect textRect = TextRect(index.column(), r);
  painter->setPen(option.palette.color(QPalette::Text));
  const QString text = ShownText(option.fontMetrics, index.column(), index.data().toString(), textRect.width());
  // Only the horizontal part of the item's alignment is used; text is always centred vertically.
  const auto align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
  painter->drawText(textRect, Qt::TextSingleLine | Qt::AlignVCenter | (align & Qt::AlignHorizontal_Mask), text);
  painter->restore();
}

QRect TFileListDelegate::TextRect(int column, const QRect& cell) {
  // 3 pixels in on the left and 2 on the right; in the source column the text starts after the
  // box, at 16 + 3 = 19 pixels.
  QRect text = cell.adjusted(kTextIndent, 0, -2, 0);
  if (column == fcSource) text.setLeft(cell.left() + kCheckBoxSpace + kTextIndent);
  return text;
}

QString TFileListDelegate::ShownText(const QFontMetrics& metrics, int column, const QString& text, int width) {
  // ElidePath cuts the source path in its middle so the file name stays visible; other columns
  // lose their end.
  if (column == fcSource) return ElidePath(metrics, text, width);
  return metrics.elidedText(text, Qt::ElideRight, width);
}

QSize TFileListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize s = QStyledItemDelegate::sizeHint(option, index);
  // At least 18 pixels, else the font height plus 4: a 16-pixel font gives 20.
  s.setHeight(std::max(18, option.fontMetrics.height() + 4));
  return s;
}

bool TFileListDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
  const auto type = event->type();
  if (index.column() == 0 &&
      (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick)) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // The hit area is the first 16 pixels of the first cell at full row height, wider than the
    // drawn box.
    const QRect hit(option.rect.left(), option.rect.top(), kCheckBoxSpace, option.rect.height());
    if (mouse->button() == Qt::LeftButton && hit.contains(mouse->position().toPoint())) {
      // Each release toggles. The double-click event is consumed without toggling, so a double
      // click toggles twice and leaves the box as it was.
      if (type == QEvent::MouseButtonRelease) {
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
      }
      return type != QEvent::MouseButtonPress;  // a press still selects the row
    }
  }
  // Every other event, and clicks outside the box, get the default handling.
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}

TFileList::TFileList(QWidget* parent) : QTreeWidget(parent), delegate_(this) {
  setObjectName("lvFiles");
  setItemDelegate(&delegate_);
  setRootIsDecorated(false);
  setIndentation(0);
  setUniformRowHeights(true);
  // With single selection, the first selected item that SelectedRow reads is the only one.
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setAllColumnsShowFocus(true);
  setAcceptDrops(true);
  setDropIndicatorShown(false);
  // Drop only: rows cannot be dragged out or reordered, only files dropped in.
  setDragDropMode(QAbstractItemView::DropOnly);
  // Right clicks emit customContextMenuRequested instead of showing a built-in menu.
  setContextMenuPolicy(Qt::CustomContextMenu);
  header()->setSectionsClickable(false);
  header()->setSortIndicatorShown(false);
  header()->setStretchLastSection(false);
  // The source path takes the room the other columns leave.
  header()->setSectionResizeMode(fcSource, QHeaderView::Stretch);
  ResetColumns();
}

void TFileList::ResetColumns() {
  setColumnCount(fcCount);
  QStringList captions;
  for (const auto& c : kColumns) captions << c.Caption;
  setHeaderLabels(captions);
  // At least as wide as the caption needs, whatever the font and scale.
  for (int i = 0; i < fcCount; ++i) setColumnWidth(i, std::max(kColumns[i].Width, header()->sectionSizeHint(i)));
}

// Returns null for an index out of range, which RefreshRow, SetProgress, Failure, SetState, State
// and SetMissing check.
TFileItem* TFileList::Row(int row) const { return static_cast<TFileItem*>(topLevelItem(row)); }

// Caption, Checked and SetChecked need a valid row: topLevelItem returns null outside the range.
QString TFileList::Caption(int row) const { return topLevelItem(row)->text(fcSource); }

bool TFileList::Checked(int row) const { return topLevelItem(row)->checkState(fcSource) == Qt::Checked; }

void TFileList::SetChecked(int row, bool checked) {
  topLevelItem(row)->setCheckState(fcSource, checked ? Qt::Checked : Qt::Unchecked);
}

int TFileList::SelectedRow() const {
  const QList<QTreeWidgetItem*> selected = selectedItems();
  if (selected.isEmpty()) return -1;
  return indexOfTopLevelItem(selected.first());
}

void TFileList::SelectRow(int row) {
  // An index out of range is ignored.
  if (row < 0 || row >= Count()) return;
  setCurrentItem(topLevelItem(row));
  topLevelItem(row)->setSelected(true);
}

int TFileList::AppendRow(const TlvFilesRecord& record) {
  auto* item = new TFileItem(this, record);
  FillNewRow(*item);
  return Count() - 1;  // appended: no search through a long list
}

std::unique_ptr<TFileItem> TFileList::NewRow(const TlvFilesRecord& record) {
  auto item = std::make_unique<TFileItem>(record);
  FillNewRow(*item);
  return item;
}

void TFileList::AppendRows(std::vector<std::unique_ptr<TFileItem>> rows) {
  QList<QTreeWidgetItem*> items;
  items.reserve(qsizetype(rows.size()));
  for (auto& row : rows) items << row.release();  // the list's now
  // One insertion for all rows, instead of one per row.
  addTopLevelItems(items);
}

void TFileList::RefreshRow(int row) {
  if (TFileItem* item = Row(row)) FillCells(*item);
}

QString TFileList::ShownText(int row, int column) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  if (!item) return {};
  // The cell's rectangle as the view lays it out now, so the result follows the current column
  // widths.
  const QRect cell = visualRect(indexFromItem(item, column));
  const QRect text = TFileListDelegate::TextRect(column, cell);
  // The viewport's font metrics, the same ones the delegate gets through the style option.
  return TFileListDelegate::ShownText(viewport()->fontMetrics(), column, item->text(column), text.width());
}

void TFileList::SetProgress(int row, const QString& text, const QString& toolTip) {
  if (TFileItem* item = Row(row)) SetItemProgress(*item, text, toolTip);
}

QString TFileList::Failure(int row) const {
  const TFileItem* item = Row(row);
  return item ? item->Failure : QString();
}

void TFileList::SetState(int row, TRowState state, const QString& reason) {
  if (TFileItem* item = Row(row)) SetState(*item, state, reason);
}

void TFileList::SetState(TFileItem& item, TRowState state, const QString& reason) {
  switch (state) {
    case TRowState::rsNone:
      SetItemProgress(item, "");
      break;
    case TRowState::rsDone:
      SetItemProgress(item, "100%");
      break;
    case TRowState::rsFailed:
      // Set after SetItemProgress has cleared it, so the failure reason survives.
      SetItemProgress(item, "Failed", reason);
      item.Failure = reason;
      break;
    case TRowState::rsStopped:
      // "Stopped at 16.2 s of 44.6 s", what became of the part below it in
      // the tool tip; kept with the row.
      SetItemProgress(item, reason.isEmpty() ? QString("Stopped") : reason.section('\n', 0, 0), reason);
      item.Failure = reason;
      break;
    case TRowState::rsInterrupted:
      // No reason means the partial file was removed; a reason describes what was kept, and the
      // cell shows InterruptedText of it.
      if (reason.isEmpty()) {
        SetItemProgress(item, "Not converted",
                        "The program ended during this conversion; its partial file was removed.");
      } else {
        SetItemProgress(item, QString::fromStdString(InterruptedText(reason.toStdString())),
                        "The program ended during this conversion; what was there is kept, as it cannot be told to "
                        "be this program's: " + reason);
        item.Failure = reason;
      }
      break;
  }
  // State is written last, whatever branch ran.
  item.State = state;
}

TRowState TFileList::State(int row) const {
  const TFileItem* item = Row(row);
  // A missing row counts as rsNone.
  return item ? item->State : TRowState::rsNone;
}

void TFileList::SetMissing(int row) {
  if (TFileItem* item = Row(row)) SetMissing(*item);
}

void TFileList::SetMissing(TFileItem& item) {
  // Only the progress cell changes; State and Failure stay, and a later SetState overwrites
  // "Missing".
  item.setText(fcProgress, "Missing");
  item.setToolTip(fcProgress, "The source file is no longer there.");
}

void TFileList::RemoveRow(int row) {
  // The unique_ptr deletes the taken item at once; for an invalid row takeTopLevelItem gives null
  // and nothing is deleted.
  std::unique_ptr<QTreeWidgetItem> item(takeTopLevelItem(row));  // the row and its record go
}

void TFileList::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags carrying URLs are accepted, so other drops are refused before they reach dropEvent.
  if (event->mimeData()->hasUrls())
    event->acceptProposedAction();
  else
    event->ignore();
}

void TFileList::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls())
    event->acceptProposedAction();
  else
    event->ignore();
}

void TFileList::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  event->acceptProposedAction();
  // The drop is accepted even when no path remains, but the signal fires only with at least one
  // path.
  if (!paths.isEmpty()) emit filesDropped(paths);
}

void TFileList::focusInEvent(QFocusEvent* event) {
  QTreeWidget::focusInEvent(event);
  viewport()->update();  // the focused row changes colour with the list's focus
}

void TFileList::focusOutEvent(QFocusEvent* event) {
  QTreeWidget::focusOutEvent(event);
  viewport()->update();
}

}  // namespace tavo

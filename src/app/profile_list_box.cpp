/*
 * Shows the profile catalogue as a flat list of header and profile rows under a search field.
 * TProfileListModel wraps a TProfileList with the selected row and the unavailable profiles.
 * Building, toggling and searching reset the whole model and clear or move the selection, while
 * selection changes repaint only the rows concerned. TProfileRowDelegate paints every row, the
 * selection included, from the model. TProfileListBox turns presses, hovering and keys into model
 * selection and into its three signals.
 */
#include "app/profile_list_box.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "app/list_colours.h"
#include "app/profile_icons.h"

namespace tavo {

namespace {

const QColor kProfileText(0, 0, 128);
// A press this close to a header's left edge toggles it.
constexpr int kToggleZone = 20;
// Header rows centre the expand glyph in the first 20 pixels, put the category icon at 20 and the
// text at 45; profile rows start their text at 25.
constexpr int kIconLeft = 20;
constexpr int kHeaderTextLeft = 45;
constexpr int kProfileTextLeft = 25;
constexpr int kTextTop = 2;

}  // namespace

void TProfileListModel::Build(const TSettingsFile& settings) {
  beginResetModel();
  FList.Build(settings);
  // The rebuild renumbers the rows, so no old selection index is kept.
  FSelected = -1;
  endResetModel();
}

void TProfileListModel::Toggle(int row) {
  if (row < 0 || row >= FList.Count() || !FList.Item(row).IsCategory) return;
  beginResetModel();
  FList.Toggle(row);
  FSelected = row;
  endResetModel();
}

void TProfileListModel::SetSearch(const QString& text) {
  // The untrimmed text is compared with the stored search, so the same text again causes no reset.
  if (text.toStdString() == FList.Search()) return;
  beginResetModel();
  FList.ShowMatching(text.trimmed().toStdString());
  FSelected = -1;
  // With empty text the loop does not run and nothing is selected; otherwise the first profile row
  // without an unavailable reason is chosen, skipping headers.
  for (int row = 0; row < FList.Count() && !text.isEmpty(); ++row)
    if (FList.Item(row).IsProfile && UnavailableReason(row).empty()) {
      FSelected = row;
      break;
    }
  endResetModel();
}

void TProfileListModel::Select(int row) {
  // Rows below -1 or past the end, and the row already selected, change nothing; moving from row 3
  // to row 5 repaints only rows 3 and 5.
  if (row < -1 || row >= FList.Count() || row == FSelected) return;
  const int old = FSelected;
  FSelected = row;
  if (old >= 0) emit dataChanged(index(old), index(old));
  if (row >= 0) emit dataChanged(index(row), index(row));
}

void TProfileListModel::SetUnavailable(std::map<int, std::string> reasons) {
  FUnavailable = std::move(reasons);
  // Any row's enabled state and tool tip may change, so every row is repainted.
  if (FList.Count() > 0) emit dataChanged(index(0), index(FList.Count() - 1));
}

std::string TProfileListModel::UnavailableReason(int row) const {
  if (row < 0 || row >= FList.Count() || !FList.Item(row).IsProfile) return {};
  // Keyed by the profile's number, not its row, so the reasons still hold after searches and
  // toggles move rows.
  const auto it = FUnavailable.find(FList.Item(row).Number);
  return it == FUnavailable.end() ? std::string() : it->second;
}

int TProfileListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FList.Count(); }

QVariant TProfileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= FList.Count()) return {};
  if (role == Qt::DisplayRole) return QString::fromStdString(FList.Text(index.row()));
  if (role == Qt::ToolTipRole) {
    const std::string reason = UnavailableReason(index.row());
    if (!reason.empty()) return QString::fromStdString("This profile " + reason + ".");
  }
  return {};
}

Qt::ItemFlags TProfileListModel::flags(const QModelIndex& index) const {
  const Qt::ItemFlags all = QAbstractListModel::flags(index);
  return UnavailableReason(index.row()).empty() ? all : all & ~Qt::ItemIsEnabled;
}

void TProfileRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  const int row = index.row();
  if (row < 0 || row >= FModel.List().Count()) return;
  const TItemInfo& item = FModel.List().Item(row);
  const QRect r = option.rect;
  painter->save();
  painter->fillRect(r, kProfileListBackground);
  // The selected row gets a fill inset by 2 pixels; its frame is drawn one pixel smaller because a
  // pen's rectangle covers one more pixel on the right and bottom.
  if (row == FModel.Selected()) {
    const QRect inner = r.adjusted(2, 2, -2, -2);
    painter->fillRect(inner, kRowSelectedFill);
    painter->setPen(kRowSelectedFrame);
    painter->drawRect(inner.adjusted(0, 0, -1, -1));
  }
  QFont font = option.font;
  int textLeft = kProfileTextLeft;
  if (item.IsCategory) {
    font.setBold(true);
    const QPixmap glyph = ExpandGlyph(item.Collapsed ? 0 : 1);
    painter->drawPixmap(r.left() + (kIconLeft - glyph.width()) / 2, r.top() + (r.height() - glyph.height()) / 2,
                        glyph);
    painter->drawPixmap(r.left() + kIconLeft, r.top() + (r.height() - kCategoryIconSize) / 2,
                        CategoryIcon(item.Number));
    textLeft = kHeaderTextLeft;
    painter->setPen(Qt::black);
  } else {
    // Unavailable profiles use the palette's disabled text colour, the others dark blue.
    painter->setPen(!FModel.UnavailableReason(row).empty() ? option.palette.color(QPalette::Disabled, QPalette::Text) : kProfileText);
  }
  painter->setFont(font);
  const QRect textRect = r.adjusted(textLeft, kTextTop, -2, 0);
  const QString text = QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
  painter->restore();
}

QSize TProfileRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return {0, kProfileRowHeight};
}

TProfileListBox::TProfileListBox(std::shared_ptr<TProfileListModel> model, QWidget* parent)
    : QListView(parent), FModel(std::move(model)), FDelegate(*FModel) {
  setModel(FModel.get());
  setItemDelegate(&FDelegate);
  setUniformItemSizes(true);
  // The view's own selection is off: the model's selected row, drawn by the delegate, is the only
  // one.
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  // Lets mouseMoveEvent see the pointer without a button held, so the selection follows it.
  setMouseTracking(true);
  setFrameShape(QFrame::Box);
  QPalette p = palette();
  p.setColor(QPalette::Base, kProfileListBackground);
  setPalette(p);
  setAutoFillBackground(true);

  FSearch.setParent(this);
  FSearch.setObjectName("edtProfileSearch");
  FSearch.setPlaceholderText("Search profiles");
  FSearch.setClearButtonEnabled(true);
  FSearch.installEventFilter(this);
  // The top margin leaves a strip as high as the search field, where resizeEvent places it.
  setViewportMargins(0, FSearch.sizeHint().height(), 0, 0);
  connect(&FSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
    FModel->SetSearch(text);
    if (FModel->Selected() >= 0) scrollTo(FModel->index(FModel->Selected()));
  });
}

void TProfileListBox::ClearSearch() { FSearch.clear(); }

void TProfileListBox::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  const QRect inside = contentsRect();
  FSearch.setGeometry(inside.left(), inside.top(), inside.width(), FSearch.sizeHint().height());
}

bool TProfileListBox::eventFilter(QObject* watched, QEvent* event) {
  // In the search field the keys that move in the list, choose and close
  // still do so.
  if (watched == &FSearch && event->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Escape:
        // These keys are handled by the list and consumed, so the search field never sees them;
        // other keys, Backspace and Home/End included, stay with the field.
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
      default:
        break;
    }
  }
  return QListView::eventFilter(watched, event);
}

void TProfileListBox::Select(int row) {
  FModel->Select(row);
  if (row >= 0) scrollTo(FModel->index(row));
}

void TProfileListBox::ToggleRow(int row) {
  // The scroll bar value is read before the model reset and written back after it, so the rows
  // above the header stay in place.
  const int scrolled = verticalScrollBar()->value();
  FModel->Toggle(row);
  verticalScrollBar()->setValue(scrolled);
}

void TProfileListBox::mousePressEvent(QMouseEvent* event) {
  const int row = indexAt(event->position().toPoint()).row();
  // The base press handling is never called; a press below the last row does nothing.
  if (row < 0) return;
  FModel->Select(row);
  const TItemInfo& item = FModel->List().Item(row);
  if (item.IsProfile) {
    emit profileChosen(row);
  } else if (event->position().x() < kToggleZone) {
    ToggleRow(row);
  }
}

void TProfileListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  // The first press of the pair may have chosen a profile and closed the list.
  const int row = indexAt(event->position().toPoint()).row();
  if (row < 0 || !isVisible()) return;
  if (FModel->List().Item(row).IsCategory)
    ToggleRow(row);
  else
    emit profileChosen(row);
}

void TProfileListBox::mouseReleaseEvent(QMouseEvent* event) {
  QListView::mouseReleaseEvent(event);
  emit listClicked();
}

void TProfileListBox::mouseMoveEvent(QMouseEvent* event) {
  const int row = indexAt(event->position().toPoint()).row();
  // Moving over empty space below the rows keeps the last selection.
  if (row >= 0) FModel->Select(row);
}

void TProfileListBox::keyPressEvent(QKeyEvent* event) {
  const int count = FModel->rowCount();
  const int selected = FModel->Selected();
  // One less than the rows that fit: a 200-pixel viewport holds 10 rows, so a page moves 9; never
  // less than 1.
  const int page = std::max(1, viewport()->height() / kProfileRowHeight - 1);
  // With nothing selected (-1), Down clamps 0 to row 0 and Up clamps -2 to row 0.
  auto move = [&](int row) { Select(std::clamp(row, 0, count - 1)); };
  // An empty list still takes Escape and edits to the search text.
  if (count == 0) {
    if (event->key() == Qt::Key_Escape) emit closeRequested();
    if (event->key() == Qt::Key_Backspace) FSearch.backspace();
    if (!event->text().isEmpty() && event->text().at(0).isPrint()) FSearch.insert(event->text());
    return;
  }
  switch (event->key()) {
    case Qt::Key_Up:
      move(selected - 1);
      break;
    case Qt::Key_Down:
      move(selected + 1);
      break;
    case Qt::Key_PageUp:
      move(selected - page);
      break;
    case Qt::Key_PageDown:
      move(selected + page);
      break;
    case Qt::Key_Home:
      move(0);
      break;
    case Qt::Key_End:
      move(count - 1);
      break;
    case Qt::Key_Left:
    case Qt::Key_Right:
      // Right expands a collapsed header and Left collapses an expanded one; the other
      // combinations and profile rows are ignored.
      if (selected >= 0 && FModel->List().Item(selected).IsCategory &&
          FModel->List().Item(selected).Collapsed == (event->key() == Qt::Key_Right))
        ToggleRow(selected);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // Space pressed in the list chooses or toggles instead of typing into the search.
    case Qt::Key_Space:
      if (selected < 0) break;
      if (FModel->List().Item(selected).IsProfile)
        emit profileChosen(selected);
      else
        ToggleRow(selected);
      break;
    case Qt::Key_Escape:
      emit closeRequested();
      break;
    case Qt::Key_Backspace:
      FSearch.backspace();
      break;
    default:
      // Typing searches.
      if (!event->text().isEmpty() && event->text().at(0).isPrint() &&
          !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        FSearch.insert(event->text());
        break;
      }
      QListView::keyPressEvent(event);
  }
}

}  // namespace tavo

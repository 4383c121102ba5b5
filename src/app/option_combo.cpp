/*
 * Gives the option combo boxes their own entry painting and sizing, key filtering for editable
 * boxes, and a leaving signal. Key presses of an editable box reach RefuseKey both through an
 * event filter on its line edit and through keyPressEvent. RefuseKey drops, with a beep, any key
 * that the numeric or frame size rule rejects. SetEntries and Show change the contents with
 * signals blocked, so only user actions reach listeners through activated, typed and leaving.
 */
#include "app/option_combo.h"

#include <QAbstractItemView>
#include <algorithm>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

#include "app/list_colours.h"
#include "app/option_messages.h"
#include "profiles/option_input.h"

namespace tavo {

namespace {

// Entries are at least this many pixels high, whatever height the style suggests.
constexpr int kEntryHeight = 20;

}  // namespace

void TOptionItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  painter->save();
  const QRect r = option.rect;
  // The row is painted white first, so an unselected entry shows no style highlight; a selected
  // entry gets a fill inset by 2 pixels and a one-pixel frame.
  painter->fillRect(r, Qt::white);
  if (option.state & QStyle::State_Selected) {
    const QRect inner = r.adjusted(2, 2, -2, -2);
    painter->fillRect(inner, kRowSelectedFill);
    painter->setPen(kRowSelectedFrame);
    painter->drawRect(inner.adjusted(0, 0, -1, -1));
  }
  painter->setPen(option.state & QStyle::State_Enabled ? QColor(Qt::black)
                                                       : option.palette.color(QPalette::Disabled, QPalette::Text));
  const QRect textRect = r.adjusted(3, 0, -3, 0);
  // Text is inset 3 pixels on each side and elided to that width, so a long entry ends in an
  // ellipsis instead of running past the row.
  const QString text = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  painter->restore();
}

QSize TOptionItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QSize size = QStyledItemDelegate::sizeHint(option, index);
  // The 6 extra pixels pay for the two 3-pixel text insets.
  return {size.width() + 6, std::max(size.height(), kEntryHeight)};
}

TOptionComboBox::TOptionComboBox(bool editable, TKeyFilter filter, QWidget* parent)
    : QComboBox(parent), FFilter(filter) {
  setEditable(editable);
  setItemDelegate(&FDelegate);
  if (editable) {
    // NoInsert keeps typed text out of the entry list, and with no completer, typing does not jump
    // to a matching entry.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    lineEdit()->installEventFilter(this);
    connect(lineEdit(), &QLineEdit::textEdited, this, &TOptionComboBox::typed);
  }
}

void TOptionComboBox::SetEntries(const std::vector<std::string>& entries) {
  const QSignalBlocker block(this);
  clear();
  for (const std::string& entry : entries) addItem(QString::fromStdString(entry));
  setCurrentIndex(-1);
  if (isEditable()) setEditText({});
  // The drop-down shows every entry at once.
  setMaxVisibleItems(std::max(1, count()));
}

void TOptionComboBox::Show(int position, const QString& text) {
  const QSignalBlocker block(this);
  // An out-of-range position becomes -1, and only then does an editable box show the given text.
  setCurrentIndex(position >= 0 && position < count() ? position : -1);
  if (currentIndex() < 0 && isEditable()) setEditText(text);
}

int TOptionComboBox::Position() const {
  const QString text = currentText();
  // The current index counts only while its entry still equals the text; after typing, the exact,
  // case-sensitive match is looked up, giving -1 when there is none.
  if (currentIndex() >= 0 && itemText(currentIndex()) == text) return currentIndex();
  return findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

std::string TOptionComboBox::Text() const { return currentText().toStdString(); }

void TOptionComboBox::TakeFocusBack() {
  // The zero-delay single shot runs once the pending focus change has finished; with this box as
  // context, it is dropped if the box is destroyed first.
  QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

void TOptionComboBox::SetActive(bool active) {
  setEnabled(active);
  QPalette p = palette();
  // The chosen text colour is copied to Inactive and to ButtonText, so it does not change with
  // window focus or between the edit text and the button text.
  p.setColor(QPalette::Active, QPalette::Text, active ? QColor(Qt::black) : p.color(QPalette::Disabled, QPalette::Text));
  p.setColor(QPalette::Inactive, QPalette::Text, p.color(QPalette::Active, QPalette::Text));
  p.setColor(QPalette::Active, QPalette::ButtonText, p.color(QPalette::Active, QPalette::Text));
  p.setColor(QPalette::Inactive, QPalette::ButtonText, p.color(QPalette::Active, QPalette::Text));
  setPalette(p);
}

bool TOptionComboBox::RefuseKey(const QKeyEvent& key) {
  if (FFilter == kfNone || !isEditable()) return false;
  const QList<uint> chars = key.text().toUcs4();
  // Keys without a character (arrows, Delete), control characters and keys
  // held with Ctrl, Alt or Meta (shortcuts such as select all) are not typed
  // text; leaving them alone keeps editing usable.
  if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  // A key that gives other than one character, a control character other than kBackspaceKey, or
  // DEL (0x7f) passes unchecked.
  if (chars.size() != 1 || (chars[0] < 0x20 && chars[0] != kBackspaceKey) || chars[0] == 0x7f) return false;
  const char32_t c = chars[0];
  // A numeric box shows a message and beeps; a frame size box only beeps, and its check also sees
  // the text already in the box.
  if (FFilter == kfNumeric && !NumericKeyAccepted(c)) {
    ShowMessage(this, kMsgEnterNumerical);
    QApplication::beep();
    return true;
  }
  if (FFilter == kfFrameSize && !FrameSizeKeyAccepted(currentText().toStdString(), c)) {
    QApplication::beep();
    return true;
  }
  return false;
}

bool TOptionComboBox::eventFilter(QObject* watched, QEvent* event) {
  // Returning true swallows the key before the line edit handles it.
  if (watched == lineEdit() && event->type() == QEvent::KeyPress && RefuseKey(*static_cast<QKeyEvent*>(event)))
    return true;
  return QComboBox::eventFilter(watched, event);
}

void TOptionComboBox::keyPressEvent(QKeyEvent* event) {
  if (RefuseKey(*event)) {
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

void TOptionComboBox::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  // Opening the drop-down or switching windows is not leaving the box.
  if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) emit leaving();
}

QSize TOptionComboBox::minimumSizeHint() const {
  // With AdjustToContents the minimum is the full size hint, so a layout cannot squeeze the box
  // below its widest entry.
  if (sizeAdjustPolicy() != QComboBox::AdjustToContents) return QComboBox::minimumSizeHint();
  return sizeHint();
}

void TOptionComboBox::showPopup() {
  // The entries may have changed since SetEntries, so the limit is set again just before opening;
  // it is at least 1 for an empty box.
  setMaxVisibleItems(std::max(1, count()));
  QComboBox::showPopup();
}

}  // namespace tavo

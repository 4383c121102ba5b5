#pragma once
// A drop-down box of the option panel and the settings editor: draws its own
// entries, filters typed keys and reports when the user leaves it.
#include <QComboBox>
#include <QStyledItemDelegate>

namespace tavo {

// Entries: the selected one filled light blue inside a darker frame, the
// others white; text on one line, 3 pixels in, cut with an ellipsis.
class TOptionItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

enum TKeyFilter { kfNone, kfNumeric, kfFrameSize };

class TOptionComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TOptionComboBox(bool editable, TKeyFilter filter = kfNone, QWidget* parent = nullptr);

  // Replaces the entries; nothing selected, empty text. No change signal.
  void SetEntries(const std::vector<std::string>& entries);
  // Selects an entry (-1: none) without a change signal; text for -1 when editable.
  void Show(int position, const QString& text = {});
  // The entry equal to the current text, -1 for typed text that is none.
  int Position() const;
  std::string Text() const;
  // Takes the focus back once the focus change under way has ended (a check
  // that refuses the text runs while the focus leaves).
  void TakeFocusBack();
  void showPopup() override;
  // Never narrower than the longest entry (Qt keeps the minimum it worked out
  // for the first entries).
  QSize minimumSizeHint() const override;
  // Enabled with black text, or disabled with the system's grey text.
  void SetActive(bool active);

 signals:
  // The user typed into the box (not a programmatic change).
  void typed();
  // The focus left the box for another control of the window.
  void leaving();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Typed keys reach the box (its line edit's focus proxy), which hands them
  // to the line edit without passing the line edit's event filters.
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // Drops a typed key the box does not take (with its message and beep).
  bool RefuseKey(const QKeyEvent& key);

  TKeyFilter FFilter;
  TOptionItemDelegate FDelegate;
};

}  // namespace tavo

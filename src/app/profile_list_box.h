#pragma once
// The drop-down two-level profile list: category headers that expand and
// collapse, profile rows that are chosen, drawn by the list itself. The
// selection follows the mouse pointer and the arrow keys.
#include <QAbstractListModel>
#include <QLineEdit>
#include <QListView>
#include <QStyledItemDelegate>
#include <map>
#include <memory>
#include <string>

#include "profiles/profile_list.h"

namespace tavo {

inline constexpr int kProfileRowHeight = 20;

// The rows of a TProfileList and the selected row, for the list's view.
class TProfileListModel : public QAbstractListModel {
 public:
  const TProfileList& List() const { return FList; }
  void Build(const TSettingsFile& settings);
  // Expands or collapses a header row; the selection stays on it.
  void Toggle(int row);
  // Shows only the categories and profiles that match the text (all when
  // empty); the first matching profile is selected.
  void SetSearch(const QString& text);

  int Selected() const { return FSelected; }
  void Select(int row);  // -1: none

  // Profiles that cannot be used, with the reason (a missing encoder): their
  // rows are disabled and show the reason as tool tip.
  void SetUnavailable(std::map<int, std::string> reasons);
  // Empty for a row that can be chosen, and for header rows.
  std::string UnavailableReason(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  TProfileList FList;
  int FSelected = -1;
  std::map<int, std::string> FUnavailable;  // by profile number
};

class TProfileRowDelegate : public QStyledItemDelegate {
 public:
  explicit TProfileRowDelegate(const TProfileListModel& model) : FModel(model) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const TProfileListModel& FModel;
};

class TProfileListBox : public QListView {
  Q_OBJECT
 public:
  TProfileListBox(std::shared_ptr<TProfileListModel> model, QWidget* parent);

  TProfileListModel& Model() { return *FModel; }
  void Select(int row);  // and scroll it into view
  // Expands or collapses a header where the list is scrolled to now.
  void ToggleRow(int row);
  // The search field above the rows ("edtProfileSearch"): what is typed into
  // the open list goes there and filters it as it is typed.
  QLineEdit& SearchField() { return FSearch; }
  void ClearSearch();

 signals:
  // A profile row was pressed, or Enter was pressed on it.
  void profileChosen(int row);
  // After every mouse click in the list (the list is resized).
  void listClicked();
  // Escape.
  void closeRequested();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::shared_ptr<TProfileListModel> FModel;
  TProfileRowDelegate FDelegate;
  QLineEdit FSearch;
};

}  // namespace tavo

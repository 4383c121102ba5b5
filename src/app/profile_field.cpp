/*
 * Shows the chosen profile in a read-only edit with an arrow button, and drops down a list of
 * profiles laid over the window: above the field in the main window, below it in the settings
 * editor. Load builds the shared model from the settings file and marks the profiles that cannot
 * be used. Open selects the row of the stored or current profile, then sizes and places the list,
 * and installs an application-wide event filter so that a left press anywhere else closes it.
 * ChooseRow stores the choice in the settings file only for the main window's kind, and every text
 * shown is announced through profileChanged. The list box is created on first use as a child of
 * the top-level window.
 */
#include "app/profile_field.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QMouseEvent>

#include "app/list_colours.h"
#include "media/logger.h"
#include "profiles/profile_catalogue.h"
#include "profiles/settings_file.h"

namespace tavo {

namespace {

// Heights of the main window's list: when built, and after a click.
constexpr int kBuiltHeightLimit = 363;
constexpr int kBuiltHeightMax = 362;
constexpr int kClickedHeightMax = 386;
// The settings editor's list after a click.
constexpr int kEditorHeightMax = 247;
constexpr int kMinListWidth = 320;

// Strips spaces and tabs from both ends; a text made only of blanks gives "". For example, "  MP4
// \t" gives "MP4".
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

TProfileField::TProfileField(TGlobalObject& global, QWidget* parent)
    : TProfileField(global, pfMainWindow, parent) {}

TProfileField::TProfileField(TGlobalObject& global, TProfileFieldKind kind, QWidget* parent)
    : QWidget(parent), FGlobal(global), FKind(kind), FModel(std::make_shared<TProfileListModel>()) {
  // The kind chooses the object names, the text margins and the arrow's direction: the editor's
  // list opens downwards, the main window's list upwards.
  const bool editor = kind == pfSettingsEditor;
  setObjectName(editor ? "pnlOutputFormat" : "pnlProfileField");
  FEdit.setObjectName(editor ? "edt1" : "edtOutputFormat");
  FArrow.setObjectName(editor ? "imgbtn1" : "imgbtnOutputFormat");
  FEdit.setReadOnly(true);
  // Click focus and the arrow cursor make the edit behave as a clickable field rather than a text
  // box.
  FEdit.setFocusPolicy(Qt::ClickFocus);
  FEdit.setCursor(Qt::ArrowCursor);
  if (editor) FEdit.setTextMargins(4, 2, 4, 2);
  QPalette p = FEdit.palette();
  p.setColor(QPalette::Base, kProfileListBackground);
  FEdit.setPalette(p);
  // The filter turns left releases and double clicks on the edit into openings of the list (see
  // eventFilter).
  FEdit.installEventFilter(this);
  FArrow.setArrowType(editor ? Qt::DownArrow : Qt::UpArrow);
  FArrow.setFocusPolicy(Qt::NoFocus);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  layout->addWidget(&FEdit, 1);
  layout->addWidget(&FArrow);
  connect(&FArrow, &QToolButton::clicked, this, &TProfileField::ArrowClicked);
  // The list is an ordinary child widget, so when the application goes inactive it is hidden
  // explicitly.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) HideList();
  });
  // Load replaces this starting height for the main window.
  FListHeight = ClickedHeight();
}

TProfileField::~TProfileField() {
  // The list's parent is the window, not this field, so it would outlive the field unless it is
  // hidden and deleted here.
  if (FListBox) {
    FListBox->hide();
    FListBox->deleteLater();
  }
}

std::string TProfileField::StoredFormatName() const {
  // Without a stored name the field names the stored profile, so it never
  // shows a name that is no profile at all.
  const TSettingsFile settings(FGlobal.SettingsFileName());
  const std::string_view name = ProfileName(settings.FormatCode());
  // If the stored code names no profile, kDefaultFormatNameInList is passed as the name to fall
  // back on.
  return settings.FormatName(name.empty() ? std::string_view(kDefaultFormatNameInList) : name);
}

void TProfileField::Load() {
  HideList();
  const TSettingsFile settings(FGlobal.SettingsFileName());
  FModel->Build(settings);
  // Rows of the profiles returned here get a reason and cannot be chosen (see ChooseRow).
  FModel->SetUnavailable(UnavailableProfiles(settings.Ini(), TIniFile(FGlobal.FormatFileName()), FHasEncoder));
  FCurrentFormatCode = settings.FormatCode();
  FCurrentFormatName = StoredFormatName();
  if (FKind == pfMainWindow) {
    const int rows = FModel->rowCount();
    // If rows were 20 pixels high, 10 rows give 200 < 363, so the height is 220; 20 rows give 400,
    // so the height is 362.
    FListHeight = rows * kProfileRowHeight < kBuiltHeightLimit ? (rows + 1) * kProfileRowHeight : kBuiltHeightMax;
  }
  ShowText(FCurrentFormatName);
  // Both lookups use the trimmed name, so padding in the text does not prevent a match.
  SelectRowOf(Trimmed(FEdit.text().toStdString()));
}

bool TProfileField::SaveState() {
  TSettingsFile settings(FGlobal.SettingsFileName());
  if (FModel->List().SaveState(settings)) return true;
  FFLogger().Log(nullptr, llError, "Could not save the profile list: " + settings.LastErrMsg());
  return false;
}

TProfileListBox& TProfileField::ListBox() {
  if (!FListBox) {
    FListBox = new TProfileListBox(FModel, window());
    FListBox->setObjectName(FKind == pfSettingsEditor ? "lst1" : "lstOutputFormat");
    FListBox->hide();
    connect(FListBox, &TProfileListBox::profileChosen, this, &TProfileField::ChooseRow);
    connect(FListBox, &TProfileListBox::listClicked, this, [this] {
      FListHeight = ClickedHeight();
      if (IsListShown()) PlaceList();
    });
    connect(FListBox, &TProfileListBox::closeRequested, this, &TProfileField::HideList);
  } else if (FListBox->parentWidget() != window()) {
    // If the field has moved into another window, the list is reparented so that PlaceList's
    // coordinates refer to its new window.
    FListBox->setParent(window());
  }
  return *FListBox;
}

bool TProfileField::IsListShown() const { return FListBox && FListBox->isVisible(); }

void TProfileField::HideList() {
  if (!FListBox || FListBox->isHidden()) return;
  // The application filter exists only while the list is shown; Open installs it again.
  qApp->removeEventFilter(this);
  FListBox->hide();
  FListBox->ClearSearch();  // opened again, the whole list
}

void TProfileField::FieldClicked() { Open(opField); }
void TProfileField::ArrowClicked() { Open(opArrow); }

void TProfileField::FieldDoubleClicked() {
  // The first click of the pair has opened the list; the double-click
  // reopens it with the stored profile instead of closing it again.
  HideList();
  Open(opDoubleClick);
}

void TProfileField::Open(TOpener opener) {
  // Opening while the list is shown closes it instead, so the field and the arrow both toggle the
  // list.
  if (IsListShown()) {
    HideList();
    return;
  }
  TProfileListBox& list = ListBox();
  if (FKind == pfMainWindow) {
    const std::string name = StoredFormatName();
    // A click on the field keeps the edit's text; the arrow and a double click put the stored name
    // back. The main window reads the settings afresh, while the editor uses its own unstored
    // current name.
    if (opener != opField) ShowText(name);
    SelectRowOf(Trimmed(name));
  } else {
    SelectRowOf(Trimmed(FCurrentFormatName));
  }
  // A double click keeps the height that the first click of the pair set.
  if (opener != opDoubleClick) FListHeight = ClickedHeight();
  PlaceList();
  list.show();
  list.raise();
  // An ordinary focus change, so a box left for the list still checks its text.
  list.setFocus(Qt::OtherFocusReason);
  qApp->installEventFilter(this);
  if (FModel->Selected() >= 0) list.scrollTo(FModel->index(FModel->Selected()), QAbstractItemView::PositionAtCenter);
  // Only a click on the field in the main window also moves the mouse pointer onto the selected
  // row.
  if (FKind == pfMainWindow && opener == opField && FModel->Selected() >= 0) {
    const QRect row = list.visualRect(FModel->index(FModel->Selected()));
    QCursor::setPos(list.viewport()->mapToGlobal(row.center()));
  }
}

void TProfileField::ChooseRow(int row) {
  // Out-of-range rows and rows that are not profiles are ignored.
  if (row < 0 || row >= FModel->rowCount() || !FModel->List().Item(row).IsProfile) return;
  // A disabled row says why in its tool tip; choosing it does nothing.
  if (!FModel->UnavailableReason(row).empty()) return;
  const std::string name = FModel->List().Text(row);
  const int code = FModel->List().Item(row).Number;
  if (FKind == pfMainWindow) {
    TSettingsFile settings(FGlobal.SettingsFileName());
    // A failed write is only logged; the field still takes and shows the choice.
    if (!settings.SetFormatName(name) || !settings.SetFormatCode(code))
      FFLogger().Log(nullptr, llError, "Could not store the chosen profile: " + settings.LastErrMsg());
  }
  FCurrentFormatName = name;
  FCurrentFormatCode = code;
  HideList();
  ShowText(name);
}

void TProfileField::ShowText(const std::string& name) {
  FEdit.setText(QString::fromStdString(name));
  FEdit.setCursorPosition(0);
  // This is emitted on every call, including from Load and from Open, even when the profile has
  // not changed.
  emit profileChanged(FCurrentFormatCode);
}

void TProfileField::SelectRowOf(const std::string& name) {
  const std::optional<int> row = FModel->List().FindRow(name);
  // Before the list box exists, the selection goes straight to the model.
  if (FListBox)
    FListBox->Select(row.value_or(-1));
  else
    FModel->Select(row.value_or(-1));
}

int TProfileField::ClickedHeight() const {
  const int rows = FModel->rowCount() * kProfileRowHeight;
  // If rows were 20 pixels high, 10 rows give 200: that is 220 in the editor and 220 in the main
  // window. 30 rows give 600: that is 247 in the editor and 386 in the main window.
  if (FKind == pfSettingsEditor) return rows > kEditorHeightMax ? kEditorHeightMax : rows + kProfileRowHeight;
  return rows <= kClickedHeightMax ? rows + kProfileRowHeight : kClickedHeightMax;
}

void TProfileField::PlaceList() {
  QWidget* host = window();
  const QPoint at = mapTo(host, QPoint(0, 0));
  // For example, a field 200 wide at x 100 in a window 600 wide gives min(max(200, 320), max(500,
  // 200)) = 320.
  const int width = std::min(std::max(this->width(), kMinListWidth), std::max(host->width() - at.x(), this->width()));
  int top;
  int height = FListHeight;
  if (FKind == pfSettingsEditor) {
    // In the editor the list overlaps the field's last pixel row and is clipped to the space
    // below, but is never shorter than one row.
    top = at.y() + this->height() - 1;
    height = std::min(height, std::max(host->height() - top, kProfileRowHeight));
  } else {
    // In the main window the list is clipped to the space above the field. For example, with the
    // field at y 150 and a height of 300, the height becomes 150 and top becomes 0.
    height = std::min(height, std::max(at.y(), kProfileRowHeight));
    top = at.y() - height;
  }
  FListBox->setGeometry(at.x(), top, width, height);
}

bool TProfileField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &FEdit) {
    const bool release = event->type() == QEvent::MouseButtonRelease;
    const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
    if (!release && !doubleClick) return QWidget::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return QWidget::eventFilter(watched, event);
    if (doubleClick) {
      FieldDoubleClicked();
      // Returning true consumes the click, so the edit never handles it as a text click.
      return true;
    }
    // A release outside the edit, after a drag off it, does not open the list.
    if (FEdit.rect().contains(mouse->position().toPoint())) {
      FieldClicked();
      return true;
    }
    return QWidget::eventFilter(watched, event);
  }
  // While the list is shown: a left press anywhere else in the application closes it.
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (auto* widget = qobject_cast<QWidget*>(watched)) {
      // Presses on the edit, the arrow or the list itself leave the list open; the edit and the
      // arrow then toggle it through Open.
      const bool ours = widget == &FEdit || widget == &FArrow ||
                        (FListBox && (widget == FListBox || FListBox->isAncestorOf(widget)));
      if (!ours) HideList();
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tavo

#pragma once
// The profile field: a read-only field with the current profile's name and
// an arrow button, and the drop-down profile list they open. The main window's
// field opens its list upwards over the window and stores a chosen profile at
// once; the settings editor's opens downwards and only remembers the choice.
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <memory>
#include <utility>

#include "context/global_object.h"
#include "app/profile_list_box.h"
#include "profiles/profile_encoders.h"

namespace tavo {

enum TProfileFieldKind {
  pfMainWindow,      // opens upwards, choosing writes "FormatName" and "FormatCode"
  pfSettingsEditor,  // opens downwards, choosing writes nothing
};

class TProfileField : public QWidget {
  Q_OBJECT
 public:
  TProfileField(TGlobalObject& global, QWidget* parent);
  TProfileField(TGlobalObject& global, TProfileFieldKind kind, QWidget* parent);
  ~TProfileField() override;

  // Builds the list from the catalogue with the stored collapse states,
  // takes the current profile from the settings, shows its name and selects
  // its row.
  void Load();
  // Stores every category's collapse state ("lstformat").
  bool SaveState();
  // How Load tells the encoders the loaded libraries have (profiles whose
  // encoder is missing are shown disabled); the libraries' own by default.
  void SetEncoderLookup(TEncoderLookup lookup) { FHasEncoder = std::move(lookup); }

  int CurrentFormatCode() const { return FCurrentFormatCode; }
  const std::string& CurrentFormatName() const { return FCurrentFormatName; }

  QLineEdit& Edit() { return FEdit; }
  QToolButton& ArrowButton() { return FArrow; }
  // The drop-down list; made on first use inside the field's window.
  TProfileListBox& ListBox();
  bool IsListShown() const;
  void HideList();
  // The field's ways of opening (and closing) the list.
  void FieldClicked();
  void ArrowClicked();
  void FieldDoubleClicked();
  // Chooses the profile on that list row, as a press on it does.
  void ChooseRow(int row);

 signals:
  // The field's text was set: the profile's options are to be reloaded.
  void profileChanged(int formatCode);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum TOpener { opField, opArrow, opDoubleClick };
  void Open(TOpener opener);
  void ShowText(const std::string& name);
  void SelectRowOf(const std::string& name);
  // The height after a click in the list.
  int ClickedHeight() const;
  void PlaceList();
  std::string StoredFormatName() const;

  TGlobalObject& FGlobal;
  TProfileFieldKind FKind;
  QLineEdit FEdit;
  QToolButton FArrow;
  std::shared_ptr<TProfileListModel> FModel;
  // The list is a child of the window so that it can lie over other controls.
  QPointer<TProfileListBox> FListBox;
  int FListHeight = 0;
  int FCurrentFormatCode = 1;
  std::string FCurrentFormatName;
  TEncoderLookup FHasEncoder = LoadedEncoders();
};

}  // namespace tavo

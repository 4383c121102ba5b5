#pragma once
// The settings editor: edits the stored options of one profile and may
// change the current profile. It works on its own copies; "&Ok" writes,
// "&Cancel" writes nothing.
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "context/global_object.h"
#include "app/option_box_set.h"
#include "app/profile_field.h"
#include "profiles/profile_format.h"

namespace tavo {

class TfrmSettings : public QDialog {
  Q_OBJECT
 public:
  TfrmSettings(TGlobalObject& global, QWidget* parent);

  TProfileField& ProfileField() { return FField; }
  TOptionComboBox& Box(TOptionList list) { return FBoxes.Box(list); }
  TOptionComboBox& Zoom() { return FBoxes.Zoom(); }

 signals:
  // "&Ok" stored the settings: the main window rebuilds its profile list.
  void settingsConfirmed();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Reload();
  void ProfileSwitched(int formatCode);
  void Leaving(TOptionList list);
  void Refuse(TOptionComboBox& box, const char* message);
  void RestoreDefaults();
  void Confirm();

  TGlobalObject& FGlobal;
  QLabel FFormatCaption{"Output Format:"};
  TProfileField FField;
  TOptionBoxSet FBoxes;
  QPushButton FDefault{"&Default"};
  QPushButton FOk{"&Ok"};
  QPushButton FCancel{"&Cancel"};
  TProfileFormat FFormat;
  bool FVideoEnabled = false;
  bool FAudioEnabled = false;
  bool FChecking = false;  // a message box of a check is open
};

}  // namespace tavo

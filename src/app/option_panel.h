#pragma once
// The main window's option panel: the current profile's "Video Options" and
// "Audio Options". Every change is checked and written at once into the
// profile's section of the settings file.
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "context/global_object.h"
#include "app/option_box_set.h"
#include "profiles/profile_format.h"

namespace tavo {

class TOptionPanel : public QWidget {
  Q_OBJECT
 public:
  TOptionPanel(TGlobalObject& global, QWidget* parent);

  // Fills the boxes with the profile's choices and its stored values.
  void LoadProfile(int formatCode);
  // Checks the frame size box and writes it; shows the documented messages
  // and returns false when the text is no frame size. A profile without
  // video has nothing to check.
  bool ValidateFrameSize();
  // "Default": the profile's default choices, each one written.
  void RestoreProfileDefaults();

  // "Default" belongs beside the profile field: the main window moves it
  // into its own layout, where it becomes visible.
  QPushButton* DefaultButton() { return FDefault; }
  TOptionComboBox& Box(TOptionList list) { return FBoxes.Box(list); }
  TOptionComboBox& Zoom() { return FBoxes.Zoom(); }
  int FormatCode() const { return FFormatCode; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Connect();
  void Write(const TSettingWrites& writes);
  void ChoiceChanged(TOptionList list);
  void ZoomChanged();
  void FrameSizeChosen();
  // Bit rate and sample rate boxes; `leaving` also checks an empty text.
  bool RateChanged(TOptionList list, bool leaving);
  void RefuseText(TOptionComboBox& box, const char* message);
  void Show(const TOptionBoxes& boxes);

  TGlobalObject& FGlobal;
  int FFormatCode = -1;
  TProfileFormat FFormat;
  TOptionBoxSet FBoxes;
  QPointer<QPushButton> FDefault;
  bool FZoomEntriesSet = false;
  bool FVideoEnabled = false;  // the profile offers video / audio choices
  bool FAudioEnabled = false;
  bool FChecking = false;  // a message box of a check is open
};

}  // namespace tavo

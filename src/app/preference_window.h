#pragma once
// The preferences window: snapshot folder, sizes, formats and JPEG quality,
// and the priority of conversion work, all in the settings file.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QUrl>
#include <QWidget>
#include <array>
#include <functional>

#include "context/global_object.h"
#include "app/directory_chooser.h"
#include "profiles/preferences.h"

namespace tavo {

class TfrmPreference : public QDialog {
  Q_OBJECT
 public:
  TfrmPreference(TGlobalObject& global, QWidget* parent = nullptr);

  // Hands a folder to the desktop's file browser (replaceable for tests).
  std::function<bool(const QUrl&)> OpenUrl;
  // The folder chooser of "&Brows".
  TfmDirectory& Chooser() { return FChooser; }

 protected:
  // Each showing reloads the controls from the settings file.
  void showEvent(QShowEvent* event) override;

 private:
  void Show(const TPreferences& preferences);
  TPreferences Shown() const;
  void UpdateQualityControls();
  // A click that would leave both boxes of a pair unchecked is undone.
  static void KeepOneChecked(QCheckBox& clicked, const QCheckBox& other);

  void btnBrowsClick();
  void btnOpenClick();
  void btnDefaultClick();
  void btnOkClick();

  TSettingsFile Settings() const;
  void Warn(const QString& text);

  TGlobalObject& FGlobal;
  TfmDirectory FChooser;

  QGroupBox grpSnapshot;
  QLabel lblSnapDirectory;
  QLineEdit edtSnapDirectory;
  QPushButton btnBrows;
  QPushButton btnOpen;
  QLabel lblSnapSize;
  QCheckBox ckSmallSize;
  QCheckBox ckFullSize;
  QLabel lblSnapFormat;
  QCheckBox ckBmp;
  QCheckBox ckJpg;
  QLabel lblCmp;
  QSpinBox spedCmp;
  QSlider trcCmp;
  QLabel lblCmpHint;

  QGroupBox rdGrpPriority;
  std::array<QRadioButton, kPriorityChoices> rdPriority;
  QButtonGroup FPriorityGroup;

  // "Automatic", then 1 up to the cores; the entry's data is the stored value.
  QLabel lblFilesAtOnce;
  QComboBox cmbFilesAtOnce;

  QWidget pnlButtons;
  QPushButton btnDefault;
  QPushButton btnOk;
  QPushButton btnCancel;
};

}  // namespace tavo

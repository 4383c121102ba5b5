/*
 * A modal editor for the stored options of one profile. The constructor lays out the profile
 * field, the option boxes and three buttons, then wires the profile field's switch signal, each
 * option box's leave signal and the buttons. Each show reloads the profile and the boxes from the
 * format and settings files, a profile switch refills them, and leaving a box checks its text.
 * Only Confirm writes to the settings file. It relies on FFormat and the two group flags that
 * Reload or ProfileSwitched set last.
 */
#include "app/settings_window.h"

#include <QBoxLayout>

#include "app/option_messages.h"
#include "media/logger.h"
#include "profiles/option_input.h"

namespace tavo {

namespace {

constexpr int kWidth = 475;
constexpr int kHeight = 370;

}  // namespace

TfrmSettings::TfrmSettings(TGlobalObject& global, QWidget* parent)
    : QDialog(parent), FGlobal(global), FField(global, pfSettingsEditor, this), FBoxes(gaStacked, "cmbSamplerate") {
  setObjectName("frmSettings");
  setWindowTitle("Settings");
  FDefault.setObjectName("btnDefault");
  FOk.setObjectName("btnOk");
  FCancel.setObjectName("btnCancel");
  FFormatCaption.setBuddy(&FField.Edit());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  auto* format = new QHBoxLayout;
  format->addWidget(&FFormatCaption);
  format->addWidget(&FField, 1);
  layout->addLayout(format);
  layout->addWidget(&FBoxes, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(&FDefault);
  buttons->addStretch(1);
  buttons->addWidget(&FOk);
  buttons->addWidget(&FCancel);
  layout->addLayout(buttons);
  FOk.setDefault(true);
  // The same fixed size is set again at each show, so a size the user drags to lasts only until
  // the dialog is shown again.
  resize(kWidth, kHeight);

  connect(&FField, &TProfileField::profileChanged, this, &TfrmSettings::ProfileSwitched);
  // There is one connection per list. The lambda captures the list by value, so each box's leave
  // signal tells Leaving which list it belongs to.
  for (TOptionList list : {olVideoSize, olVideoBitRate, olSampleRate, olAudioBitRate})
    connect(&Box(list), &TOptionComboBox::leaving, this, [this, list] { Leaving(list); });
  connect(&FDefault, &QPushButton::clicked, this, &TfrmSettings::RestoreDefaults);
  connect(&FOk, &QPushButton::clicked, this, &TfrmSettings::Confirm);
  connect(&FCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmSettings::showEvent(QShowEvent* event) {
  // The main window's colour theme.
  if (parentWidget()) setPalette(parentWidget()->window()->palette());
  resize(kWidth, kHeight);
  // Reload runs before the base handler, so the boxes already hold the stored values when the
  // dialog appears. Edits dropped with Cancel are replaced at the next show.
  Reload();
  QDialog::showEvent(event);
}

// It differs from ProfileSwitched in loading the profile field first, taking the format code from
// it, and filling the boxes by the on-show rule instead of the on-switch rule.
void TfrmSettings::Reload() {
  FField.Load();
  FFormat = ReadProfileFormat(TIniFile(FGlobal.FormatFileName()), FField.CurrentFormatCode());
  const TOptionBoxes boxes = EditorBoxesOnShow(TIniFile(FGlobal.SettingsFileName()), FFormat);
  FBoxes.Fill(boxes);
  FBoxes.EnableGroups(boxes);
  // These flags are kept for Confirm, which skips every box of a group the profile does not
  // enable.
  FVideoEnabled = boxes.VideoEnabled;
  FAudioEnabled = boxes.AudioEnabled;
}

void TfrmSettings::ProfileSwitched(int formatCode) {
  FFormat = ReadProfileFormat(TIniFile(FGlobal.FormatFileName()), formatCode);
  const TOptionBoxes boxes = EditorBoxesOnSwitch(TIniFile(FGlobal.SettingsFileName()), FFormat);
  FBoxes.Fill(boxes);
  FBoxes.EnableGroups(boxes);
  FVideoEnabled = boxes.VideoEnabled;
  FAudioEnabled = boxes.AudioEnabled;
}

void TfrmSettings::Refuse(TOptionComboBox& box, const char* message) {
  ShowMessage(this, message);
  // The box is set back to item 1 only when it has more than one item. A box with a single item
  // keeps the rejected text.
  if (box.count() > 1) box.Show(1);
  box.TakeFocusBack();
}

void TfrmSettings::Leaving(TOptionList list) {
  // A leave reported while a check's message is open is ignored, and so is one reported while the
  // dialog is hidden. This keeps a check from starting inside another.
  if (FChecking || !isVisible()) return;
  FChecking = true;
  TOptionComboBox& box = Box(list);
  const std::string text = box.Text();
  switch (list) {
    case olVideoBitRate:
      if (!IsVideoBitRateText(text)) Refuse(box, kMsgVideoBitRateInvalid);
      break;
    case olSampleRate:
      if (!IsWholeOrAsSource(text)) Refuse(box, kMsgSampleRateInvalid);
      break;
    case olAudioBitRate:
      if (!IsDecimalOrAsSource(text)) Refuse(box, kMsgAudioBitRateInvalid);
      break;
    // Of the four connected lists, this branch is reached only by olVideoSize. A correctable frame
    // size is shown back in the box and not refused.
    default: {
      const TFrameSizeCheck check = CheckFrameSize(text);
      if (check.Verdict == fsInvalid) {
        Refuse(box, kMsgFrameSizeInvalid);
      } else if (check.Verdict == fsCorrected) {
        ShowInputError(this, std::string(kMsgFrameSizeEvenPrefix) + check.Corrected);
        box.Show(-1, QString::fromStdString(check.Corrected));
        box.TakeFocusBack();
      }
    }
  }
  FChecking = false;
}

void TfrmSettings::RestoreDefaults() {
  // This only selects the defaults in the boxes. Nothing is stored until Ok is pressed.
  FBoxes.Select(DefaultBoxes(ReadProfileFormat(TIniFile(FGlobal.FormatFileName()), FField.CurrentFormatCode())));
}

void TfrmSettings::Confirm() {
  // The writes start with the profile description. Then come the writes of each enabled, non-empty
  // box in list order, then the zoom writes when video is enabled. All of them are applied under
  // the current format code.
  const int code = FField.CurrentFormatCode();
  TSettingsFile settings(FGlobal.SettingsFileName());
  TSettingWrites writes{{kKeyDescription, FField.CurrentFormatName()}};
  std::string conversionError;
  for (int l = 0; l < kOptionListCount; ++l) {
    const auto list = static_cast<TOptionList>(l);
    TOptionComboBox& box = Box(list);
    // A group the profile does not offer, or a box left empty, has nothing
    // to store: the stored value stays.
    if (!(IsVideoList(list) ? FVideoEnabled : FAudioEnabled) || box.Text().empty()) continue;
    TChoiceWrites choice = ChoiceWrites(list, box.Position(), box.Text(), FFormat);
    writes.insert(writes.end(), choice.Writes.begin(), choice.Writes.end());
    // Only the first non-empty conversion error is kept and shown.
    if (conversionError.empty()) conversionError = choice.ConversionError;
  }
  if (FVideoEnabled) {
    const TSettingWrites zoom = ZoomWrites(Zoom().currentIndex());
    writes.insert(writes.end(), zoom.begin(), zoom.end());
  }
  bool ok = ApplyWrites(settings, code, writes);
  // Each store call stands left of &&, so it runs even after an earlier failure, and ok ends true
  // only when all of them succeeded.
  ok = FField.SaveState() && ok;
  ok = settings.SetFormatName(FField.CurrentFormatName()) && ok;
  ok = settings.SetFormatCode(code) && ok;
  if (!ok) FFLogger().Log(nullptr, llError, "Could not store the settings: " + settings.LastErrMsg());
  if (!conversionError.empty()) ShowConversionError(this, conversionError);
  // The signal is emitted and the dialog accepted even when a store failed; that failure is only
  // logged.
  emit settingsConfirmed();
  accept();
}

}  // namespace tavo

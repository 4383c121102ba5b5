/*
 * Runs the main window's option panel: it loads a profile's options into the boxes and writes each
 * user change back to the settings file under the current format code. Picked choices are stored
 * at once. Frame size and rate text is checked while it is typed or when the box is left; bad text
 * is refused with a message, and the focus is taken back. FChecking stays set for the length of
 * such a message, so the leaving signal the message causes does not start a second check. Write
 * stores nothing while FFormatCode is below 0, and LoadProfile sets it.
 */
#include "app/option_panel.h"

#include <QEvent>
#include <QVBoxLayout>

#include "app/option_messages.h"
#include "media/logger.h"
#include "profiles/option_input.h"

namespace tavo {

namespace {

// Resets a flag when the check that set it ends.
class TCheckGuard {
 public:
  // The destructor clears the flag on every way out of the check; copying is barred so that two
  // guards cannot clear one flag.
  explicit TCheckGuard(bool& flag) : FFlag(flag) { FFlag = true; }
  ~TCheckGuard() { FFlag = false; }
  TCheckGuard(const TCheckGuard&) = delete;
  TCheckGuard& operator=(const TCheckGuard&) = delete;

 private:
  bool& FFlag;
};

// Any list other than the video bit rate and the sample rate gets the audio bit rate message.
const char* RateMessage(TOptionList list) {
  switch (list) {
    case olVideoBitRate:
      return kMsgVideoBitRateInvalid;
    case olSampleRate:
      return kMsgSampleRateInvalid;
    default:
      return kMsgAudioBitRateInvalid;
  }
}

bool RateAccepted(TOptionList list, std::string_view text) {
  if (list == olVideoBitRate) return IsVideoBitRateText(text);
  // The audio bit rate accepts IsDecimalOrAsSource text; any other list that reaches here, such as
  // the sample rate, accepts IsWholeOrAsSource text.
  return list == olAudioBitRate ? IsDecimalOrAsSource(text) : IsWholeOrAsSource(text);
}

}  // namespace

TOptionPanel::TOptionPanel(TGlobalObject& global, QWidget* parent)
    : QWidget(parent), FGlobal(global), FBoxes(gaSideBySide, "cmbSampleRate") {
  setObjectName("pnlOptions");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(&FBoxes);
  FDefault = new QPushButton("Default", this);
  FDefault->setObjectName("btnDefault");
  // The button starts hidden, and eventFilter shows it only while it has a parent other than this
  // panel.
  FDefault->hide();
  FDefault->installEventFilter(this);
  connect(FDefault, &QPushButton::clicked, this, &TOptionPanel::RestoreProfileDefaults);
  Connect();
}

bool TOptionPanel::eventFilter(QObject* watched, QEvent* event) {
  // Only the event type is looked at first: the button may be in its destructor.
  if (event->type() == QEvent::ParentChange && FDefault && watched == static_cast<QObject*>(FDefault.data()))
    FDefault->setVisible(FDefault->parentWidget() != this);
  return QWidget::eventFilter(watched, event);
}

void TOptionPanel::Connect() {
  // These five boxes store their choice as soon as one is picked.
  for (TOptionList list : {olVideoEncoder, olFrameRate, olAudioEncoder, olChannel, olVolume})
    connect(&Box(list), &QComboBox::activated, this, [this, list] { ChoiceChanged(list); });
  connect(&Zoom(), &QComboBox::activated, this, &TOptionPanel::ZoomChanged);
  TOptionComboBox& size = Box(olVideoSize);
  connect(&size, &QComboBox::activated, this, &TOptionPanel::FrameSizeChosen);
  // The check is skipped while FChecking is set, because the refusal message's own focus change
  // would otherwise start a second check.
  connect(&size, &TOptionComboBox::leaving, this, [this] {
    if (!FChecking) ValidateFrameSize();
  });
  for (TOptionList list : {olVideoBitRate, olSampleRate, olAudioBitRate}) {
    TOptionComboBox& box = Box(list);
    connect(&box, &QComboBox::activated, this, [this, list] { RateChanged(list, false); });
    // Rates are checked on every keystroke and again when the box is left.
    connect(&box, &TOptionComboBox::typed, this, [this, list] { RateChanged(list, false); });
    connect(&box, &TOptionComboBox::leaving, this, [this, list] {
      if (!FChecking) RateChanged(list, true);
    });
  }
}

void TOptionPanel::LoadProfile(int formatCode) {
  FFormatCode = formatCode;
  FFormat = ReadProfileFormat(TIniFile(FGlobal.FormatFileName()), formatCode);
  const TIniFile settings(FGlobal.SettingsFileName());
  const TOptionBoxes boxes = PanelBoxes(settings, FFormat);
  // The zoom entries are set only on the first load; SetZoomEntries keeps the current index.
  if (!FZoomEntriesSet) {
    FBoxes.SetZoomEntries({"Full Screen", "Letter Box", "Pan and Scan"});
    FZoomEntriesSet = true;
  }
  Show(boxes);
}

void TOptionPanel::Show(const TOptionBoxes& boxes) {
  FBoxes.Fill(boxes);
  FBoxes.EnableGroups(boxes);
  // These flags later decide whether the video and audio checks and writes happen at all.
  FVideoEnabled = boxes.VideoEnabled;
  FAudioEnabled = boxes.AudioEnabled;
}

void TOptionPanel::Write(const TSettingWrites& writes) {
  if (FFormatCode < 0) return;
  TSettingsFile settings(FGlobal.SettingsFileName());
  if (!ApplyWrites(settings, FFormatCode, writes))
    FFLogger().Log(nullptr, llError, "Could not store the profile's options: " + settings.LastErrMsg());
}

void TOptionPanel::ChoiceChanged(TOptionList list) {
  TOptionComboBox& box = Box(list);
  // A box with nothing chosen has nothing to store.
  if (box.Position() < 0) return;
  const TChoiceWrites choice = ChoiceWrites(list, box.Position(), box.Text(), FFormat);
  Write(choice.Writes);
  // The writes are stored before any conversion error is shown.
  if (!choice.ConversionError.empty()) ShowConversionError(this, choice.ConversionError);
}

void TOptionPanel::ZoomChanged() { Write(ZoomWrites(Zoom().currentIndex())); }

void TOptionPanel::FrameSizeChosen() {
  TOptionComboBox& box = Box(olVideoSize);
  // Picking an entry stores it without the text check that leaving the box runs.
  Write(ChoiceWrites(olVideoSize, box.currentIndex(), box.Text(), FFormat).Writes);
}

void TOptionPanel::RefuseText(TOptionComboBox& box, const char* message) {
  const TCheckGuard guard(FChecking);
  ShowMessage(this, message);
  // A refused box falls back to its second entry when it has more than one.
  if (box.count() > 1) box.Show(1);
  box.TakeFocusBack();
}

bool TOptionPanel::ValidateFrameSize() {
  TOptionComboBox& box = Box(olVideoSize);
  if (!FVideoEnabled) return true;
  const std::string text = box.Text();
  const int position = box.Position();
  const TFrameSizeCheck check = CheckFrameSize(text);
  switch (check.Verdict) {
    case fsAsSource:
      return true;
    case fsInvalid:
      RefuseText(box, kMsgFrameSizeInvalid);
      return false;
    case fsCorrected: {
      // The corrected size is shown as typed text rather than as an entry, then stored below like
      // a valid size.
      const TCheckGuard guard(FChecking);
      ShowInputError(this, std::string(kMsgFrameSizeEvenPrefix) + check.Corrected);
      box.Show(-1, QString::fromStdString(check.Corrected));
      box.TakeFocusBack();
      break;
    }
    case fsValid:
      break;
  }
  // Typed text that matches no entry (position -1) is stored with position 0 and its text.
  Write(ChoiceWrites(olVideoSize, position >= 0 ? position : 0, box.Text(), FFormat).Writes);
  return true;
}

bool TOptionPanel::RateChanged(TOptionList list, bool leaving) {
  TOptionComboBox& box = Box(list);
  // A box in a disabled group counts as accepted and stores nothing.
  if (!(list == olVideoBitRate ? FVideoEnabled : FAudioEnabled)) return true;
  const std::string text = box.Text();
  // An emptied box is being retyped: it is checked when the user leaves it.
  if (text.empty() && !leaving) return false;
  if (!RateAccepted(list, text)) {
    RefuseText(box, RateMessage(list));
    return false;
  }
  Write(ChoiceWrites(list, box.Position(), text, FFormat).Writes);
  return true;
}

void TOptionPanel::RestoreProfileDefaults() {
  if (FFormatCode < 0) return;
  FFormat = ReadProfileFormat(TIniFile(FGlobal.FormatFileName()), FFormatCode);
  // The format file is read again, so the defaults follow its present contents.
  const TOptionBoxes boxes = DefaultBoxes(FFormat);
  Show(boxes);
  // Every value written, in this order; a group the profile does not offer
  // has nothing to write.
  if (FVideoEnabled) {
    ChoiceChanged(olVideoEncoder);
    // These checks run as if the box were left, so a default that fails them is refused like typed
    // text.
    ValidateFrameSize();
    ChoiceChanged(olFrameRate);
    RateChanged(olVideoBitRate, true);
    ZoomChanged();
  }
  if (FAudioEnabled) {
    ChoiceChanged(olAudioEncoder);
    RateChanged(olAudioBitRate, true);
    RateChanged(olSampleRate, true);
    ChoiceChanged(olChannel);
    ChoiceChanged(olVolume);
  }
}

}  // namespace tavo

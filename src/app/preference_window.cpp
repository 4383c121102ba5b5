/*
 * Builds the preferences dialog, fills it from the settings file whenever the program shows it,
 * and writes it back on Ok. Show copies a TPreferences into the controls and Shown reads them
 * back. Default only refills the controls from DefaultPreferences, so nothing reaches the file
 * until Ok succeeds. Paired check boxes always keep at least one box checked, the spin box and
 * slider mirror each other, and the quality controls are enabled only when JPG is checked. The
 * snapshot folder is the one value stored at once, by Brows.
 */
#include "app/preference_window.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/object_names.h"
#include "engine/files_at_once.h"

namespace tavo {

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 390;
// Index i is both the radio button's id in FPriorityGroup and the stored Priority value, so the
// order of these entries is the mapping between buttons and stored numbers.
constexpr const char* kPriorityCaptions[kPriorityChoices] = {"Idle", "Normal", "Lower", "Lowest"};
constexpr const char* kPriorityNames[kPriorityChoices] = {"rdIdle", "rdNormal", "rdLower", "rdLowest"};

}  // namespace

TfrmPreference::TfrmPreference(TGlobalObject& global, QWidget* parent)
    : QDialog(parent),
      OpenUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      FGlobal(global),
      FChooser(global, this),
      grpSnapshot(tr("Snapshot")),
      lblSnapDirectory(tr("Snapshot folder:")),
      btnBrows(tr("&Brows")),
      btnOpen(tr("&Open")),
      lblSnapSize(tr("Snapshot size:")),
      ckSmallSize(tr("Small Size")),
      ckFullSize(tr("Full Size")),
      lblSnapFormat(tr("Snapshot format:")),
      ckBmp(tr("BMP")),
      ckJpg(tr("JPG")),
      lblCmp(tr("Jpg Compression Quality:")),
      trcCmp(Qt::Horizontal),
      lblCmpHint(tr("(The higher the value, the better the image quality.)")),
      rdGrpPriority(tr("Work priority")),
      lblFilesAtOnce(tr("Files converted at once:")),
      btnDefault(tr("&Default")),
      btnOk(tr("&Ok")),
      btnCancel(tr("&Cancel")) {
  setObjectName("frmPreference");
  setWindowTitle(tr("Preference"));
  NameControls({{&grpSnapshot, "grpSnapshot"},
                {&edtSnapDirectory, "edtSnapDirectory"},
                {&btnBrows, "btnBrows"},
                {&btnOpen, "btnOpen"},
                {&ckSmallSize, "ckSmallSize"},
                {&ckFullSize, "ckFullSize"},
                {&ckBmp, "ckBmp"},
                {&ckJpg, "ckJpg"},
                {&spedCmp, "spedCmp"},
                {&trcCmp, "trcCmp"},
                {&rdGrpPriority, "rdGrpPriority"},
                {&cmbFilesAtOnce, "cmbFilesAtOnce"},
                {&btnDefault, "btnDefault"},
                {&btnOk, "btnOk"},
                {&btnCancel, "btnCancel"}});

  // The folder is only chosen, never typed.
  edtSnapDirectory.setReadOnly(true);
  // The read-only edit takes the button face as its base colour, so it does not look like a field
  // that can be typed into.
  QPalette face = edtSnapDirectory.palette();
  face.setColor(QPalette::Base, face.color(QPalette::Button));
  edtSnapDirectory.setPalette(face);

  spedCmp.setRange(1, 100);
  spedCmp.setSingleStep(1);
  // With its text read-only, the spin box changes only through its arrows or the slider, so its
  // value stays within 1..100.
  if (auto* text = spedCmp.findChild<QLineEdit*>()) text->setReadOnly(true);
  spedCmp.setToolTip(tr("The higher the value, the better the image quality and the larger the file."));
  // The slider has the same range as the spin box. The two are linked both ways below, so a
  // different range would clamp one of them against the other.
  trcCmp.setRange(1, 100);
  trcCmp.setTickInterval(10);
  trcCmp.setTickPosition(QSlider::TicksBelow);

  auto* snap = new QGridLayout(&grpSnapshot);  // owned by the group
  snap->addWidget(&lblSnapDirectory, 0, 0);
  snap->addWidget(&edtSnapDirectory, 0, 1, 1, 3);
  snap->addWidget(&btnBrows, 1, 2);
  snap->addWidget(&btnOpen, 1, 3);
  snap->addWidget(&lblSnapSize, 2, 0);
  snap->addWidget(&ckSmallSize, 2, 1);
  snap->addWidget(&ckFullSize, 2, 2);
  snap->addWidget(&lblSnapFormat, 3, 0);
  snap->addWidget(&ckBmp, 3, 1);
  snap->addWidget(&ckJpg, 3, 2);
  snap->addWidget(&lblCmp, 4, 0);
  snap->addWidget(&spedCmp, 4, 1);
  snap->addWidget(&trcCmp, 4, 2, 1, 2);
  snap->addWidget(&lblCmpHint, 5, 0, 1, 4);
  snap->setColumnStretch(3, 1);

  auto* priority = new QHBoxLayout(&rdGrpPriority);  // owned by the group
  for (int i = 0; i < kPriorityChoices; ++i) {
    rdPriority[i].setText(tr(kPriorityCaptions[i]));
    rdPriority[i].setObjectName(kPriorityNames[i]);
    FPriorityGroup.addButton(&rdPriority[i], i);
    priority->addWidget(&rdPriority[i], 1);
  }

  cmbFilesAtOnce.addItem(tr("Automatic"), kFilesAtOnceAutomatic);
  // Each entry's data is the value that gets stored. With 4 cores the entries are Automatic
  // (kFilesAtOnceAutomatic), 1, 2, 3 and 4.
  for (int count = 1; count <= AvailableCores(); ++count) cmbFilesAtOnce.addItem(QString::number(count), count);
  cmbFilesAtOnce.setToolTip(tr("Automatic runs as many files side by side as the processor has room for."));
  auto* filesAtOnce = new QHBoxLayout;  // owned by the dialog's layout
  filesAtOnce->addWidget(&lblFilesAtOnce);
  filesAtOnce->addWidget(&cmbFilesAtOnce);
  filesAtOnce->addStretch(1);

  auto* buttons = new QHBoxLayout(&pnlButtons);  // owned by the panel
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addWidget(&btnDefault);
  buttons->addStretch(1);
  buttons->addWidget(&btnOk);
  buttons->addWidget(&btnCancel);
  btnOk.setDefault(true);

  auto* layout = new QVBoxLayout(this);  // owned by the dialog
  layout->addWidget(&grpSnapshot);
  layout->addWidget(&rdGrpPriority);
  layout->addLayout(filesAtOnce);
  layout->addStretch(1);
  layout->addWidget(&pnlButtons);

  // clicked fires after the box has toggled, so KeepOneChecked sees the new state. Only the format
  // pair also refreshes the quality controls, because only JPG governs them.
  connect(&ckFullSize, &QCheckBox::clicked, this, [this] { KeepOneChecked(ckFullSize, ckSmallSize); });
  connect(&ckSmallSize, &QCheckBox::clicked, this, [this] { KeepOneChecked(ckSmallSize, ckFullSize); });
  connect(&ckBmp, &QCheckBox::clicked, this, [this] { KeepOneChecked(ckBmp, ckJpg); });
  connect(&ckJpg, &QCheckBox::clicked, this, [this] {
    KeepOneChecked(ckJpg, ckBmp);
    UpdateQualityControls();
  });
  // The two-way link does not loop, because setValue with the value already held emits no
  // valueChanged.
  connect(&trcCmp, &QSlider::valueChanged, &spedCmp, &QSpinBox::setValue);
  connect(&spedCmp, &QSpinBox::valueChanged, &trcCmp, &QSlider::setValue);
  connect(&btnBrows, &QPushButton::clicked, this, [this] { btnBrowsClick(); });
  connect(&btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(); });
  connect(&btnDefault, &QPushButton::clicked, this, [this] { btnDefaultClick(); });
  connect(&btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(&btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(kWidth, kHeight);
}

TSettingsFile TfrmPreference::Settings() const { return TSettingsFile(FGlobal.SettingsFileName()); }

void TfrmPreference::Warn(const QString& text) {
  QMessageBox::warning(this, QString::fromStdString(FGlobal.AppTitle()), text);
}

void TfrmPreference::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show, such as restoring a minimised window, keeps the user's unsaved edits. Only
  // a show from the program resets the size and reloads the settings.
  if (event->spontaneous()) return;
  resize(kWidth, kHeight);
  Show(ReadPreferences(Settings()));
}

void TfrmPreference::Show(const TPreferences& p) {
  edtSnapDirectory.setText(QString::fromStdString(p.SnapOutPutDir));
  ckFullSize.setChecked(p.SnapFullSize);
  ckSmallSize.setChecked(p.SnapSmallSize);
  ckBmp.setChecked(p.SnapBmp);
  ckJpg.setChecked(p.SnapJpg);
  spedCmp.setValue(p.JpgCmp);
  trcCmp.setValue(p.JpgCmp);
  // Priority is used directly as an index, so it must lie in 0..kPriorityChoices-1.
  rdPriority[std::size_t(p.Priority)].setChecked(true);
  // A count above this machine's cores (a settings file from another) shows the most there is.
  const int entry = cmbFilesAtOnce.findData(p.FilesAtOnce);
  // findData gives -1 when no entry carries the stored count. For example, 16 stored on a 4-core
  // machine selects the last entry, 4.
  cmbFilesAtOnce.setCurrentIndex(entry >= 0 ? entry : cmbFilesAtOnce.count() - 1);
  // Called here because setChecked does not emit clicked, so the JPG handler above has not run.
  UpdateQualityControls();
}

TPreferences TfrmPreference::Shown() const {
  TPreferences p;
  p.SnapOutPutDir = edtSnapDirectory.text().toStdString();
  p.SnapFullSize = ckFullSize.isChecked();
  p.SnapSmallSize = ckSmallSize.isChecked();
  p.SnapBmp = ckBmp.isChecked();
  p.SnapJpg = ckJpg.isChecked();
  p.JpgCmp = spedCmp.value();
  p.Priority = FPriorityGroup.checkedId();
  p.FilesAtOnce = cmbFilesAtOnce.currentData().toInt();
  return p;
}

void TfrmPreference::UpdateQualityControls() {
  spedCmp.setEnabled(ckJpg.isChecked());
  trcCmp.setEnabled(ckJpg.isChecked());
}

void TfrmPreference::KeepOneChecked(QCheckBox& clicked, const QCheckBox& other) {
  // For example, with only BMP checked, clicking BMP clears it, both boxes are now off, so BMP is
  // checked again. Clicking JPG instead leaves both boxes on.
  if (!clicked.isChecked() && !other.isChecked()) clicked.setChecked(true);
}

void TfrmPreference::btnBrowsClick() {
  // exec blocks until the chooser closes. An empty result, or the folder already shown, leaves
  // both the file and the edit unchanged.
  FChooser.exec();
  const QString folder = FChooser.Directory();
  if (folder.isEmpty() || folder == edtSnapDirectory.text()) return;
  // Kept at once, whether or not the rest is confirmed.
  TSettingsFile settings = Settings();
  // If the write fails, the edit keeps the old folder, so it only ever shows a folder that is
  // stored.
  if (!settings.SetSnapOutPutDir(folder.toStdString())) {
    Warn(tr("Cannot store the snapshot folder: %1").arg(QString::fromStdString(settings.LastErrMsg())));
    return;
  }
  edtSnapDirectory.setText(folder);
}

void TfrmPreference::btnOpenClick() {
  // The folder opened is the one stored in the settings file, not the text of the edit.
  const QString folder = QString::fromStdString(Settings().SnapOutPutDir());
  // If the edit's text has two characters or fewer, nothing is opened.
  if (edtSnapDirectory.text().size() <= 2) return;
  if (!OpenUrl(QUrl::fromLocalFile(folder))) Warn(tr("Cannot open the folder %1.").arg(folder));
}

// Only the controls change here; Cancel after Default leaves the settings file as it was.
void TfrmPreference::btnDefaultClick() { Show(DefaultPreferences(Settings())); }

void TfrmPreference::btnOkClick() {
  TSettingsFile settings = Settings();
  // If the write fails, the dialog stays open with its values, so the user can retry or cancel.
  if (!WritePreferences(settings, Shown())) {
    Warn(tr("Cannot store the preferences: %1").arg(QString::fromStdString(settings.LastErrMsg())));
    return;
  }
  accept();
}

}  // namespace tavo

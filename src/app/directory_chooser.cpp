/*
 * Runs the folder chooser. Each show made by the program reloads the tree from the mount table,
 * selects the home folder and sets Ok by whether anything is selected. Ok refuses a folder the
 * mount table places on optical media: it clears the result and keeps the dialog open. Cancel
 * clears the result and rejects.
 */
#include "app/directory_chooser.h"

#include <QDir>
#include <QGridLayout>
#include <QMessageBox>
#include <QShowEvent>

namespace tavo {

TfmDirectory::TfmDirectory(TGlobalObject& global, QWidget* parent, std::string mountTable)
    : QDialog(parent),
      FGlobal(global),
      FMountTable(std::move(mountTable)),
      lblSelect(tr("Please select an output directory:")),
      btnOk(tr("Ok")),
      btnCancel(tr("Cancel")) {
  setObjectName("fmDirectory");
  setWindowTitle(tr("Brows"));
  lblSelect.setObjectName("lblSelect");
  tvFolders.setObjectName("tvFolders");
  btnOk.setObjectName("btnOk");
  btnCancel.setObjectName("btnCancel");
  btnOk.setDefault(true);

  auto* layout = new QGridLayout(this);  // owned by the dialog
  layout->addWidget(&lblSelect, 0, 0, 1, 3);
  layout->addWidget(&tvFolders, 1, 0, 1, 3);
  layout->addWidget(&btnOk, 2, 1);
  layout->addWidget(&btnCancel, 2, 2);
  layout->setColumnStretch(0, 1);
  layout->setRowStretch(1, 1);

  connect(&tvFolders, &QTreeWidget::itemSelectionChanged, this, [this] { tvFoldersChange(); });
  connect(&btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(&btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  resize(322, 351);
}

void TfmDirectory::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous shows come from the window system, such as a restore from minimised; returning
  // here keeps the user's selection and the loaded tree.
  if (event->spontaneous()) return;
  resize(322, 351);
  tvFolders.Reload(FMountTable);
  tvFolders.SelectFolder(QDir::homePath());
  // Runs even when the home folder is not in the tree, so Ok matches whatever ends up selected.
  tvFoldersChange();
}

bool TfmDirectory::SelectFolder(const QString& path) {
  const bool found = tvFolders.SelectFolder(path);
  // Runs whether or not the path was found, so Ok follows the resulting selection.
  tvFoldersChange();
  return found;
}

// Every entry of the tree is a real folder; only "no selection" cannot be taken.
void TfmDirectory::tvFoldersChange() { btnOk.setEnabled(!tvFolders.SelectedFolder().isEmpty()); }

void TfmDirectory::btnOkClick() {
  const QString folder = tvFolders.SelectedFolder();
  if (folder.isEmpty()) return;
  if (IsOnOpticalMedia(folder.toStdString(), FMountTable)) {
    // Cleared so that Directory() never returns a refused folder, nor one kept from an earlier
    // accept.
    FDirectory.clear();
    QMessageBox::information(this, QString::fromStdString(FGlobal.AppTitle()), tr(kOpticalFolderRefused));
    return;
  }
  FDirectory = folder;
  accept();
}

void TfmDirectory::btnCancelClick() {
  FDirectory.clear();
  reject();
}

}  // namespace tavo

#pragma once
// The folder chooser ("Brows"): a folder tree of this desktop, refusing
// folders on optical media. Its result stays readable after it closes.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <string>

#include "context/global_object.h"
#include "app/folder_tree.h"
#include "media/mount_table.h"

namespace tavo {

inline constexpr char kOpticalFolderRefused[] =
    "Output folder cannot be located in CD-ROM.Please select another folder.";

class TfmDirectory : public QDialog {
  Q_OBJECT
 public:
  TfmDirectory(TGlobalObject& global, QWidget* parent = nullptr, std::string mountTable = kProcessMountTable);

  // The chosen folder: empty after "Cancel" or a refused folder; a close by
  // the window's close box leaves it as it was.
  QString Directory() const { return FDirectory; }
  // Selects a folder in the tree, as a click on it would.
  bool SelectFolder(const QString& path);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void tvFoldersChange();
  void btnOkClick();
  void btnCancelClick();

  TGlobalObject& FGlobal;
  std::string FMountTable;
  QString FDirectory;
  QLabel lblSelect;
  TFolderTree tvFolders;
  QPushButton btnOk;
  QPushButton btnCancel;
};

}  // namespace tavo

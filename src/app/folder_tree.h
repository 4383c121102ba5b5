#pragma once
// A tree of this desktop's folders: the home folder, the mounted drives and
// the file system root at the top, each folder's subfolders read when it is
// first opened.
#include <QFileIconProvider>
#include <QString>
#include <QTreeWidget>
#include <string>

namespace tavo {

class TFolderTree : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TFolderTree(QWidget* parent = nullptr);

  // Rebuilds the top level from the home folder, the mount table and "/".
  void Reload(const std::string& mountTable);
  // Opens the tree down to the folder (or its deepest listed ancestor) and
  // selects it; false when no top-level entry holds it.
  bool SelectFolder(const QString& path);
  // The selected entry's folder; empty when none is selected.
  QString SelectedFolder() const;
  static QString FolderOf(const QTreeWidgetItem* item);

 private:
  QTreeWidgetItem* AddTopLevel(const QString& caption, const QString& path, const QIcon& icon);
  QTreeWidgetItem* AddFolder(QTreeWidgetItem* parent, const QString& path);
  void Populate(QTreeWidgetItem* item);

  QFileIconProvider FIcons;
};

}  // namespace tavo

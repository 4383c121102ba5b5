/*
 * Builds a folder tree whose items are filled in only when first opened. Each item keeps its
 * absolute path under a user data role. The top level is the home folder, then each user drive
 * from the mount table whose mount point is a directory, then "/". Expanding an item calls
 * Populate, which lists its subfolders once and sets a flag. SelectFolder starts at the top-level
 * entry whose path is the longest one holding the target. It then walks down, listing and
 * expanding each level, until it reaches the target or no child holds it.
 */
#include "app/folder_tree.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <algorithm>

#include "media/mount_table.h"

namespace tavo {

namespace {

// Each item's absolute folder path, read back by FolderOf.
constexpr int kPathRole = Qt::UserRole;
// Set once an item's subfolders have been listed, so that expanding it again adds no duplicate
// children.
constexpr int kPopulatedRole = Qt::UserRole + 1;

// Relative paths are resolved against the current directory before "." and ".." are removed, so
// from "/x" the path "a/../b" becomes "/x/b".
QString Clean(const QString& path) { return QDir::cleanPath(QDir(path).absolutePath()); }

// True when path is root itself or lies below it.
bool IsWithin(const QString& path, const QString& root) {
  // Appending '/' to "/" would give "//", which no cleaned path starts with, so the root needs a
  // case of its own.
  if (root == "/") return path.startsWith('/');
  // The added '/' keeps sibling names apart: root "/home/ann" holds "/home/ann/x" but not
  // "/home/anna".
  return path == root || path.startsWith(root + '/');
}

}  // namespace

TFolderTree::TFolderTree(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { Populate(item); });
}

QTreeWidgetItem* TFolderTree::AddTopLevel(const QString& caption, const QString& path, const QIcon& icon) {
  auto* item = new QTreeWidgetItem(this, QStringList{caption});  // owned by the tree
  item->setData(0, kPathRole, path);
  item->setIcon(0, icon);
  item->setToolTip(0, path);
  // The arrow shows before any children exist, so the user can expand the item and trigger
  // Populate.
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  return item;
}

QTreeWidgetItem* TFolderTree::AddFolder(QTreeWidgetItem* parent, const QString& path) {
  auto* item = new QTreeWidgetItem(parent, QStringList{QFileInfo(path).fileName()});  // owned by parent
  item->setData(0, kPathRole, path);
  item->setIcon(0, FIcons.icon(QFileIconProvider::Folder));
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  return item;
}

void TFolderTree::Reload(const std::string& mountTable) {
  clear();
  const QString home = Clean(QDir::homePath());
  AddTopLevel(tr("Home"), home, FIcons.icon(QFileInfo(home)));
  for (const TMountEntry& drive : UserDrives(ReadMountTable(mountTable))) {
    const QString point = QString::fromStdString(drive.MountPoint);
    // Mount points that are not directories get no entry.
    if (!QFileInfo(point).isDir()) continue;
    AddTopLevel(QFileInfo(point).fileName(), point, FIcons.icon(QFileIconProvider::Drive));
  }
  AddTopLevel(tr("File System"), "/", FIcons.icon(QFileIconProvider::Computer));
}

void TFolderTree::Populate(QTreeWidgetItem* item) {
  if (item->data(0, kPopulatedRole).toBool()) return;
  // The flag is set before listing, so a folder that cannot be read is not tried again on later
  // expansions.
  item->setData(0, kPopulatedRole, true);
  const QString path = FolderOf(item);
  QDir dir(path);
  // Without QDir::Hidden, hidden folders are not listed and so can never be reached in the tree.
  const QStringList names =
      dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
  for (const QString& name : names) AddFolder(item, dir.filePath(name));
  // A folder with no subfolders loses its arrow after its first expansion.
  if (names.isEmpty()) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

bool TFolderTree::SelectFolder(const QString& path) {
  const QString target = Clean(path);
  // The top-level entry that holds the folder most closely.
  QTreeWidgetItem* item = nullptr;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = topLevelItem(i);
    const QString root = FolderOf(top);
    // The longest holding root wins, and ties keep the earlier entry: "/media/usb/x" is held by
    // both "/" and "/media/usb" and picks "/media/usb".
    if (IsWithin(target, root) && (!item || root.size() > FolderOf(item).size())) item = top;
  }
  if (!item) return false;
  for (;;) {
    const QString here = FolderOf(item);
    if (here == target) break;
    Populate(item);
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < item->childCount() && !next; ++i)
      if (IsWithin(target, FolderOf(item->child(i)))) next = item->child(i);
    // Stops at the deepest listed ancestor when the target is not among the children, for example
    // when it lies below a hidden folder.
    if (!next) break;
    // Expanding fires itemExpanded, but Populate has already run for this item, so nothing is
    // listed twice.
    item->setExpanded(true);
    item = next;
  }
  // The item may be only an ancestor of the target, and the method still returns true.
  setCurrentItem(item);
  scrollToItem(item);
  return true;
}

QString TFolderTree::FolderOf(const QTreeWidgetItem* item) {
  // A null item gives an empty path.
  return item ? item->data(0, kPathRole).toString() : QString();
}

QString TFolderTree::SelectedFolder() const {
  const QList<QTreeWidgetItem*> selected = selectedItems();
  // The tree allows single selection only, so the front item is the one selected.
  return selected.isEmpty() ? QString() : FolderOf(selected.front());
}

}  // namespace tavo

/*
 * Tests the folder chooser TfmDirectory against a temporary folder tree and a written mount table
 * that marks one folder as an iso9660 disc. The chooser gets that table's path at construction, so
 * its CD-ROM check reads the fake table. Helpers find buttons and the tree by object name.
 * Selected reads the folder path stored in the selected item's UserRole data.
 */
#include "app/directory_chooser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "app/app_test_support.h"
#include "support/modal_answer.h"
#include "support/temp_dir.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using test::TMessageRecorder;

class DirectoryChooser : public testing::Test {
 protected:
  DirectoryChooser() {
    // The movies subfolder checks that folders below the disc's mount point are refused too.
    fs::create_directories(Dir / "cdrom/movies");
    fs::create_directories(Dir / "disk/out");
    // Canonical paths are used so the mount point written into the table and the paths compared
    // below match the resolved paths the chooser reports.
    Cdrom = fs::canonical(Dir / "cdrom").string();
    Disk = fs::canonical(Dir / "disk").string();
    // A faked mount table: the "cdrom" folder is an ISO 9660 disc.
    WriteBytes(Dir / "mountinfo",
               "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
               "40 22 11:0 / " +
                   Cdrom + " ro,relatime shared:7 - iso9660 /dev/sr0 ro\n");
  }
  QPushButton& Button(const char* name) { return *Chooser.findChild<QPushButton*>(name); }
  QTreeWidget& Tree() { return *Chooser.findChild<QTreeWidget*>("tvFolders"); }
  QString Selected() {
    const auto items = Tree().selectedItems();
    // Returns an empty string when nothing is selected.
    return items.isEmpty() ? QString() : items.front()->data(0, Qt::UserRole).toString();
  }

  TTempDir Dir;
  std::string Cdrom, Disk;
  TGlobalObject Global = test::GlobalIn(Dir);
  // Members are built in declaration order. Dir and Global must come before Chooser, which takes
  // both, so reordering these fields would break construction.
  TfmDirectory Chooser{Global, nullptr, Dir / "mountinfo"};
};

TEST_F(DirectoryChooser, ShowsHomeDrivesAndRootAndStartsAtHome) {
  Chooser.show();
  EXPECT_EQ(Chooser.windowTitle(), "Brows");
  EXPECT_EQ(Chooser.size(), QSize(322, 351));
  ASSERT_GE(Tree().topLevelItemCount(), 2);
  EXPECT_EQ(Tree().topLevelItem(0)->data(0, Qt::UserRole).toString(), QDir::cleanPath(QDir::homePath()));
  EXPECT_EQ(Tree().topLevelItem(Tree().topLevelItemCount() - 1)->data(0, Qt::UserRole).toString(), "/");
  EXPECT_EQ(Selected(), QDir::cleanPath(QDir::homePath()));
  EXPECT_TRUE(Button("btnOk").isEnabled());
  Tree().clearSelection();
  // Clearing the selection must disable OK.
  EXPECT_FALSE(Button("btnOk").isEnabled()) << "nothing selected, nothing to take";
}

TEST_F(DirectoryChooser, TheTreeListsFoldersOnly) {
  WriteBytes(Dir / "disk/readme.txt", "x");
  fs::create_directory(Dir / "disk/Another");
  Chooser.show();
  ASSERT_TRUE(Chooser.SelectFolder(QString::fromStdString(Disk)));
  QTreeWidgetItem* item = Tree().selectedItems().front();
  // Expanding the item fills its children. readme.txt must not appear among them.
  item->setExpanded(true);
  QStringList names;
  for (int i = 0; i < item->childCount(); ++i) names << item->child(i)->text(0);
  EXPECT_EQ(names, (QStringList{"Another", "out"}));
}

TEST_F(DirectoryChooser, OkTakesTheFolderCancelClearsItCloseBoxKeepsIt) {
  Chooser.show();
  ASSERT_TRUE(Chooser.SelectFolder(QString::fromStdString(Disk + "/out")));
  Button("btnOk").click();
  EXPECT_FALSE(Chooser.isVisible());
  EXPECT_EQ(Chooser.result(), QDialog::Accepted);
  EXPECT_EQ(Chooser.Directory().toStdString(), Disk + "/out");

  Chooser.show();
  Chooser.close();
  // The close box leaves Directory as it was. Only Cancel empties it.
  EXPECT_EQ(Chooser.Directory().toStdString(), Disk + "/out") << "the close box leaves the result";

  Chooser.show();
  Button("btnCancel").click();
  EXPECT_FALSE(Chooser.isVisible());
  EXPECT_EQ(Chooser.Directory(), "");
}

TEST_F(DirectoryChooser, AFolderOnACdRomIsRefused) {
  // An earlier choice is cleared by the refusal.
  Chooser.show();
  ASSERT_TRUE(Chooser.SelectFolder(QString::fromStdString(Disk)));
  Button("btnOk").click();
  // This earlier accepted choice is what the refusal below must clear.
  ASSERT_EQ(Chooser.Directory().toStdString(), Disk);

  for (const std::string& folder : {Cdrom, Cdrom + "/movies"}) {
    SCOPED_TRACE(folder);
    Chooser.show();
    ASSERT_TRUE(Chooser.SelectFolder(QString::fromStdString(folder)));
    ASSERT_EQ(Selected().toStdString(), folder);
    TMessageRecorder messages;
    Button("btnOk").click();
    // TMessageRecorder records message boxes instead of showing them modally. Each refused click
    // must produce exactly one.
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Messages[0].Text, "Output folder cannot be located in CD-ROM.Please select another folder.");
    EXPECT_EQ(messages.Messages[0].Title.toStdString(), Global.AppTitle());
    EXPECT_EQ(messages.Messages[0].Icon, QMessageBox::Information);
    EXPECT_TRUE(Chooser.isVisible()) << "the chooser stays open";
    EXPECT_EQ(Chooser.Directory(), "");
  }
  // Another folder can still be taken.
  ASSERT_TRUE(Chooser.SelectFolder(QString::fromStdString(Disk)));
  Button("btnOk").click();
  EXPECT_EQ(Chooser.Directory().toStdString(), Disk);
}

TEST_F(DirectoryChooser, ARightClickSelectsTheFolderUnderTheMouse) {
  Chooser.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Chooser));
  QTreeWidgetItem* root = Tree().topLevelItem(Tree().topLevelItemCount() - 1);
  // Home, not root, starts selected, so the right click has to change the selection.
  ASSERT_NE(Selected(), "/");
  QTest::mouseClick(Tree().viewport(), Qt::RightButton, Qt::NoModifier, Tree().visualItemRect(root).center());
  EXPECT_EQ(Selected(), "/");
  EXPECT_TRUE(Button("btnOk").isEnabled());
}

TEST_F(DirectoryChooser, SelectingAMissingFolderStopsAtItsDeepestParent) {
  Chooser.show();
  // The missing "not/there" part is dropped, and the selection stops at Disk/out.
  ASSERT_TRUE(Chooser.SelectFolder(QString::fromStdString(Disk + "/out/not/there")));
  EXPECT_EQ(Selected().toStdString(), Disk + "/out");
}

}  // namespace
}  // namespace tavo

// The profile field and its two-level list: building, expanding and
// collapsing, choosing, opening and closing, collapse states kept.
#include "app/profile_field.h"

#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>

#include "app/panel_fixture.h"
#include "profiles/profile_catalogue.h"

namespace tavo {
namespace {

using test::TPanelTest;

// A window like the main window's lower part: the field at the bottom.
class THost : public QWidget {
 public:
  // Places the field above the filler for the settings editor and below it for the main window, so
  // the list has room to open downward in the first case and upward in the second, as the two
  // opening tests check.
  explicit THost(TGlobalObject& global, TProfileFieldKind kind = pfMainWindow) : Field(global, kind, this) {
    resize(800, 560);
    auto* layout = new QVBoxLayout(this);
    if (kind == pfSettingsEditor) layout->addWidget(&Field);
    layout->addWidget(&Filler, 1);
    if (kind == pfMainWindow) layout->addWidget(&Field);
  }
  TProfileField Field;
  QLabel Filler{"file list"};
};

class ProfileFieldTest : public TPanelTest {
 protected:
  // The rows the list shows right now: headers, plus the profiles of each expanded category, so
  // row numbers shift whenever a category opens or closes.
  const TProfileList& Rows(THost& host) { return host.Field.ListBox().Model().List(); }
  QPoint RowPoint(THost& host, int row, int x) {
    TProfileListBox& list = host.Field.ListBox();
    // Scrolls first so the row's visual rectangle lies inside the viewport; a row scrolled out of
    // view would give a point the click cannot reach.
    list.scrollTo(list.model()->index(row, 0));
    // The row's centre height with the caller's x. The x decides whether a press on a header falls
    // in its first 20 pixels, which toggle it.
    return {x, list.visualRect(list.model()->index(row, 0)).center().y()};
  }
  // The default x of 100 lies beyond the 20-pixel toggle zone, so it chooses a profile row but
  // leaves a header as it was.
  void Press(THost& host, int row, int x = 100) {
    QTest::mouseClick(host.Field.ListBox().viewport(), Qt::LeftButton, {}, RowPoint(host, row, x));
  }
};

TEST_F(ProfileFieldTest, AFirstStartShowsCollapsedCategoriesAndTheStoredProfile) {
  THost host(FGlobal);
  QSignalSpy changed(&host.Field, &TProfileField::profileChanged);
  host.Field.Load();
  ASSERT_EQ(Rows(host).Count(), kProfileCategoryCount);
  for (int row = 0; row < kProfileCategoryCount; ++row) {
    EXPECT_TRUE(Rows(host).Item(row).IsCategory);
    EXPECT_TRUE(Rows(host).Item(row).Collapsed);
  }
  EXPECT_EQ(host.Field.CurrentFormatCode(), 1);
  // Without a stored name the field names the stored profile.
  EXPECT_EQ(host.Field.Edit().text(), "iPod Video H.264 (*.mp4)");
  // Load alone emits profileChanged exactly once, carrying the stored code.
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
  EXPECT_TRUE(host.Field.Edit().isReadOnly());
  EXPECT_FALSE(host.Field.IsListShown());
}

TEST_F(ProfileFieldTest, OpeningSizesTheListAboveTheField) {
  THost host(FGlobal);
  host.Field.Load();
  ShowActive(host);
  // The double-click keeps the size of the build: 32 rows of 20 are 640, so 362.
  QTest::mouseDClick(&host.Field.Edit(), Qt::LeftButton);
  ASSERT_TRUE(host.Field.IsListShown());
  TProfileListBox& list = host.Field.ListBox();
  EXPECT_EQ(list.height(), 362);
  const QPoint fieldTop = host.Field.mapTo(&host, QPoint(0, 0));
  // QRect::bottom() is top plus height minus one, so adding one shows the list ends on the row
  // just above the field, with neither gap nor overlap.
  EXPECT_EQ(list.geometry().bottom() + 1, fieldTop.y());
  EXPECT_TRUE(list.hasFocus());
  // The arrow closes it and opens it again, sized as after a click.
  host.Field.ArrowButton().click();
  EXPECT_FALSE(host.Field.IsListShown());
  host.Field.ArrowButton().click();
  ASSERT_TRUE(host.Field.IsListShown());
  // Opening from the arrow gives a list 24 pixels taller than opening from the double-click.
  EXPECT_EQ(list.height(), 386);
  // A press elsewhere in the window closes it.
  QTest::mouseClick(&host.Filler, Qt::LeftButton);
  EXPECT_FALSE(host.Field.IsListShown());
}

TEST_F(ProfileFieldTest, HeadersExpandAndCollapseAndTheStatesAreKept) {
  THost host(FGlobal);
  host.Field.Load();
  ShowActive(host);
  host.Field.ArrowButton().click();
  // A press beyond the first 20 pixels of a header does nothing.
  Press(host, 10, 100);
  EXPECT_EQ(Rows(host).Count(), kProfileCategoryCount);
  Press(host, 10, 8);
  // Expanding category 10 inserts its ten profiles, numbered 1000 to 1009, as rows 11 to 20; row
  // 21 is the next header.
  ASSERT_EQ(Rows(host).Count(), kProfileCategoryCount + 10);
  EXPECT_EQ(Rows(host).Text(10), "iRiver");
  for (int p = 0; p < 10; ++p) {
    EXPECT_TRUE(Rows(host).Item(11 + p).IsProfile);
    EXPECT_EQ(Rows(host).Item(11 + p).Number, 1000 + p);
  }
  EXPECT_TRUE(Rows(host).Item(21).IsCategory);
  // A double-click anywhere on a header toggles it.
  QTest::mouseDClick(host.Field.ListBox().viewport(), Qt::LeftButton, {}, RowPoint(host, 0, 150));
  EXPECT_EQ(Rows(host).Count(), kProfileCategoryCount + 10 + 9);
  Press(host, 19, 8);  // "iRiver" is now row 19
  // Collapsing "iRiver" removes its ten rows, leaving categories + 9. Row 20, just below it, is
  // now the next header.
  EXPECT_EQ(Rows(host).Count(), kProfileCategoryCount + 9);
  EXPECT_EQ(Rows(host).Text(20), "Sandisk Sansa");
  EXPECT_TRUE(Rows(host).Item(19).Collapsed);

  ASSERT_TRUE(host.Field.SaveState());
  // The keys are category indexes, not rows: "iRiver" is stored under "10" although it now sits at
  // row 19. A value of "0" means expanded and "1" collapsed.
  EXPECT_EQ(Setting("lstformat", "0"), "0");
  EXPECT_EQ(Setting("lstformat", "10"), "1");
  EXPECT_EQ(Setting("lstformat", "24"), "1");
  // A second host on the same global object reads the saved states back, so it starts with only
  // the first category open.
  THost again(FGlobal);
  again.Field.Load();
  EXPECT_EQ(Rows(again).Count(), kProfileCategoryCount + 9);
  EXPECT_FALSE(Rows(again).Item(0).Collapsed);
}

// A profile whose encoder the loaded libraries lack: its row is disabled,
// says why in its tool tip, and cannot be chosen; the others can.
TEST_F(ProfileFieldTest, AProfileWhoseEncoderIsMissingIsDisabledWithTheReason) {
  THost host(FGlobal);
  // The lookup reports every encoder as present except "libx265".
  host.Field.SetEncoderLookup([](const std::string& name) { return name != "libx265"; });
  host.Field.Load();
  ShowActive(host);
  host.Field.ArrowButton().click();
  const int header = *Rows(host).FindRow("HEVC / H.265");
  Press(host, header, 8);
  // The first profile of the "HEVC / H.265" category is number 2500; the loop checks that
  // category's first three rows.
  ASSERT_EQ(Rows(host).Item(header + 1).Number, 2500);
  TProfileListModel& model = host.Field.ListBox().Model();
  for (int p = 0; p < 3; ++p) {
    const QModelIndex row = model.index(header + 1 + p);
    EXPECT_FALSE(model.flags(row) & Qt::ItemIsEnabled);
    EXPECT_EQ(model.data(row, Qt::ToolTipRole).toString(),
              "This profile needs the video encoder libx265, which the loaded FFmpeg libraries do not have.");
  }
  Press(host, header + 1);
  EXPECT_EQ(host.Field.CurrentFormatCode(), 1) << "a disabled profile was chosen";
  EXPECT_NE(Setting("settings", "FormatCode"), "2500");
  // The AV1 profiles right below are there to choose.
  const int av1 = *Rows(host).FindRow("AV1");
  Press(host, av1, 8);
  EXPECT_TRUE(model.flags(model.index(av1 + 1)) & Qt::ItemIsEnabled);
  EXPECT_FALSE(model.data(model.index(av1 + 1), Qt::ToolTipRole).isValid());
  Press(host, av1 + 1);
  EXPECT_EQ(host.Field.CurrentFormatCode(), 2600);
}

TEST_F(ProfileFieldTest, ChoosingAProfileStoresItsNameAndNumber) {
  THost host(FGlobal);
  host.Field.Load();
  ShowActive(host);
  QSignalSpy changed(&host.Field, &TProfileField::profileChanged);
  host.Field.FieldClicked();
  ASSERT_TRUE(host.Field.IsListShown());
  // At x 5 the press lands in the toggle zone and expands "Sony PSP" at row 4. Its profile "PSP
  // H.264/AVC Video (*.mp4)" then sits at row 8.
  Press(host, 4, 5);  // "Sony PSP"
  // Expanding a category leaves the list open; only choosing a profile closes it.
  ASSERT_TRUE(host.Field.IsListShown());
  EXPECT_EQ(Rows(host).Text(8), "PSP H.264/AVC Video (*.mp4)");
  Press(host, 8);
  EXPECT_FALSE(host.Field.IsListShown());
  EXPECT_EQ(Setting("settings", "FormatName"), "PSP H.264/AVC Video (*.mp4)");
  EXPECT_EQ(Setting("settings", "FormatCode"), "403");
  EXPECT_EQ(host.Field.CurrentFormatCode(), 403);
  EXPECT_EQ(host.Field.Edit().text(), "PSP H.264/AVC Video (*.mp4)");
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toInt(), 403);
  // Reopened, the list selects the stored profile's row.
  host.Field.ArrowButton().click();
  // The category stays expanded after the list closes, so the stored profile is still at row 8 and
  // is selected there.
  EXPECT_EQ(host.Field.ListBox().Model().Selected(), 8);
}

TEST_F(ProfileFieldTest, KeysMoveToAProfileAndChooseIt) {
  THost host(FGlobal);
  host.Field.Load();
  ShowActive(host);
  host.Field.ArrowButton().click();
  TProfileListBox& list = host.Field.ListBox();
  // Down moves to row 1, "Apple iPhone", and Right expands it. Two more Downs reach row 3, its
  // second profile, which is number 101.
  list.Select(0);
  QTest::keyClick(&list, Qt::Key_Down);
  QTest::keyClick(&list, Qt::Key_Right);  // expands "Apple iPhone"
  QTest::keyClick(&list, Qt::Key_Down);
  QTest::keyClick(&list, Qt::Key_Down);
  QTest::keyClick(&list, Qt::Key_Return);
  EXPECT_FALSE(host.Field.IsListShown());
  EXPECT_EQ(host.Field.CurrentFormatCode(), 101);
  EXPECT_EQ(Setting("settings", "FormatCode"), "101");
  host.Field.ArrowButton().click();
  QTest::keyClick(&list, Qt::Key_Escape);
  EXPECT_FALSE(host.Field.IsListShown());
}

TEST_F(ProfileFieldTest, AStoredNameOfNoProfileSelectsNoRow) {
  // The stored name matches no profile, yet the field shows that name and code unchanged. "0=0"
  // keeps the first category expanded.
  StoreSettings("[settings]\nFormatName=Gone Profile\nFormatCode=7\n[lstformat]\n0=0\n");
  THost host(FGlobal);
  host.Field.Load();
  EXPECT_EQ(host.Field.Edit().text(), "Gone Profile");
  EXPECT_EQ(host.Field.CurrentFormatCode(), 7);
  EXPECT_EQ(host.Field.ListBox().Model().Selected(), -1);
  StoreSettings("[settings]\nFormatName=iPod Video H.264 (*.mp4)\nFormatCode=1\n[lstformat]\n0=0\n");
  host.Field.Load();
  // With "0=0" the first category is open, so "iPod Video H.264 (*.mp4)" is found at row 2.
  EXPECT_EQ(host.Field.ListBox().Model().Selected(), 2);
}

TEST_F(ProfileFieldTest, TheEditorsListOpensDownwardsAndChoosingWritesNothing) {
  THost host(FGlobal, pfSettingsEditor);
  host.Field.Load();
  ShowActive(host);
  // A snapshot of the settings file's bytes, to show afterwards that choosing in the editor writes
  // nothing.
  const std::string before = SettingsBytes();
  host.Field.ArrowButton().click();
  ASSERT_TRUE(host.Field.IsListShown());
  TProfileListBox& list = host.Field.ListBox();
  const QPoint fieldTop = host.Field.mapTo(&host, QPoint(0, 0));
  // The list's top is the field's last pixel row, so in the editor the list opens downward and
  // overlaps the field by one pixel.
  EXPECT_EQ(list.geometry().top(), fieldTop.y() + host.Field.height() - 1);
  EXPECT_EQ(list.height(), 247);
  // x 5 expands "Flash Video" at row 19; row 21, below it, is the profile numbered 1901.
  Press(host, 19, 5);  // "Flash Video"
  Press(host, 21);     // "Flash SWF Format (*.swf)"
  EXPECT_FALSE(host.Field.IsListShown());
  EXPECT_EQ(host.Field.CurrentFormatCode(), 1901);
  EXPECT_EQ(SettingsBytes(), before);
}

}  // namespace
}  // namespace tavo

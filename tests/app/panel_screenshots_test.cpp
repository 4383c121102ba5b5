// Pictures of the profile list, the option panel and the settings editor in
// real windows, for looking at (build/screenshots).
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/option_panel.h"
#include "app/panel_fixture.h"
#include "app/profile_field.h"
#include "app/settings_window.h"
#include "support/screenshot.h"

namespace tavo {
namespace {

using test::TPanelTest;

// Laid out like the main window's lower part: the file list, the profile
// field with "Default" and "Start", the option panel.
class TMainLike : public QWidget {
 public:
  explicit TMainLike(TGlobalObject& global) : Field(global, this), Panel(global, this) {
    resize(800, 600);
    auto* layout = new QVBoxLayout(this);
    Files.setObjectName("lvFiles");
    for (const char* name : {"/home/ann/Videos/holiday.mp4", "/home/ann/Videos/concert.avi"}) Files.addItem(name);
    layout->addWidget(&Files, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(&Caption);
    row->addWidget(&Field, 1);
    row->addWidget(Panel.DefaultButton());
    row->addWidget(&Start);
    layout->addLayout(row);
    layout->addWidget(&Panel);
    connect(&Field, &TProfileField::profileChanged, &Panel, &TOptionPanel::LoadProfile);
  }
  QListWidget Files;
  QLabel Caption{"Output Format:"};
  TProfileField Field;
  TOptionPanel Panel;
  QPushButton Start{"Start"};
};

TEST_F(TPanelTest, ProfileListOpenInTheMainWindow) {
  StoreSettings("[settings]\nFormatCode=403\nFormatName=PSP H.264/AVC Video (*.mp4)\n[lstformat]\n4=0\n0=0\n");
  TMainLike window(FGlobal);
  window.Field.Load();
  ShowActive(window);
  window.Field.ArrowButton().click();
  ASSERT_TRUE(window.Field.IsListShown());
  QTest::qWait(50);
  test::SaveScreenshot(window, "profile_list_open");
  window.Field.HideList();
  QTest::qWait(20);
  test::SaveScreenshot(window, "option_panel");
}

TEST_F(TPanelTest, OptionPanelOfAnAudioProfile) {
  StoreSettings("[settings]\nFormatCode=2400\nFormatName=MP3 MPEG Layer-3 Audio (*.mp3)\n");
  TMainLike window(FGlobal);
  window.Field.Load();
  ShowActive(window);
  QTest::qWait(20);
  test::SaveScreenshot(window, "option_panel_audio");
}

TEST_F(TPanelTest, SettingsEditor) {
  StoreSettings("[settings]\nFormatCode=0\nFormatName=iPod Video MPEG-4 (*.mp4)\n[lstformat]\n0=0\n");
  TfrmSettings dialog(FGlobal, nullptr);
  dialog.show();
  ShowActive(dialog);
  QTest::qWait(20);
  test::SaveScreenshot(dialog, "settings_editor");
  dialog.ProfileField().ArrowButton().click();
  QTest::qWait(50);
  test::SaveScreenshot(dialog, "settings_editor_list_open");
  // The drop-down of a box, as a user sees it on the screen.
  dialog.ProfileField().HideList();
  dialog.Box(olVolume).showPopup();
  QTest::qWait(80);
  const QRect area(dialog.mapToGlobal(QPoint(0, 0)), QSize(475, 600));
  QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
      .save(QStringLiteral(TAVO_BUILD_DIR_PATH) + "/screenshots/settings_editor_volume_drop_down.png");
  dialog.Box(olVolume).hidePopup();
}

}  // namespace
}  // namespace tavo

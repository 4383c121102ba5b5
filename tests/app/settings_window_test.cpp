// The settings editor: what it shows, its own profile list, the checks on
// leaving a box, "&Default", "&Cancel" and "&Ok".
#include "app/settings_window.h"

#include <QLineEdit>
#include <QSignalSpy>

#include "app/option_panel.h"
#include "app/panel_fixture.h"
#include "support/message_boxes.h"

namespace tavo {
namespace {

using test::TMessageBoxAnswerer;
using test::TPanelTest;

// Profile 0 is current, its category expanded (rows 1 to 9 are profiles 0 to 8),
// and its video bit rate was typed.
const char kSettings[] =
    "[settings]\nFormatCode=0\nFormatName=iPod Video MPEG-4 (*.mp4)\n"
    "[lstformat]\n0=0\n"
    "[formatInfo0]\niVideoBitRate=-1\nparaVideoBitRate=1234\n";

// Fixture that writes kSettings in its constructor, so each test's TfrmSettings, built from
// FGlobal in the test body, reads profile 0 with a typed video bit rate.
class SettingsWindowTest : public TPanelTest {
 protected:
  SettingsWindowTest() { StoreSettings(kSettings); }
};

TEST_F(SettingsWindowTest, ShowsTheStoredValuesAndItsOwnProfileList) {
  TfrmSettings dialog(FGlobal, nullptr);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Settings");
  EXPECT_EQ(dialog.size(), QSize(475, 370));
  ASSERT_NE(dialog.findChild<QLineEdit*>("edt1"), nullptr);
  EXPECT_EQ(dialog.findChild<QLineEdit*>("edt1")->text(), "iPod Video MPEG-4 (*.mp4)");
  ASSERT_NE(dialog.findChild<TOptionComboBox*>("cmbSamplerate"), nullptr);
  // iVideoBitRate=-1 with paraVideoBitRate=1234 makes the box show the typed text rather than a
  // list position.
  EXPECT_EQ(dialog.Box(olVideoBitRate).currentText(), "1234");
  EXPECT_EQ(dialog.Box(olFrameRate).currentText(), "29.97");  // the profile's default
  EXPECT_EQ(dialog.Zoom().itemText(0), "Full screen");
  // Row 1 rather than 0, because row 0 is the expanded category and rows 1 to 9 are profiles 0 to
  // 8.
  EXPECT_EQ(dialog.ProfileField().ListBox().Model().Selected(), 1);

  // Another profile and back: the typed bit rate has no position to show.
  dialog.ProfileField().ChooseRow(2);
  // Row 2 is profile 1, one row below profile 0.
  EXPECT_EQ(dialog.ProfileField().CurrentFormatCode(), 1);
  dialog.ProfileField().ChooseRow(1);
  EXPECT_EQ(dialog.ProfileField().CurrentFormatCode(), 0);
  EXPECT_EQ(dialog.Box(olVideoBitRate).currentText(), "");
}

// Row 5 (profile 4) and a new frame rate are chosen, yet the settings file must come out byte for
// byte unchanged and FormatCode must stay 0.
TEST_F(SettingsWindowTest, CancelWritesNothing) {
  TfrmSettings dialog(FGlobal, nullptr);
  dialog.show();
  const std::string before = SettingsBytes();
  dialog.ProfileField().ChooseRow(5);
  Choose(dialog.Box(olFrameRate), 0);
  dialog.findChild<QPushButton*>("btnCancel")->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(SettingsBytes(), before);
  EXPECT_EQ(Setting("settings", "FormatCode"), "0");
}

TEST_F(SettingsWindowTest, OkStoresTheProfileAndTheMainPanelShowsIt) {
  TfrmSettings dialog(FGlobal, nullptr);
  // Counts settingsConfirmed emissions; OK must emit it exactly once.
  QSignalSpy confirmed(&dialog, &TfrmSettings::settingsConfirmed);
  dialog.show();
  Choose(dialog.Box(olFrameRate), 0);
  Choose(dialog.Box(olAudioEncoder), 0);
  Choose(dialog.Box(olVolume), 1);
  Choose(dialog.Zoom(), 2);
  dialog.findChild<QPushButton*>("btnOk")->click();
  EXPECT_EQ(confirmed.count(), 1);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(Setting("settings", "FormatCode"), "0");
  EXPECT_EQ(Setting("settings", "FormatName"), "iPod Video MPEG-4 (*.mp4)");
  EXPECT_EQ(Setting(0, "Description"), "iPod Video MPEG-4 (*.mp4)");
  EXPECT_EQ(Setting(0, "iFrameRate"), "0");
  EXPECT_EQ(Setting(0, "paraFrameRate"), "15");
  EXPECT_EQ(Setting(0, "paraAudioEncoder"), "libfaac");
  // Volume choice 1 is stored as "128" while the panel shows it as "50%", so the stored value and
  // the shown text differ.
  EXPECT_EQ(Setting(0, "paraVolume"), "128");
  EXPECT_EQ(Setting(0, "paraZoom"), "pan");
  // The untouched typed bit rate is written back still as -1 with its text.
  EXPECT_EQ(Setting(0, "paraVideoBitRate"), "1234");
  EXPECT_EQ(Setting(0, "iVideoBitRate"), "-1");
  EXPECT_EQ(Setting("lstformat", "0"), "0");
  EXPECT_EQ(Setting("lstformat", "1"), "1");

  // A fresh TOptionPanel loading profile 0 reads the same section, which shows the stored values
  // reach the main panel.
  QWidget host;
  TOptionPanel panel(FGlobal, &host);
  panel.LoadProfile(0);
  EXPECT_EQ(panel.Box(olFrameRate).currentText(), "15");
  EXPECT_EQ(panel.Box(olVolume).currentText(), "50%");
  EXPECT_EQ(panel.Zoom().currentIndex(), 2);
}

// The round trip through row 2 empties the bit rate box, and OK then chooses profile 2 (row 3);
// profile 0 must keep 1234, so an emptied box writes nothing.
TEST_F(SettingsWindowTest, OkStoresAChosenProfileButNoEmptiedValue) {
  TfrmSettings dialog(FGlobal, nullptr);
  dialog.show();
  dialog.ProfileField().ChooseRow(2);
  dialog.ProfileField().ChooseRow(1);
  ASSERT_EQ(dialog.Box(olVideoBitRate).currentText(), "");
  dialog.ProfileField().ChooseRow(3);
  dialog.findChild<QPushButton*>("btnOk")->click();
  EXPECT_EQ(Setting("settings", "FormatCode"), "2");
  EXPECT_EQ(Setting("settings", "FormatName"), "iPod MPEG-4 Excellent (320 x 240)(*.mp4)");
  EXPECT_EQ(Setting(0, "paraVideoBitRate"), "1234");
  EXPECT_NE(Setting(2, "paraVideoSize"), "<none>");
}

TEST_F(SettingsWindowTest, DefaultSelectsTheFormatFilesPositions) {
  UseFormats("[formatInfo0]\nVideoSize=320x240,640x480\nVideoBitRate=384,768\nFrameRate=15,25\n"
             "VideoEncoder=MPEG-4\nAudioBitRate=64,96\nSampleRate=22050,44100\nAudioEncoder=AAC\n"
             "Channel=mono 1 channel,stereo 2 channels\nVolume=50%,100%\n"
             "[formatInfo1]\nVideoSize=320x240,640x480\niVideoSize=1\nVideoEncoder=MPEG-4\nVolume=50%,100%\n"
             "iVolume=1\n");
  // The appended keys land in the formatInfo0 section, which kSettings ends with, so frame rate
  // starts at index 1.
  StoreSettings(std::string(kSettings) + "iFrameRate=1\niChannel=1\nparaZoom=pan\n");
  TfrmSettings dialog(FGlobal, nullptr);
  dialog.show();
  EXPECT_EQ(dialog.Box(olFrameRate).currentIndex(), 1);
  dialog.findChild<QPushButton*>("btnDefault")->click();
  // With no i-keys under formatInfo0 in the format file, Default puts every list at index 0;
  // streaming l names the list that fails.
  for (int l = 0; l < kOptionListCount; ++l) EXPECT_EQ(dialog.Box(TOptionList(l)).currentIndex(), 0) << l;
  EXPECT_EQ(dialog.Zoom().currentIndex(), 1) << "the letterbox an untouched profile converts with";
  dialog.ProfileField().ChooseRow(2);
  // Row 2 is profile 1, where the format file's iVideoSize=1 and iVolume=1 choose the second
  // entries.
  dialog.findChild<QPushButton*>("btnDefault")->click();
  EXPECT_EQ(dialog.Box(olVideoSize).currentText(), "640x480");
  EXPECT_EQ(dialog.Box(olVolume).currentText(), "100%");
}

TEST_F(SettingsWindowTest, LeavingABoxChecksItsTextAndStoresNothing) {
  // An empty Message means no message box may appear; Shown is the box text after leaving it, for
  // example "321x241" shows as "320x240" and "0x480" as "2x480".
  struct TCase {
    TOptionList List;
    const char* Typed;
    const char* Message;
    const char* Shown;
  };
  const TCase cases[] = {
      {olVideoSize, "321x241", "Frame Size must be a multiple of 2.\nThe correct value:320x240", "320x240"},
      {olVideoSize, "0x480", "Frame Size must be a multiple of 2.\nThe correct value:2x480", "2x480"},
      {olVideoSize, "320", "Frame Size is not a valid value!", "480x360"},
      {olVideoSize, "as source", "", "as source"},
      {olVideoBitRate, "", "Video BitRate is not a valid value!", "512"},
      {olSampleRate, "", "Audio SampleRate is not a valid value!", "32000"},
      {olAudioBitRate, "", "Audio BitRate is not a valid value!", "48"},
      {olAudioBitRate, "128", "", "128"},
  };
  TfrmSettings dialog(FGlobal, nullptr);
  dialog.show();
  // Makes the dialog active so that the focus moves below produce a real focus-out.
  ShowActive(dialog);
  const std::string before = SettingsBytes();
  for (const TCase& c : cases) {
    // A new answerer for each case, so Texts holds only the messages from that case.
    TMessageBoxAnswerer answerer;
    TOptionComboBox& box = dialog.Box(c.List);
    box.setFocus();
    box.lineEdit()->setText(c.Typed);
    // Moving focus to Default and processing events delivers the focus-out that runs the check.
    dialog.findChild<QPushButton*>("btnDefault")->setFocus();
    QApplication::processEvents();
    if (*c.Message) {
      ASSERT_EQ(answerer.Texts(), QStringList{c.Message}) << c.Typed;
      // A rejected text keeps focus on its own box.
      EXPECT_EQ(dialog.focusWidget(), &box) << c.Typed;
    } else {
      EXPECT_TRUE(answerer.Shown.empty()) << c.Typed;
    }
    EXPECT_EQ(box.currentText(), c.Shown) << c.Typed;
    // The dialog is reactivated so the next case starts from an active dialog.
    ShowActive(dialog);
  }
  // Leaving boxes, even after corrections, writes nothing to the settings file.
  EXPECT_EQ(SettingsBytes(), before);
}

}  // namespace
}  // namespace tavo

// The assembled main window: the profile field and option panel drive the
// jobs Start builds, the frame size check stops a run, and a row's
// decorations reach its converted frames.
#include <QComboBox>
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "app/main_window_parts.h"
#include "app/option_panel.h"
#include "app/profile_field.h"
#include "app/profile_list_box.h"
#include "app/settings_window.h"
#include "clipped_texts.h"
#include "main_window_harness.h"
#include "profiles/option_input.h"
#include "profiles/profile_catalogue.h"
#include "support/ffprobe.h"
#include "support/message_boxes.h"
#include "support/screenshot.h"

namespace {

class TAssembledMainWindowTest : public TMainWindowTest {
 protected:
  // Opens the profile list, expands the category and chooses the profile.
  void ChooseProfile(tavo::TfrmMain& w, const char* category, const char* profile) {
    auto* field = w.findChild<tavo::TProfileField*>();
    ASSERT_NE(field, nullptr);
    field->FieldClicked();
    tavo::TProfileListModel& model = field->ListBox().Model();
    const auto header = model.List().FindRow(category);
    ASSERT_TRUE(header.has_value()) << category;
    if (model.List().Item(*header).Collapsed) field->ListBox().ToggleRow(*header);
    const auto row = model.List().FindRow(profile);
    ASSERT_TRUE(row.has_value()) << profile;
    field->ChooseRow(*row);
  }

  // Adds the fixture, converts every row and gives the last row's output.
  std::string ConvertOneRow(tavo::TfrmMain& w, const char* fixture) {
    w.AddFiles({QString::fromStdString(Fixture(fixture))});
    w.Start();
    EXPECT_TRUE(WaitForRunEnd());
    for (int row = 0; row < w.FileList().Count(); ++row)
      EXPECT_EQ(w.FileList().topLevelItem(row)->text(tavo::fcProgress), "100%") << row;
    return w.RowRecord(w.FileList().Count() - 1).DestFile;
  }
};

TEST_F(TAssembledMainWindowTest, TheChosenProfileAndItsOptionsMakeTheJob) {
  UseTestFolders();
  auto& w = MakeAssembledWindow();
  ChooseProfile(w, "Sony PSP", "PSP H.264/AVC Video (*.mp4)");
  tavo::TSettingsFile settings(SettingsPath());
  EXPECT_EQ(settings.FormatCode(), 403);
  EXPECT_EQ(Find<QLineEdit>("edtOutputFormat")->text(), "PSP H.264/AVC Video (*.mp4)");
  // The option panel now shows that profile's choices.
  const QString size = Find<QComboBox>("cmbVideoSize")->currentText();
  ASSERT_TRUE(size.contains('x')) << size.toStdString();
  tavo::test::SaveScreenshot(w, "main_window_assembled");

  const std::string out = ConvertOneRow(w, "clip.mp4");
  auto probe = FFprobe(out);
  EXPECT_EQ(probe["streams.stream.0.codec_name"], "h264");
  EXPECT_EQ(QString::fromStdString(probe["streams.stream.0.width"] + "x" + probe["streams.stream.0.height"]), size);
}

TEST_F(TAssembledMainWindowTest, AnInvalidFrameSizeStopsStartWithItsMessage) {
  UseTestFolders();
  auto& w = MakeAssembledWindow();
  w.AddFiles({QString::fromStdString(Fixture("clip.mp4"))});
  // Written past the box's own checks, as a stale setting would be.
  auto* box = Find<QComboBox>("cmbVideoSize");
  box->blockSignals(true);
  box->setEditText("320");
  box->blockSignals(false);
  tavo::test::TMessageBoxAnswerer answerer;
  w.Start();
  QApplication::processEvents();
  EXPECT_FALSE(w.Converting());
  ASSERT_FALSE(answerer.Shown.empty());
  EXPECT_EQ(answerer.Shown[0].Text, tavo::kMsgFrameSizeInvalid);
  EXPECT_FALSE(std::filesystem::exists(OutputDir() + "/clip_(new).mp4"));
}

TEST_F(TAssembledMainWindowTest, ARowsColourAdjustmentReachesItsConvertedFrames) {
  UseTestFolders();
  auto& w = MakeAssembledWindow();
  w.AddFiles({QString::fromStdString(Fixture("clip.mp4"))});
  w.RowRecord(0).Saturation = 0;
  const std::string out = ConvertOneRow(w, "clip.mkv");  // second row stays as it is
  ASSERT_EQ(w.FileList().Count(), 2);
  auto probe = FFprobe(w.RowRecord(0).DestFile);
  const int width = std::stoi(probe["streams.stream.0.width"]), height = std::stoi(probe["streams.stream.0.height"]);
  auto colourSpread = [&](const std::string& file) {
    const std::string raw = RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(file) +
                                       " -vf 'select=eq(n\\,10)' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    EXPECT_EQ(raw.size(), size_t(width) * height * 3);
    int spread = 0;
    for (size_t i = 0; i + 2 < raw.size(); i += 3) {
      const int r = uint8_t(raw[i]), g = uint8_t(raw[i + 1]), b = uint8_t(raw[i + 2]);
      spread = std::max({spread, std::abs(r - g), std::abs(g - b), std::abs(r - b)});
    }
    return spread;
  };
  EXPECT_LE(colourSpread(w.RowRecord(0).DestFile), 12);  // grey, up to codec rounding
  EXPECT_GT(colourSpread(out), 100);                      // the untouched row keeps its colours
}

TEST_F(TAssembledMainWindowTest, TheHiddenSettingsEntryOpensTheEditorWhoseOkRebuildsTheProfileField) {
  UseTestFolders();
  auto& w = MakeAssembledWindow();
  auto* entry = Find<QAction>("actSettings");
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->isVisible());
  bool shown = false;
  // The editor is modal: drive it from the event loop once it is up.
  QTimer::singleShot(0, &w, [&] {
    auto* editor = qobject_cast<tavo::TfrmSettings*>(QApplication::activeModalWidget());
    ASSERT_NE(editor, nullptr);
    shown = true;
    editor->ProfileField().ChooseRow(2);  // the first category's second profile
    editor->findChild<QPushButton*>("btnOk")->click();
  });
  entry->trigger();
  EXPECT_TRUE(shown);
  tavo::TSettingsFile settings(SettingsPath());
  EXPECT_EQ(settings.FormatCode(), 1);
  EXPECT_EQ(Find<QLineEdit>("edtOutputFormat")->text().toStdString(), tavo::ProfileName(1));
}

TEST_F(TAssembledMainWindowTest, EveryCaptionWholeAndEachRowsFileNameInSight) {
  UseTestFolders();
  auto& w = MakeAssembledWindow();
  tavo::test::ExpectWholeTexts(w, dir_, "main_window_texts_100");
}

}  // namespace

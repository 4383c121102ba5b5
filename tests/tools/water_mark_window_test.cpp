// The watermark window: the picture page's sliders and choices stored with
// the positions the preview worked out; the text and effect pages shown
// without input but loaded, drawn and stored again.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

#include "widgets/video_widget.h"
#include "support/screenshot.h"
#include "tools/frm_water_mark.h"
#include "tools/tool_windows.h"
#include "tool_window_support.h"

using namespace tavo;
using namespace tavo::test;

namespace {

// Each test gets its own temporary folder and global object, and dir_ is built before global_ by
// declaration order.
class WaterMarkWindow : public testing::Test {
 protected:
  void SetUp() override { REQUIRE_LIBRARIES(PlayerLibraries); }

  void Show(TfrmWaterMark& window) {
    Quiet(window.Player());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // Waits until the preview has placed the picture at the sliders' place.
  static bool PlacedAt(TfrmWaterMark& window, int x, int y) {
    return QTest::qWaitFor([&] { return window.Positions().ImageLeft == x && window.Positions().ImageTop == y; },
                           10000);
  }

  TTempDir dir_;
  TGlobalObject global_ = ToolGlobal(dir_);
};

TEST_F(WaterMarkWindow, PictureSlidersAndChoicesAreStoredWithTheirPixelPlaces) {
  const std::string picture = WriteMarkPicture(dir_);
  TlvFilesRecord row = RowOf("clip.mp4");
  TfrmWaterMark window(global_, row);
  // btnBrows asks ChoosePicture for a file, here the BMP just written, so no file dialog blocks
  // the test.
  window.ChoosePicture = [&](QWidget*) { return QString::fromStdString(picture); };
  Show(window);
  // A row with no picture opens with alpha 168, the first transparency choice and the place
  // sliders disabled.
  EXPECT_EQ(Child<QSlider>(window, "trcImageAlpha")->value(), 168);
  EXPECT_TRUE(Child<QRadioButton>(window, "rbTransparent1")->isChecked());
  EXPECT_FALSE(Child<QSlider>(window, "trcImageHoriz")->isEnabled());  // no picture yet

  Click(window, "btnBrows");
  EXPECT_EQ(Child<QLineEdit>(window, "edtAddImage")->text().toStdString(), picture);
  EXPECT_TRUE(Child<QSlider>(window, "trcImageHoriz")->isEnabled());
  // Slider values set in code still reach the text fields beside them.
  Child<QSlider>(window, "trcImageHoriz")->setValue(50);
  Child<QSlider>(window, "trcImageVert")->setValue(25);
  Child<QSlider>(window, "trcImageAlpha")->setValue(200);
  EXPECT_EQ(Child<QLineEdit>(window, "edtImageHoriz")->text(), "50");
  EXPECT_EQ(Child<QLineEdit>(window, "edtImageAlpha")->text(), "200");
  Click(window, "rbTransparent2");
  // The stored X and Y are the pixel place the preview works out from the percentages, so the test
  // waits for it before pressing OK.
  ASSERT_TRUE(PlacedAt(window, 160, 60));
  QTest::qWait(200);
  SaveScreenshot(window, "water_mark_window");

  Click(window, "btnOk");
  EXPECT_TRUE(window.Stored());
  EXPECT_EQ(row.MarkImageFile, picture);
  EXPECT_EQ(row.MarkImageX, 160);
  EXPECT_EQ(row.MarkImageY, 60);
  EXPECT_EQ(row.MarkImageHorzPct, 50);
  EXPECT_EQ(row.MarkImageVertPct, 25);
  EXPECT_EQ(row.MarkImageAlpha, 200);
  // rbTransparent2 is stored as style 2; with no text or effect input the text stays empty and
  // brightness keeps 255.
  EXPECT_EQ(row.MarkImageStyle, 2);
  EXPECT_TRUE(row.MarkText.empty());
  EXPECT_EQ(row.Brightness, 255);
}

TEST_F(WaterMarkWindow, ClearImageForgetsThePicture) {
  TlvFilesRecord row = RowOf("clip.mp4");
  row.MarkImageFile = WriteMarkPicture(dir_);
  row.MarkImageHorzPct = 40;
  row.MarkImageVertPct = 40;
  row.MarkImageAlpha = 90;
  // A stored style of 7 opens with rbTransparent2 checked and is stored back as 2.
  row.MarkImageStyle = 7;
  TfrmWaterMark window(global_, row);
  Show(window);
  EXPECT_TRUE(Child<QRadioButton>(window, "rbTransparent2")->isChecked());
  EXPECT_EQ(Child<QSlider>(window, "trcImageAlpha")->value(), 90);
  // Waiting for the place makes the clear below start from a placed picture.
  ASSERT_TRUE(PlacedAt(window, 128, 96));
  Click(window, "btnClearImage");
  EXPECT_EQ(Child<QSlider>(window, "trcImageHoriz")->value(), 0);
  EXPECT_FALSE(Child<QSlider>(window, "trcImageHoriz")->isEnabled());
  Click(window, "btnOk");
  EXPECT_TRUE(row.MarkImageFile.empty());
  EXPECT_EQ(row.MarkImageX, 0);
  EXPECT_EQ(row.MarkImageY, 0);
  EXPECT_EQ(row.MarkImageHorzPct, 0);
  // Clearing resets the pixel place and percentages to zero and the alpha to 125, not to the 168 a
  // new row opens with.
  EXPECT_EQ(row.MarkImageAlpha, 125);
  EXPECT_EQ(row.MarkImageStyle, 2);
}

TEST_F(WaterMarkWindow, TextAndEffectPagesTakeNoInputButKeepTheirValues) {
  TlvFilesRecord row = RowOf("clip.mp4");
  row.MarkText = "Tavo";
  row.MarkFont.Name = "DejaVu Sans";
  row.MarkFont.Size = 14;
  row.MarkFont.Color = 0x0000FF;  // red
  row.MarkFont.Bold = true;
  row.MarkTextHorzPct = 10;
  row.MarkTextVertPct = 50;
  row.Brightness = 300;
  row.Contrast = -20;
  row.Saturation = 0;
  row.Exposure = 40;
  row.ProcessText = true;
  TfrmWaterMark window(global_, row);
  Show(window);
  auto* pages = Child<QTabWidget>(window, "pgcWaterMark");
  // Only the picture page takes input; the text and effect pages are disabled, but their controls
  // still show the row's values.
  EXPECT_TRUE(pages->widget(0)->isEnabled());
  EXPECT_FALSE(pages->widget(1)->isEnabled());
  EXPECT_FALSE(pages->widget(2)->isEnabled());
  EXPECT_EQ(Child<QLineEdit>(window, "edtFont")->text(), "Tavo");
  EXPECT_EQ(Child<QComboBox>(window, "cmbFontSize")->currentText(), "14");
  EXPECT_EQ(Child<QComboBox>(window, "cmbFontColor")->currentText(), "Red");
  EXPECT_TRUE(Child<QCheckBox>(window, "chkBold")->isChecked());
  EXPECT_EQ(Child<QSpinBox>(window, "spedtBrightness")->value(), 300);
  EXPECT_EQ(Child<QSlider>(window, "trcContrast")->value(), -20);
  EXPECT_TRUE(Child<QCheckBox>(window, "chkProcessText")->isChecked());
  // The text place is worked out by the preview, so the test waits for TextTop 120 before storing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.Positions().TextTop == 120; }, 10000));
  QTest::qWait(200);
  pages->setCurrentIndex(1);
  SaveScreenshot(window, "water_mark_text_page");
  pages->setCurrentIndex(2);
  SaveScreenshot(window, "water_mark_effect_page");
  // A grey preview: saturation 0.
  const QImage shown = Child<TVideoWidget>(window, "imgPreview")->Picture();
  ASSERT_FALSE(shown.isNull());
  // With saturation 0, a pixel a third of the way down the middle has red and blue within 12 of
  // each other.
  const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 3);
  EXPECT_NEAR(middle.red(), middle.blue(), 12);

  Click(window, "btnOk");
  EXPECT_EQ(row.MarkText, "Tavo");
  EXPECT_EQ(row.MarkFont.Name, "DejaVu Sans");
  EXPECT_EQ(row.MarkFont.Size, 14);
  EXPECT_EQ(row.MarkFont.Color, 0x0000FFu);
  EXPECT_TRUE(row.MarkFont.Bold);
  EXPECT_FALSE(row.MarkFont.Italic);
  // The text place is stored in pixels, 32 and 120 here, beside the kept 10 percent.
  EXPECT_EQ(row.MarkTextX, 32);
  EXPECT_EQ(row.MarkTextY, 120);
  EXPECT_EQ(row.MarkTextHorzPct, 10);
  EXPECT_EQ(row.Brightness, 300);
  EXPECT_EQ(row.Contrast, -20);
  EXPECT_EQ(row.Saturation, 0);
  EXPECT_EQ(row.Exposure, 40);
  EXPECT_TRUE(row.ProcessText);
  // No picture was set here, and ProcessImage is stored false.
  EXPECT_FALSE(row.ProcessImage);
}

TEST_F(WaterMarkWindow, TheTextRuleFollowsTheTextEdit) {
  TlvFilesRecord row = RowOf("clip.mp4");
  TfrmWaterMark window(global_, row);
  Show(window);
  auto* text = Child<QLineEdit>(window, "edtFont");
  auto* horizontal = Child<QSlider>(window, "trcTextHoriz");
  // The page itself stays disabled; the rule acts on the sliders.
  EXPECT_FALSE(horizontal->isEnabledTo(horizontal->parentWidget()));
  // A row without a font colour opens on the first list entry, Black.
  EXPECT_EQ(Child<QComboBox>(window, "cmbFontColor")->currentIndex(), 0);
  EXPECT_EQ(Child<QComboBox>(window, "cmbFontColor")->currentText(), "Black");
  // An empty size list text gives size 7 when the text is set.
  Child<QComboBox>(window, "cmbFontSize")->setCurrentText("");
  // Setting text turns the text sliders on, and the emptied size text is stored as size 7.
  text->setText("New");
  EXPECT_TRUE(horizontal->isEnabledTo(horizontal->parentWidget()));
  Click(window, "btnOk");
  EXPECT_EQ(row.MarkText, "New");
  EXPECT_EQ(row.MarkFont.Size, 7);
}

TEST_F(WaterMarkWindow, WithoutFramesThePositionsStayZero) {
  // An audio-only file gives the preview no frame, so no pixel place is worked out; the
  // half-second wait gives it time to try.
  TlvFilesRecord row = RowOf("audio.mp3");
  row.MarkImageFile = WriteMarkPicture(dir_);
  row.MarkImageHorzPct = 50;
  row.MarkImageVertPct = 50;
  TfrmWaterMark window(global_, row);
  Show(window);
  QTest::qWait(500);
  Click(window, "btnOk");
  EXPECT_EQ(row.MarkImageX, 0);
  EXPECT_EQ(row.MarkImageY, 0);
  // The percentages are stored unchanged even though the pixel places stay zero.
  EXPECT_EQ(row.MarkImageHorzPct, 50);
}

TEST_F(WaterMarkWindow, CancelStoresNothingAndTheEntryStoresOnOk) {
  TlvFilesRecord row = RowOf("clip.mp4");
  {
    TfrmWaterMark window(global_, row);
    Show(window);
    Click(window, "btnClearImage");
    Child<QSlider>(window, "trcImageAlpha")->setValue(3);
    Click(window, "btnCancel");
    EXPECT_FALSE(window.Stored());
  }
  // Cancel leaves the row's alpha at 168, despite the cleared picture and the alpha of 3.
  EXPECT_EQ(row.MarkImageAlpha, 168);
  // Armed before ExecuteWaterMark, whose modal loop returns only when the window closes; null is
  // passed as the parent.
  WhenModalShown([](QWidget& modal) {
    modal.findChild<QRadioButton*>("rbTransparent2")->setChecked(true);
    Click(modal, "btnOk");
  });
  EXPECT_TRUE(ExecuteWaterMark(global_, row, nullptr));
  EXPECT_EQ(row.MarkImageStyle, 2);
}

}  // namespace

/*
 * Checks the preference dialog against a settings file in a temporary folder. It covers what the
 * dialog shows on each showing, what Ok, Cancel and Default write, and how the paired check boxes
 * and JPG quality controls react. It also covers how folder choosing, opening and a failed write
 * behave. One dialog lives in the fixture and is shown again by several tests, reloading from the
 * file each time. Tests write the file with Store, read back single keys with Value and whole
 * contents with Stored, and press controls found by object name through Find.
 */
#include "app/preference_window.h"
#include "engine/files_at_once.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <filesystem>

#include "app/app_test_support.h"
#include "support/fake_env.h"
#include "support/modal_answer.h"
#include "support/temp_dir.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using test::TMessageRecorder;
using test::TModalAnswer;

class PreferenceWindow : public testing::Test {
 protected:
  // A control of this window, not of the folder chooser it holds.
  template <class T>
  T& Find(const char* name) {
    // findChildren also reaches the folder chooser's controls, which share names such as btnOk.
    // Only those whose top window is this dialog count, and a missing one throws so the test
    // fails.
    for (T* child : Window.findChildren<T*>(name))
      if (child->window() == &Window) return *child;
    throw std::runtime_error(std::string("no control ") + name);
  }
  QCheckBox& Box(const char* name) { return Find<QCheckBox>(name); }
  void Click(const char* button) { Find<QAbstractButton>(button).click(); }
  void Store(const std::string& text) { WriteBytes(Dir / "settings.ini", text); }
  std::string Stored() const { return ReadBytes(Dir / "settings.ini"); }
  TSettingsFile Settings() const { return TSettingsFile(Global.SettingsFileName()); }
  std::string Value(const char* key) const { return Settings().Ini().ReadString("settings", key, "<none>"); }
  void Show() {
    Window.show();
    ASSERT_TRUE(Window.isVisible());
  }

  // Dir, Global and Window are declared in that order because each is built from the one before:
  // Global points its settings file into Dir, and the window takes Global.
  TTempDir Dir;
  TGlobalObject Global = test::GlobalIn(Dir);
  TfrmPreference Window{Global};
};

TEST_F(PreferenceWindow, FilesAtOnceOffersAutomaticAndEachCore) {
  // 99 is more than this machine's cores, so the box shows its last entry. The entries are
  // Automatic plus one per core counting from 1, and Automatic is stored as 0.
  Store("[settings]\nfilesAtOnce=99\n");  // from a machine with more cores
  Show();
  auto& combo = Find<QComboBox>("cmbFilesAtOnce");
  ASSERT_EQ(combo.count(), 1 + AvailableCores());
  EXPECT_EQ(combo.itemText(0), "Automatic");
  EXPECT_EQ(combo.itemText(1), "1");
  EXPECT_EQ(combo.currentIndex(), combo.count() - 1);  // the most there is here
  combo.setCurrentIndex(1);
  Click("btnOk");
  EXPECT_EQ(Value("filesAtOnce"), "1");
  Show();
  EXPECT_EQ(combo.currentText(), "1");
  Click("btnDefault");
  EXPECT_EQ(combo.currentText(), "Automatic");
  Click("btnOk");
  EXPECT_EQ(Value("filesAtOnce"), "0");
}

// Without a settings file the window shows built-in values: the default folder, all four boxes
// checked, quality 30 and normal priority.
TEST_F(PreferenceWindow, FirstShowingWithoutSettings) {
  Show();
  EXPECT_EQ(Window.windowTitle(), "Preference");
  EXPECT_EQ(Window.size(), QSize(480, 390));
  EXPECT_EQ(Find<QLineEdit>("edtSnapDirectory").text().toStdString(), DefaultOutputDir());
  EXPECT_TRUE(Find<QLineEdit>("edtSnapDirectory").isReadOnly());
  for (const char* box : {"ckSmallSize", "ckFullSize", "ckBmp", "ckJpg"}) EXPECT_TRUE(Box(box).isChecked()) << box;
  EXPECT_EQ(Find<QSpinBox>("spedCmp").value(), 30);
  EXPECT_EQ(Find<QSlider>("trcCmp").value(), 30);
  EXPECT_TRUE(Find<QSpinBox>("spedCmp").isEnabled());
  EXPECT_TRUE(Find<QRadioButton>("rdNormal").isChecked());
  EXPECT_FALSE(fs::exists(Dir / "settings.ini")) << "showing writes nothing";
}

TEST_F(PreferenceWindow, ShowsTheStoredValues) {
  Store(
      "[settings]\nSnapOutPutDir=/pics\nsnapFullSize=0\nsnapSmallSize=1\nsnapBmp=1\nsnapJpg=0\njpgCmp=85\n"
      "priority=3\n");
  // priority=3 selects the Lowest button, and snapJpg=0 turns the quality controls off.
  Show();
  EXPECT_EQ(Find<QLineEdit>("edtSnapDirectory").text(), "/pics");
  EXPECT_FALSE(Box("ckFullSize").isChecked());
  EXPECT_TRUE(Box("ckSmallSize").isChecked());
  EXPECT_FALSE(Box("ckJpg").isChecked());
  EXPECT_EQ(Find<QSpinBox>("spedCmp").value(), 85);
  EXPECT_EQ(Find<QSlider>("trcCmp").value(), 85);
  EXPECT_FALSE(Find<QSpinBox>("spedCmp").isEnabled()) << "quality only for JPG";
  EXPECT_FALSE(Find<QSlider>("trcCmp").isEnabled());
  EXPECT_TRUE(Find<QRadioButton>("rdLowest").isChecked());
}

TEST_F(PreferenceWindow, DefaultThenOkWritesTheDefaults) {
  Store("[settings]\nSnapOutPutDir=/pics\nsnapSmallSize=1\nsnapJpg=1\njpgCmp=85\npriority=0\nvolume=7\n");
  Show();
  const std::string before = Stored();
  // Default changes only the controls: BMP and full size on, JPG and small size off, quality 20
  // and normal priority.
  Click("btnDefault");
  EXPECT_EQ(Find<QLineEdit>("edtSnapDirectory").text().toStdString(), DefaultOutputDir());
  EXPECT_TRUE(Box("ckBmp").isChecked());
  EXPECT_FALSE(Box("ckJpg").isChecked());
  EXPECT_TRUE(Box("ckFullSize").isChecked());
  EXPECT_FALSE(Box("ckSmallSize").isChecked());
  EXPECT_EQ(Find<QSpinBox>("spedCmp").value(), 20);
  EXPECT_FALSE(Find<QSpinBox>("spedCmp").isEnabled());
  EXPECT_TRUE(Find<QRadioButton>("rdNormal").isChecked());
  EXPECT_EQ(Stored(), before) << "nothing is written before Ok";

  Click("btnOk");
  EXPECT_FALSE(Window.isVisible());
  EXPECT_EQ(Window.result(), QDialog::Accepted);
  EXPECT_EQ(Value("SnapOutPutDir"), DefaultOutputDir());
  EXPECT_EQ(Value("snapSmallSize"), "0");
  EXPECT_EQ(Value("snapFullSize"), "1");
  EXPECT_EQ(Value("snapBmp"), "1");
  EXPECT_EQ(Value("snapJpg"), "0");
  EXPECT_EQ(Value("jpgCmp"), "20");
  // Normal is stored as 1, and volume keeps the 7 stored before.
  EXPECT_EQ(Value("priority"), "1");
  EXPECT_EQ(Value("volume"), "7");
}

TEST_F(PreferenceWindow, CancelWritesNothingAndTheNextShowingReloads) {
  Store("[settings]\nsnapSmallSize=0\njpgCmp=40\n");
  Show();
  const std::string before = Stored();
  // Changes made and then cancelled must neither reach the file nor survive to the next showing,
  // which reloads small size off and quality 40 from the file.
  Box("ckSmallSize").click();
  Find<QSlider>("trcCmp").setValue(90);
  Find<QRadioButton>("rdIdle").click();
  Click("btnCancel");
  EXPECT_FALSE(Window.isVisible());
  EXPECT_EQ(Stored(), before);
  Show();
  EXPECT_FALSE(Box("ckSmallSize").isChecked());
  EXPECT_EQ(Find<QSpinBox>("spedCmp").value(), 40);
  EXPECT_TRUE(Find<QRadioButton>("rdNormal").isChecked());
}

TEST_F(PreferenceWindow, OkStoresWhatIsShown) {
  const struct {
    const char* Radio;
    const char* Priority;
  } cases[] = {{"rdIdle", "0"}, {"rdNormal", "1"}, {"rdLower", "2"}, {"rdLowest", "3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Radio);
    Show();
    Find<QRadioButton>(c.Radio).click();
    Box("ckSmallSize").click();  // unchecked: full size stays
    Find<QSpinBox>("spedCmp").setValue(63);
    Click("btnOk");
    EXPECT_EQ(Value("priority"), c.Priority);
    EXPECT_EQ(Value("snapSmallSize"), "0");
    EXPECT_EQ(Value("snapFullSize"), "1");
    EXPECT_EQ(Value("jpgCmp"), "63");
    EXPECT_EQ(Value("SnapOutPutDir"), DefaultOutputDir());
    // Removing the file makes each round start from the built-in values, where small size is
    // checked and a click unchecks it.
    std::filesystem::remove(Dir / "settings.ini");
  }
}

TEST_F(PreferenceWindow, EachPairKeepsOneBoxChecked) {
  const struct {
    const char* Clicked;
    const char* Other;
  } pairs[] = {{"ckFullSize", "ckSmallSize"}, {"ckSmallSize", "ckFullSize"}, {"ckBmp", "ckJpg"}, {"ckJpg", "ckBmp"}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.Clicked);
    Show();
    // Unchecking the other box leaves the clicked one as the pair's only checked box, so clicking
    // it next must not uncheck it.
    Box(p.Other).click();
    ASSERT_FALSE(Box(p.Other).isChecked());
    Box(p.Clicked).click();
    EXPECT_TRUE(Box(p.Clicked).isChecked()) << "the last checked box of a pair stays checked";
    Box(p.Other).click();
    Box(p.Clicked).click();
    EXPECT_FALSE(Box(p.Clicked).isChecked()) << "with the other checked it can be unchecked";
    Click("btnCancel");
  }
}

TEST_F(PreferenceWindow, QualityControlsFollowJpgAndEachOther) {
  Show();
  auto& spin = Find<QSpinBox>("spedCmp");
  auto& slider = Find<QSlider>("trcCmp");
  EXPECT_EQ(spin.minimum(), 1);
  EXPECT_EQ(spin.maximum(), 100);
  EXPECT_EQ(slider.minimum(), 1);
  EXPECT_EQ(slider.maximum(), 100);
  // The slider ticks every 10 over 1 to 100, the same range as the spin box.
  EXPECT_EQ(slider.tickInterval(), 10);
  ASSERT_NE(spin.findChild<QLineEdit*>(), nullptr);
  EXPECT_TRUE(spin.findChild<QLineEdit*>()->isReadOnly()) << "no typing into the quality";
  EXPECT_FALSE(spin.toolTip().isEmpty());
  // The spin box and slider follow each other both ways. 77 set on the slider shows in the spin
  // box, and one step up on the spin box moves the slider to 78.
  slider.setValue(77);
  EXPECT_EQ(spin.value(), 77);
  spin.stepUp();
  EXPECT_EQ(slider.value(), 78);

  Box("ckJpg").click();
  EXPECT_FALSE(spin.isEnabled());
  EXPECT_FALSE(slider.isEnabled());
  Box("ckJpg").click();
  EXPECT_TRUE(spin.isEnabled());
  // JPG alone cannot be unchecked, and its quality stays on.
  Box("ckBmp").click();
  Box("ckJpg").click();
  EXPECT_TRUE(Box("ckJpg").isChecked());
  EXPECT_TRUE(spin.isEnabled());
  EXPECT_TRUE(slider.isEnabled());
}

TEST_F(PreferenceWindow, BrowsStoresTheChosenFolderAtOnce) {
  fs::create_directory(Dir / "pics");
  const QString pics = QString::fromStdString(fs::canonical(Dir / "pics").string());
  // Answers the folder chooser each time it opens modally, selecting pics and pressing its Ok
  // button.
  TModalAnswer<TfmDirectory> choose([&](TfmDirectory& chooser) {
    ASSERT_TRUE(chooser.SelectFolder(pics));
    chooser.findChild<QPushButton*>("btnOk")->click();
  });
  Show();
  Click("btnBrows");
  EXPECT_EQ(choose.Count(), 1);
  EXPECT_EQ(Find<QLineEdit>("edtSnapDirectory").text(), pics);
  EXPECT_EQ(Value("SnapOutPutDir"), pics.toStdString()) << "written before Ok";
  Click("btnCancel");
  EXPECT_EQ(Value("SnapOutPutDir"), pics.toStdString()) << "and kept after Cancel";

  // The folder already shown is not written again.
  Show();
  ASSERT_EQ(Find<QLineEdit>("edtSnapDirectory").text(), pics);
  // The file is changed behind the window; choosing the folder the field already shows must leave
  // this value alone.
  Store("[settings]\nSnapOutPutDir=/elsewhere\n");
  // Readies the same answer for another opening of the chooser.
  choose.Rearm();
  Click("btnBrows");
  EXPECT_EQ(choose.Count(), 2);
  EXPECT_EQ(Value("SnapOutPutDir"), "/elsewhere");

  // A cancelled chooser changes nothing.
  TModalAnswer<TfmDirectory> cancel(
      [](TfmDirectory& chooser) { chooser.findChild<QPushButton*>("btnCancel")->click(); });
  Click("btnBrows");
  EXPECT_EQ(cancel.Count(), 1);
  EXPECT_EQ(Find<QLineEdit>("edtSnapDirectory").text(), pics);
  EXPECT_EQ(Value("SnapOutPutDir"), "/elsewhere");
}

TEST_F(PreferenceWindow, OpenHandsTheStoredFolderToTheDesktop) {
  std::vector<QUrl> opened;
  bool openResult = true;
  // Records each URL handed over instead of opening it, and returns openResult.
  Window.OpenUrl = [&](const QUrl& url) {
    opened.push_back(url);
    return openResult;
  };
  Store("[settings]\nSnapOutPutDir=/stored/pics\n");
  Show();
  // Changed after showing, so Open must read the stored folder again rather than take the field.
  Store("[settings]\nSnapOutPutDir=/changed/since\n");
  Click("btnOpen");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile("/changed/since")) << "the stored folder, read again";

  Find<QLineEdit>("edtSnapDirectory").setText("/a");
  Click("btnOpen");
  EXPECT_EQ(opened.size(), 1u) << "a field of 2 characters opens nothing";

  Find<QLineEdit>("edtSnapDirectory").setText("/abc");
  // With a field long enough to open, a failed open shows one message naming the stored folder,
  // with the application title.
  openResult = false;
  TMessageRecorder messages;
  Click("btnOpen");
  ASSERT_EQ(messages.Messages.size(), 1u);
  EXPECT_TRUE(messages.Messages[0].Text.contains("/changed/since"));
  EXPECT_EQ(messages.Messages[0].Title.toStdString(), Global.AppTitle());
}

TEST_F(PreferenceWindow, AFailedWriteIsShownAndTheWindowStays) {
  WriteBytes(Dir / "file", "not a folder");
  // A regular file where a folder is expected makes writing the settings fail, so Ok shows a
  // warning and the window stays open instead of closing.
  Global.SetSettingsFileName(Dir / "file/settings.ini");
  Show();
  TMessageRecorder messages;
  Click("btnOk");
  ASSERT_EQ(messages.Messages.size(), 1u);
  EXPECT_EQ(messages.Messages[0].Icon, QMessageBox::Warning);
  EXPECT_TRUE(Window.isVisible());
  Click("btnCancel");
}

}  // namespace
}  // namespace tavo

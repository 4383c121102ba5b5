// The option panel: what its boxes show, what each choice writes, the typing
// rules and the frame size and bit rate checks with their messages.
#include "app/option_panel.h"
#include "app/profile_field.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/panel_fixture.h"
#include "support/message_boxes.h"

namespace tavo {
namespace {

using test::TMessageBoxAnswerer;
using test::TPanelTest;

// Two profiles written for these tests. Profile 7 has every list, with odd entries such as "Odd",
// "quad", "abc%" and "225%" to reach choices that map to nothing or fail. Profile 2400 marks its
// video lists null. Each i key is the zero-based entry taken when nothing is stored, so
// iFrameRate=2 means "29.97".
const char kFormats[] =
    "[formatInfo7]\n"
    "VideoSize=320x240,640x480\n"
    "iVideoSize=1\n"
    "VideoBitRate=384,768\n"
    "iVideoBitRate=1\n"
    "FrameRate=15,25,29.97\n"
    "iFrameRate=2\n"
    "VideoEncoder=MPEG-4,H264,Odd\n"
    "iVideoEncoder=0\n"
    "AudioBitRate=64,96\n"
    "iAudioBitRate=1\n"
    "SampleRate=22050,44100\n"
    "iSampleRate=1\n"
    "AudioEncoder=MP3,PCM_MULAW,OGG\n"
    "iAudioEncoder=0\n"
    "Channel=as source,mono 1 channel,stereo 2 channels,quad\n"
    "iChannel=2\n"
    "Volume=100%,225%,abc%,50%\n"
    "iVolume=0\n"
    "paraBitExact=true\n"
    "paraMaxBitrate=0\n"
    "paraGop=250\n"
    "[formatInfo2400]\n"
    "VideoSize=null\n"
    "VideoEncoder=null\n"
    "AudioBitRate=128,192\n"
    "iAudioBitRate=1\n"
    "SampleRate=44100\n"
    "AudioEncoder=MP3\n"
    "Channel=stereo 2 channels\n"
    "Volume=100%\n";

// One window holding the profile field, the option panel and a plain line edit under a stretch.
// The tests move the focus to the line edit to make a box lose it.
class THost : public QWidget {
 public:
  explicit THost(TGlobalObject& global) : Field(global, this), Panel(global, this) {
    resize(800, 300);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(&Field);
    layout->addWidget(&Panel);
    layout->addWidget(&Other);
  }
  TProfileField Field;
  TOptionPanel Panel;
  QLineEdit Other;  // somewhere to move the focus to
};

class OptionPanelTest : public TPanelTest {
 protected:
  // Every test of this fixture reads kFormats, so profiles 7 and 2400 are the sections written
  // above.
  OptionPanelTest() { UseFormats(kFormats); }
  // Types into the box from an empty text, then leaves it.
  static void TypeAndLeave(THost& host, TOptionComboBox& box, const QString& text) {
    box.setFocus();
    box.lineEdit()->clear();
    QTest::keyClicks(box.lineEdit(), text);
    host.Other.setFocus();
    // Lets the box's focus-out handling run before the caller looks at messages or stored keys.
    QApplication::processEvents();
  }
};

TEST_F(OptionPanelTest, BoxesShowTheProfilesChoicesAndWhatItConvertsWith) {
  // The stored bit rate matches no entry, so the box shows it as typed with no current entry. The
  // stored iChannel=1 wins over the profile's 2.
  StoreSettings("[formatInfo7]\nparaVideoBitRate=1234\niVideoBitRate=-1\niChannel=1\n");
  THost host(FGlobal);
  host.Panel.LoadProfile(7);
  TOptionComboBox& size = host.Panel.Box(olVideoSize);
  ASSERT_EQ(size.count(), 2);
  EXPECT_EQ(size.currentText(), "640x480");  // nothing stored: the profile's default
  EXPECT_EQ(host.Panel.Box(olVideoBitRate).currentText(), "1234");
  EXPECT_EQ(host.Panel.Box(olVideoBitRate).currentIndex(), -1);
  EXPECT_EQ(host.Panel.Box(olFrameRate).currentText(), "29.97");
  EXPECT_EQ(host.Panel.Box(olChannel).currentText(), "mono 1 channel");
  EXPECT_EQ(host.Panel.Zoom().itemText(0), "Full Screen");
  EXPECT_EQ(host.Panel.Zoom().itemText(1), "Letter Box");
  EXPECT_EQ(host.Panel.Zoom().currentIndex(), 1);  // a conversion letterboxes when nothing is stored
  // Matches the four entries the profile lists for Volume.
  EXPECT_EQ(host.Panel.Box(olVolume).maxVisibleItems(), 4);
  for (TOptionList list : {olVideoSize, olFrameRate, olAudioEncoder, olVolume})
    EXPECT_TRUE(host.Panel.Box(list).isEnabled());

  // Reloads the same panel with the audio-only profile. Lists given as null leave their boxes
  // empty and disabled, and the zoom box goes off with them.
  host.Panel.LoadProfile(2400);
  for (TOptionList list : {olVideoSize, olVideoBitRate, olFrameRate, olVideoEncoder}) {
    EXPECT_FALSE(host.Panel.Box(list).isEnabled());
    EXPECT_EQ(host.Panel.Box(list).count(), 0);
  }
  EXPECT_FALSE(host.Panel.Zoom().isEnabled());
  EXPECT_TRUE(host.Panel.Box(olAudioBitRate).isEnabled());
  // iAudioBitRate=1 of profile 2400 picks its second entry.
  EXPECT_EQ(host.Panel.Box(olAudioBitRate).currentText(), "192");
}

// Choosing H264 also copies paraBitExact and paraGop from the profile. Choosing MPEG-4 writes no
// paraGop, and neither encoder writes paraMaxBitrate.
TEST_F(OptionPanelTest, EachChoiceWritesItsKeys) {
  struct TCase {
    TOptionList List;
    int Index;
    std::vector<std::pair<std::string, std::string>> Keys;
  };
  // All cases run in order on one host, so a key that a choice leaves alone still holds what the
  // case before wrote. For "Odd", "PCM_MULAW", "quad" and "225%", the expected value is the
  // previous case's. Each choice writes its position and, where the entry maps, the converted
  // value, e.g. "100%" to 256 and "50%" to 128.
  const std::vector<TCase> cases = {
      {olVideoSize, 0, {{"iVideoSize", "0"}, {"paraVideoSize", "320x240"}}},
      {olVideoBitRate, 0, {{"iVideoBitRate", "0"}, {"paraVideoBitRate", "384"}}},
      {olFrameRate, 1, {{"iFrameRate", "1"}, {"paraFrameRate", "25"}}},
      {olVideoEncoder, 0, {{"iVideoEncoder", "0"}, {"paraVideoEncoder", "mpeg4"}, {"paraGop", "<none>"}}},
      {olVideoEncoder,
       1,
       {{"iVideoEncoder", "1"}, {"paraVideoEncoder", "libx264"}, {"paraBitExact", "true"},
        {"paraGop", "250"}, {"paraMaxBitrate", "<none>"}}},
      {olVideoEncoder, 2, {{"iVideoEncoder", "2"}, {"paraVideoEncoder", "libx264"}}},  // unmapped: kept
      {olAudioBitRate, 0, {{"iAudioBitRate", "0"}, {"paraAudioBitRate", "64"}}},
      {olSampleRate, 0, {{"iSampleRate", "0"}, {"paraSampleRate", "22050"}}},
      {olAudioEncoder, 0, {{"iAudioEncoder", "0"}, {"paraAudioEncoder", "libmp3lame"}}},
      {olAudioEncoder, 2, {{"iAudioEncoder", "2"}, {"paraAudioEncoder", "vorbis"}}},
      {olAudioEncoder, 1, {{"iAudioEncoder", "1"}, {"paraAudioEncoder", "vorbis"}}},  // no blank: kept
      {olChannel, 0, {{"iChannel", "0"}, {"paraChannel", "as source"}}},
      {olChannel, 1, {{"iChannel", "1"}, {"paraChannel", "1"}}},
      {olChannel, 2, {{"iChannel", "2"}, {"paraChannel", "2"}}},
      {olChannel, 3, {{"iChannel", "3"}, {"paraChannel", "2"}}},
      {olVolume, 0, {{"iVolume", "0"}, {"paraVolume", "256"}}},
      {olVolume, 3, {{"iVolume", "3"}, {"paraVolume", "128"}}},
      {olVolume, 1, {{"iVolume", "1"}, {"paraVolume", "128"}}},  // 225 %: only the position
  };
  THost host(FGlobal);
  host.Panel.LoadProfile(7);
  for (const TCase& c : cases) {
    Choose(host.Panel.Box(c.List), c.Index);
    for (const auto& [key, value] : c.Keys) EXPECT_EQ(Setting(7, key), value) << key << " after entry " << c.Index;
  }
  // Zoom positions 0, 1 and 2 store full, lbox and pan.
  for (const auto& [index, zoom] : std::vector<std::pair<int, std::string>>{{0, "full"}, {1, "lbox"}, {2, "pan"}}) {
    Choose(host.Panel.Zoom(), index);
    EXPECT_EQ(Setting(7, "paraZoom"), zoom);
  }
  // Nothing went to another profile's section.
  EXPECT_EQ(Setting(0, "iVolume"), "<none>");
}

// Choosing "abc%" stores its position 2 first, then shows a critical message. It writes no
// paraVolume, which stays absent because nothing else set it in this settings file.
TEST_F(OptionPanelTest, AVolumeEntryWithoutANumberIsReportedAfterItsPositionIsWritten) {
  THost host(FGlobal);
  host.Panel.LoadProfile(7);
  TMessageBoxAnswerer answerer;
  Choose(host.Panel.Box(olVolume), 2);
  ASSERT_EQ(answerer.Shown.size(), 1u);
  EXPECT_EQ(answerer.Shown[0].Text, "'abc' is not a valid integer value.");
  EXPECT_EQ(answerer.Shown[0].Icon, QMessageBox::Critical);
  EXPECT_EQ(Setting(7, "iVolume"), "2");
  EXPECT_EQ(Setting(7, "paraVolume"), "<none>");
}

TEST_F(OptionPanelTest, LeavingTheFrameSizeBoxChecksWhatWasTyped) {
  struct TCase {
    const char* Typed;
    const char* Message;  // empty: none
    const char* Caption;
    const char* Shown;
    const char* Stored;
    const char* Position;
  };
  // 321x241 becomes 320x240 and 0x0 becomes 2x2, each with a message. A size without an x is
  // refused: the box goes back to the entry shown before and nothing is stored. A valid size that
  // is no list entry, like 700x500, is stored with position 0.
  const TCase cases[] = {
      {"321x241", "Frame Size must be a multiple of 2.\nThe correct value:320x240", "Input Error!", "320x240",
       "320x240", "0"},
      {"0x0", "Frame Size must be a multiple of 2.\nThe correct value:2x2", "Input Error!", "2x2", "2x2", "0"},
      {"320", "Frame Size is not a valid value!", "", "640x480", "<none>", "<none>"},
      {"640x480", "", "", "640x480", "640x480", "1"},
      {"700x500", "", "", "700x500", "700x500", "0"},
  };
  for (const TCase& c : cases) {
    // Each case starts from empty settings and a new host, so no stored size or focus carries
    // over.
    StoreSettings("");
    THost host(FGlobal);
    host.Panel.LoadProfile(7);
    ShowActive(host);
    TMessageBoxAnswerer answerer;
    TOptionComboBox& size = host.Panel.Box(olVideoSize);
    TypeAndLeave(host, size, c.Typed);
    if (*c.Message) {
      ASSERT_EQ(answerer.Shown.size(), 1u) << c.Typed;
      EXPECT_EQ(answerer.Shown[0].Text, c.Message);
      if (*c.Caption) {
        EXPECT_EQ(answerer.Shown[0].Caption, c.Caption);
      }
      QApplication::processEvents();
      // After the message the box has the focus back; this is checked after one more event-loop
      // pass.
      EXPECT_EQ(host.focusWidget(), &size) << c.Typed;
    } else {
      EXPECT_TRUE(answerer.Shown.empty()) << c.Typed;
    }
    EXPECT_EQ(size.currentText(), c.Shown) << c.Typed;
    EXPECT_EQ(Setting(7, "paraVideoSize"), c.Stored) << c.Typed;
    EXPECT_EQ(Setting(7, "iVideoSize"), c.Position) << c.Typed;
  }
}

TEST_F(OptionPanelTest, OpeningTheProfileListChecksTheFrameSizeLeftForIt) {
  THost host(FGlobal);
  // Fills the profile field so its arrow button opens the list. Opening the list makes the panel
  // check the half-typed frame size.
  host.Field.Load();
  host.Panel.LoadProfile(7);
  ShowActive(host);
  TMessageBoxAnswerer answerer;
  TOptionComboBox& size = host.Panel.Box(olVideoSize);
  size.setFocus();
  size.lineEdit()->clear();
  QTest::keyClicks(size.lineEdit(), "320");
  host.Field.ArrowButton().click();
  QApplication::processEvents();
  EXPECT_EQ(answerer.Texts(), QStringList{"Frame Size is not a valid value!"});
}

TEST_F(OptionPanelTest, TypingRules) {
  THost host(FGlobal);
  host.Panel.LoadProfile(7);
  ShowActive(host);
  TMessageBoxAnswerer answerer;
  TOptionComboBox& rate = host.Panel.Box(olVideoBitRate);
  rate.setFocus();
  rate.lineEdit()->clear();
  // The letter is refused with a message while the digits around it go in. The bit rate box stores
  // what is typed at once, with position -1 since 123 is no entry.
  QTest::keyClicks(rate.lineEdit(), "12a3");
  EXPECT_EQ(rate.currentText(), "123");
  ASSERT_EQ(answerer.Texts(), QStringList{"Please enter numerical."});
  EXPECT_EQ(Setting(7, "paraVideoBitRate"), "123");
  EXPECT_EQ(Setting(7, "iVideoBitRate"), "-1");

  TOptionComboBox& size = host.Panel.Box(olVideoSize);
  size.setFocus();
  size.lineEdit()->clear();
  QTest::keyClicks(size.lineEdit(), "q");  // an empty box takes any key
  QTest::keyClick(size.lineEdit(), Qt::Key_Backspace);
  // The second x and the letters a and X are refused, and the message count stays at the one from
  // the bit rate box.
  QTest::keyClicks(size.lineEdit(), "320xx2a4X0");
  EXPECT_EQ(size.currentText(), "320x240");
  EXPECT_EQ(answerer.Shown.size(), 1u);  // refused frame size keys only beep
}

TEST_F(OptionPanelTest, TypingIntoAClickedBoxGoesThroughItsKeyFilter) {
  // As a user does it: a click into the box, then keys to whatever has the
  // focus afterwards.
  struct TCase {
    TOptionList List;
    const char* Typed;
    const char* Shown;
    int Messages;  // "Please enter numerical."; refused frame size keys only beep
  };
  // Each refused key in a number box shows one message: "k" after 768 or 48000, and "x" in "1x28".
  // In the frame size box, a second x or a letter is dropped without one.
  const TCase cases[] = {
      {olVideoBitRate, "768k", "768", 1},
      {olSampleRate, "48000k", "48000", 1},
      {olAudioBitRate, "1x28", "128", 1},
      {olVideoSize, "320x240a", "320x240", 0},
      {olVideoSize, "32x0x1", "32x01", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    THost host(FGlobal);
    host.Panel.LoadProfile(7);
    ShowActive(host);
    TMessageBoxAnswerer answerer;
    TOptionComboBox& box = host.Panel.Box(c.List);
    // childAt finds the line edit if one lies at that point; otherwise the click goes to the box
    // itself. The click position is mapped into whichever widget gets it.
    const QPoint middle(box.width() / 3, box.height() / 2);
    QWidget* clicked = box.childAt(middle) ? box.childAt(middle) : &box;
    QTest::mouseClick(clicked, Qt::LeftButton, {}, clicked->mapFrom(&box, middle));
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused == &box || box.isAncestorOf(focused));
    QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);  // select what is there
    QTest::keyClicks(focused, c.Typed);
    EXPECT_EQ(box.currentText().toStdString(), c.Shown);
    EXPECT_EQ(answerer.Texts().join("|").toStdString(), QStringList(c.Messages, "Please enter numerical.").join("|").toStdString());
  }
}

TEST_F(OptionPanelTest, AnEmptiedBitRateBoxIsCheckedWhenLeft) {
  THost host(FGlobal);
  host.Panel.LoadProfile(7);
  ShowActive(host);
  TMessageBoxAnswerer answerer;
  TOptionComboBox& rate = host.Panel.Box(olAudioBitRate);
  rate.setFocus();
  rate.lineEdit()->selectAll();
  QTest::keyClick(rate.lineEdit(), Qt::Key_Backspace);
  EXPECT_TRUE(answerer.Shown.empty());  // still typing
  host.Other.setFocus();
  QApplication::processEvents();
  // Leaving the emptied box shows the message, puts back the profile's entry 1 and returns the
  // focus to the box.
  ASSERT_EQ(answerer.Texts(), QStringList{"Audio BitRate is not a valid value!"});
  EXPECT_EQ(rate.currentText(), "96");  // entry 1
  QApplication::processEvents();
  EXPECT_EQ(host.focusWidget(), &rate);
  // The window is made active again after the message so the next focus move is handled as for a
  // user.
  ShowActive(host);
  host.Other.setFocus();  // leaving again stores the entry shown
  QApplication::processEvents();
  EXPECT_EQ(Setting(7, "paraAudioBitRate"), "96");
}

TEST_F(OptionPanelTest, DefaultWritesEveryValueOfTheProfile) {
  // These stored values differ from the profile's defaults, so the Default button must overwrite
  // each of them.
  StoreSettings("[formatInfo7]\nparaVideoSize=100x100\niFrameRate=0\nparaVolume=1024\n");
  THost host(FGlobal);
  host.Panel.LoadProfile(7);
  TMessageBoxAnswerer answerer;
  host.Panel.DefaultButton()->click();
  EXPECT_TRUE(answerer.Shown.empty());
  // Positions come from the profile's i keys and the para values from the mapped entries: "stereo
  // 2 channels" gives 2, "100%" gives 256, and the zoom goes to lbox.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"iVideoEncoder", "0"},  {"paraVideoEncoder", "mpeg4"}, {"iVideoSize", "1"},
      {"paraVideoSize", "640x480"}, {"iFrameRate", "2"},      {"paraFrameRate", "29.97"},
      {"iVideoBitRate", "1"},  {"paraVideoBitRate", "768"},   {"paraZoom", "lbox"},
      {"iAudioEncoder", "0"},  {"paraAudioEncoder", "libmp3lame"}, {"iAudioBitRate", "1"},
      {"paraAudioBitRate", "96"}, {"iSampleRate", "1"},       {"paraSampleRate", "44100"},
      {"iChannel", "2"},       {"paraChannel", "2"},          {"iVolume", "0"},
      {"paraVolume", "256"}};
  for (const auto& [key, value] : expected) EXPECT_EQ(Setting(7, key), value) << key;
  EXPECT_EQ(host.Panel.Box(olFrameRate).currentText(), "29.97");
}

TEST_F(OptionPanelTest, AProfileWithoutVideoHasNoFrameSizeToCheck) {
  THost host(FGlobal);
  host.Panel.LoadProfile(2400);
  TMessageBoxAnswerer answerer;
  // With no video lists, the frame size check passes without a message. Restoring defaults writes
  // only audio keys, with MP3 mapped to libmp3lame.
  EXPECT_TRUE(host.Panel.ValidateFrameSize());
  host.Panel.RestoreProfileDefaults();
  EXPECT_TRUE(answerer.Shown.empty());
  EXPECT_EQ(Setting(2400, "paraVideoSize"), "<none>");
  EXPECT_EQ(Setting(2400, "paraAudioBitRate"), "192");
  EXPECT_EQ(Setting(2400, "paraAudioEncoder"), "libmp3lame");
}

TEST_F(OptionPanelTest, TheDefaultButtonShowsWhereTheMainWindowPutsIt) {
  THost host(FGlobal);
  QPushButton* button = host.Panel.DefaultButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->objectName(), "btnDefault");
  // The button comes hidden from the panel; adding it to another widget's layout makes it no
  // longer hidden.
  EXPECT_TRUE(button->isHidden());
  QWidget bar;
  auto* layout = new QHBoxLayout(&bar);
  layout->addWidget(button);
  EXPECT_FALSE(button->isHidden());
}

}  // namespace
}  // namespace tavo

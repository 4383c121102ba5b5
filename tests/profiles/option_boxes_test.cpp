/*
 * Tests how a profile's lists become the converter panel's and editor's option boxes and how a
 * chosen entry turns into settings keys. Each test gets a fresh temporary folder holding a format
 * file with two profile sections; settings are written to a second file only when a test stores
 * some. PanelBoxes mixes stored settings with the profile's default positions, while DefaultBoxes
 * reads the format file alone. The two editor functions differ only in whether a typed text
 * outlives a profile switch. ChoiceWrites, ZoomWrites and ZoomPosition cover the way back from a
 * choice to the keys.
 */
#include "profiles/option_boxes.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavo {
namespace {

// A profile with every kind of list, and an audio-only one.
const char kFormats[] =
    "[formatInfo7]\n"
    "VideoSize=320x240,640x480,\n"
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
    "AudioEncoder=MP3,PCM_MULAW,pcm_mulaw \n"
    "iAudioEncoder=0\n"
    "Channel=as source,mono 1 channel,stereo 2 channels,quad\n"
    "iChannel=2\n"
    "Volume=100%,225%,abc%,\n"
    "iVolume=0\n"
    "paraBitExact=TRUE\n"
    "paraMaxBitrate=0\n"
    "paraLevel=30\n"
    "paraCoder=0\n"
    "[formatInfo2400]\n"
    "VideoSize=null\n"
    "VideoEncoder=null\n"
    "AudioBitRate=128\n"
    "AudioEncoder=MP3\n"
    "iVideoSize=0\n";

class OptionBoxesTest : public testing::Test {
 protected:
  // Written in the constructor, so the format file exists before any test body reads a profile;
  // the settings file is left absent until Store is called.
  OptionBoxesTest() { WriteBytes(Dir / "format.ini", kFormats); }
  // Reads the format file anew on each call, so a profile always reflects the file as it is now.
  TProfileFormat Format(int number) const { return ReadProfileFormat(TIniFile(Dir / "format.ini"), number); }
  void Store(const std::string& content) const { WriteBytes(Dir / "settings.ini", content); }
  TIniFile Settings() const { return TIniFile(Dir / "settings.ini"); }

  TTempDir Dir;
};

TEST_F(OptionBoxesTest, PanelShowsStoredValuesAndOtherwiseWhatAConversionUses) {
  // Nothing stored: the profile's default choices, letterbox zoom.
  TOptionBoxes boxes = PanelBoxes(Settings(), Format(7));
  // The trailing comma in "320x240,640x480," yields a third, empty item rather than being dropped.
  EXPECT_EQ(boxes.List(olVideoSize).Items, (std::vector<std::string>{"320x240", "640x480", ""}));
  EXPECT_EQ(boxes.List(olVideoSize).Selected, 1);
  EXPECT_EQ(boxes.List(olFrameRate).Selected, 2);
  EXPECT_EQ(boxes.List(olChannel).Selected, 2);
  EXPECT_EQ(boxes.Zoom, 1);
  EXPECT_TRUE(boxes.VideoEnabled);
  EXPECT_TRUE(boxes.AudioEnabled);

  // The stored text "322x200" is not an entry, so it wins over the stored iVideoSize=0. "768" has
  // no stored position yet still selects entry 1. Channel has four entries, so iChannel=9 is out
  // of range.
  Store("[formatInfo7]\nparaVideoSize=322x200\niVideoSize=0\nparaVideoBitRate=768\niFrameRate=0\n"
        "paraZoom=pan\niChannel=9\n");
  boxes = PanelBoxes(Settings(), Format(7));
  EXPECT_EQ(boxes.List(olVideoSize).Selected, -1);  // typed text is shown as text
  EXPECT_EQ(boxes.List(olVideoSize).Text, "322x200");
  EXPECT_EQ(boxes.List(olVideoBitRate).Selected, 1);  // a stored text that is an entry selects it
  EXPECT_EQ(boxes.List(olFrameRate).Selected, 0);
  EXPECT_EQ(boxes.List(olChannel).Selected, -1);  // a position beyond the list selects nothing
  EXPECT_EQ(boxes.Zoom, 2);

  Store("[formatInfo7]\nparaZoom=center\n");
  // ZoomWrites maps position 3 to "center", yet the panel reads that stored value as -1.
  EXPECT_EQ(PanelBoxes(Settings(), Format(7)).Zoom, -1);  // there is no fourth entry
  Store("[formatInfo7]\nparaZoom=null\n");
  // A stored "null" leaves the zoom box unfilled instead of falling back to letterbox.
  EXPECT_FALSE(PanelBoxes(Settings(), Format(7)).ZoomFilled);
}

TEST_F(OptionBoxesTest, AProfileWithoutVideoDisablesTheVideoGroup) {
  // Profile 2400 lists VideoSize and VideoEncoder as "null", which turns the whole video group off
  // while its audio lists stay on.
  const TOptionBoxes boxes = PanelBoxes(Settings(), Format(2400));
  EXPECT_FALSE(boxes.VideoEnabled);
  EXPECT_TRUE(boxes.AudioEnabled);
  EXPECT_FALSE(boxes.List(olVideoSize).Filled);
  EXPECT_TRUE(boxes.List(olVideoSize).Items.empty());
  // A profile missing from the format file offers nothing.
  const TOptionBoxes missing = PanelBoxes(Settings(), Format(4242));
  EXPECT_FALSE(missing.VideoEnabled);
  EXPECT_FALSE(missing.AudioEnabled);
}

TEST_F(OptionBoxesTest, EditorFallsBackToTypedTextOnShowButNotAfterASwitch) {
  // Both lists hold position -1 together with a typed text.
  Store("[formatInfo7]\niVideoBitRate=-1\nparaVideoBitRate=1234\niVideoSize=-1\nparaVideoSize=500x300\n");
  const TOptionBoxes shown = EditorBoxesOnShow(Settings(), Format(7));
  EXPECT_EQ(shown.List(olVideoBitRate).Selected, -1);
  EXPECT_EQ(shown.List(olVideoBitRate).Text, "1234");
  EXPECT_EQ(shown.List(olVideoSize).Text, "500x300");
  const TOptionBoxes switched = EditorBoxesOnSwitch(Settings(), Format(7));
  EXPECT_EQ(switched.List(olVideoBitRate).Selected, -1);
  EXPECT_EQ(switched.List(olVideoBitRate).Text, "");
  EXPECT_EQ(switched.List(olVideoSize).Text, "");
}

TEST_F(OptionBoxesTest, DefaultsComeFromTheFormatFile) {
  // These stored values differ from the profile's defaults, so the expectations below show they
  // are ignored.
  Store("[formatInfo7]\niVideoSize=0\niFrameRate=0\nparaZoom=pan\n");
  const TOptionBoxes boxes = DefaultBoxes(Format(7));
  EXPECT_EQ(boxes.List(olVideoSize).Selected, 1);
  EXPECT_EQ(boxes.List(olFrameRate).Selected, 2);
  EXPECT_EQ(boxes.List(olVolume).Selected, 0);
  EXPECT_EQ(boxes.Zoom, ZoomPosition("lbox")) << "what an untouched profile converts with";
}

TEST_F(OptionBoxesTest, ChoicesWriteTheirKeysWithTheMappings) {
  struct TCase {
    TOptionList List;
    int Position;
    const char* Entry;
    TSettingWrites Writes;
  };
  const TProfileFormat format = Format(7);
  const std::vector<TCase> cases = {
      {olVideoSize, 1, "640x480", {{"iVideoSize", "1"}, {"paraVideoSize", "640x480"}}},
      {olVideoBitRate, -1, "1234", {{"iVideoBitRate", "-1"}, {"paraVideoBitRate", "1234"}}},
      {olFrameRate, 2, "29.97", {{"iFrameRate", "2"}, {"paraFrameRate", "29.97"}}},
      {olSampleRate, 0, "22050", {{"iSampleRate", "0"}, {"paraSampleRate", "22050"}}},
      {olAudioBitRate, -1, "7.5", {{"iAudioBitRate", "-1"}, {"paraAudioBitRate", "7.5"}}},
      {olVideoEncoder, 0, "MPEG-4", {{"iVideoEncoder", "0"}, {"paraVideoEncoder", "mpeg4"}}},
      {olVideoEncoder, 2, "Odd", {{"iVideoEncoder", "2"}}},
      {olVideoEncoder,
       1,
       "H264",
       {{"iVideoEncoder", "1"},
        {"paraVideoEncoder", "libx264"},
        {"paraBitExact", "TRUE"},
        {"paraLevel", "30"},
        {"paraCoder", "0"}}},
      {olAudioEncoder, 0, "MP3", {{"iAudioEncoder", "0"}, {"paraAudioEncoder", "libmp3lame"}}},
      {olAudioEncoder, 1, "PCM_MULAW", {{"iAudioEncoder", "1"}}},
      {olAudioEncoder, 2, "pcm_mulaw ", {{"iAudioEncoder", "2"}, {"paraAudioEncoder", "pcm_mulaw"}}},
      {olChannel, 0, "as source", {{"iChannel", "0"}, {"paraChannel", "as source"}}},
      {olChannel, 1, "mono 1 channel", {{"iChannel", "1"}, {"paraChannel", "1"}}},
      {olChannel, 2, "stereo 2 channels", {{"iChannel", "2"}, {"paraChannel", "2"}}},
      {olChannel, 3, "quad", {{"iChannel", "3"}}},
      {olVolume, 0, "100%", {{"iVolume", "0"}, {"paraVolume", "256"}}},
      {olVolume, 1, "225%", {{"iVolume", "1"}}},
  };
  for (const TCase& c : cases) {
    const TChoiceWrites result = ChoiceWrites(c.List, c.Position, c.Entry, format);
    // ASSERT ends the test on a size mismatch, so the indexing below never runs past either
    // vector.
    ASSERT_EQ(result.Writes.size(), c.Writes.size()) << c.Entry;
    for (std::size_t i = 0; i < c.Writes.size(); ++i) {
      EXPECT_EQ(result.Writes[i].Key, c.Writes[i].Key) << c.Entry;
      EXPECT_EQ(result.Writes[i].Value, c.Writes[i].Value) << c.Entry;
    }
    EXPECT_EQ(result.ConversionError, "") << c.Entry;
  }
}

TEST_F(OptionBoxesTest, AVolumeWithoutANumberWritesItsPositionAndReportsAConversionError) {
  // "abc%" is the list's third entry, and "" is the empty item left by the trailing comma. Both
  // fail to convert, so only the position is kept.
  for (const char* entry : {"abc%", ""}) {
    const TChoiceWrites result = ChoiceWrites(olVolume, 2, entry, Format(7));
    ASSERT_EQ(result.Writes.size(), 1u);
    EXPECT_EQ(result.Writes[0].Key, "iVolume");
    EXPECT_FALSE(result.ConversionError.empty());
  }
  // The message quotes the text with its "%" removed.
  EXPECT_EQ(ChoiceWrites(olVolume, 2, "abc%", Format(7)).ConversionError, "'abc' is not a valid integer value");
}

TEST(OptionBoxes, Zoom) {
  EXPECT_EQ(ZoomWrites(0).at(0).Value, "full");
  EXPECT_EQ(ZoomWrites(1).at(0).Value, "lbox");
  EXPECT_EQ(ZoomWrites(2).at(0).Value, "pan");
  EXPECT_EQ(ZoomWrites(3).at(0).Value, "center");
  // -1 writes no paraZoom key at all.
  EXPECT_TRUE(ZoomWrites(-1).empty());
  EXPECT_EQ(ZoomPosition("lbox"), 1);
  // Names are matched case-sensitively.
  EXPECT_EQ(ZoomPosition("LBOX"), -1);
}

}  // namespace
}  // namespace tavo

// The "Tracks" choices: what they list for the selected file and what each
// choice stores in the profile's section.
#include "app/track_choices.h"

#include <QLineEdit>

#include "app/panel_fixture.h"
#include "support/fixtures.h"
#include "support/libraries.h"

namespace tavo {
namespace {

using test::TPanelTest;

class TrackChoices : public TPanelTest {
 protected:
  void SetUp() override { REQUIRE_LIBRARIES(); }
  QStringList Items(QComboBox& box) const {
    QStringList items;
    for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
    return items;
  }
  TTrackChoices Choices{FGlobal, nullptr};
};

TEST_F(TrackChoices, EachChoiceIsStoredInTheProfilesSection) {
  Choices.LoadProfile(2303);
  EXPECT_EQ(Choices.Subtitles().currentText(), "Keep") << "the default";
  Choose(Choices.Subtitles(), 2);
  EXPECT_EQ(Setting(2303, "paraSubtitles"), "Burn in");
  Choose(Choices.SubtitleLanguage(), 1);
  EXPECT_EQ(Setting(2303, "paraSubtitleLanguage"), "all");
  Choices.SubtitleLanguage().setEditText("fre");
  emit Choices.SubtitleLanguage().lineEdit()->editingFinished();
  EXPECT_EQ(Setting(2303, "paraSubtitleLanguage"), "fre");
  // Another profile keeps its own.
  Choices.LoadProfile(2200);
  EXPECT_EQ(Choices.Subtitles().currentText(), "Keep");
  Choices.LoadProfile(2303);
  EXPECT_EQ(Choices.Subtitles().currentText(), "Burn in");
  EXPECT_EQ(Choices.SubtitleLanguage().currentText(), "fre");
}

TEST_F(TrackChoices, TheSelectedFilesSoundTracksAreListed) {
  Choices.LoadProfile(2303);
  Choices.SetSource(Fixture("two_audio.mkv"));
  EXPECT_EQ(Items(Choices.AudioTrack()),
            QStringList({"First (or default)", "All tracks", "1: eng, aac, 1 channel", "2: deu, aac, 1 channel"}));
  Choose(Choices.AudioTrack(), 3);
  EXPECT_EQ(Setting(2303, "paraAudioTrack"), "2");
  Choose(Choices.AudioTrack(), 1);
  EXPECT_EQ(Setting(2303, "paraAudioTrack"), "all");
  // The preferred sound language: the file's, or one typed.
  EXPECT_EQ(Items(Choices.AudioLanguage()), QStringList({"Default", "eng", "deu"}));
  Choose(Choices.AudioLanguage(), 2);
  EXPECT_EQ(Setting(2303, "paraAudioLanguage"), "deu");
  Choices.AudioLanguage().setEditText("fre");
  emit Choices.AudioLanguage().lineEdit()->editingFinished();
  EXPECT_EQ(Setting(2303, "paraAudioLanguage"), "fre");
  Choices.LoadProfile(2303);
  EXPECT_EQ(Choices.AudioLanguage().currentText(), "fre");
  // AVI holds one sound track: no "All tracks" there.
  Choices.LoadProfile(2304);
  EXPECT_FALSE(Items(Choices.AudioTrack()).contains("All tracks"));
  // A file that cannot be read lists nothing but the choices that need no file.
  Choices.SetSource(Fixture("text.mp4"));
  EXPECT_EQ(Items(Choices.AudioTrack()), QStringList({"First (or default)"}));
}

}  // namespace
}  // namespace tavo

/*
 * Tests the file information window TfrmFileInfo on fixture files and on clips made during the
 * test. Show sets a file name, shows the window, and collects the text of every box in kBoxes plus
 * the two labels. The checks compare these against fixed strings or ffprobe's values, and Close
 * presses btn1. One window is reused across Show calls, so later files must replace everything
 * shown before. Each test first calls REQUIRE_LIBRARIES.
 */
#include "app/file_info_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>
#include <map>

#include "app/app_test_support.h"
#include "support/ffprobe.h"
#include "support/fixtures.h"
#include "support/libraries.h"
#include "support/temp_dir.h"
#include "support/colour_clips.h"
#include "support/screenshot.h"
#include "support/turned_clips.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// Object names exactly as the window's widgets carry them.
constexpr const char* kBoxes[] = {"edtFormat",      "edtResloution",   "edtBitRate",    "edtFrameRate", "edtTotalFrame",
                                  "edtColour",      "edtAudioForamt", "edtAudioBitRate", "edtSampleRate", "edtChannel"};

class FileInfoWindow : public testing::Test {
 protected:
  void SetUp() override { REQUIRE_LIBRARIES(); }

  // Shows the window for the file and returns every box and label by name.
  std::map<std::string, QString> Show(const std::string& file) {
    Window.SetFileName(QString::fromStdString(file));
    Window.show();
    // A file that cannot be read must not open a modal message box while the window shows.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no message";
    std::map<std::string, QString> shown;
    for (const char* name : kBoxes) shown[name] = Window.findChild<QLineEdit*>(name)->text();
    for (const char* name : {"lblSourceName", "lblFileLength"}) shown[name] = Window.findChild<QLabel*>(name)->text();
    return shown;
  }
  void Close() { Window.findChild<QPushButton*>("btn1")->click(); }

  TTempDir Dir;
  TGlobalObject Global = test::GlobalIn(Dir);
  // Built with an empty file name; Show supplies one later.
  TfrmFileInfo Window{Global, QString()};
};

TEST_F(FileInfoWindow, AVideoFile) {
  // Bit rates are checked against ffprobe's output for the same file rather than fixed numbers.
  auto ff = FFprobe(Fixture("clip.mp4"));
  auto shown = Show(Fixture("clip.mp4"));
  EXPECT_EQ(Window.windowTitle(), "File infomation");
  EXPECT_EQ(Window.size(), QSize(420, 460));
  EXPECT_EQ(shown["lblSourceName"], "clip.mp4");
  EXPECT_EQ(shown["lblFileLength"], "2.000 Second");
  EXPECT_EQ(shown["edtFormat"], "mov,mp4,m4a,3gp,3g2,mj2");
  EXPECT_EQ(shown["edtResloution"], "320x240");
  EXPECT_EQ(shown["edtBitRate"].toStdString(), ff["streams.stream.0.bit_rate"]);
  EXPECT_EQ(shown["edtFrameRate"], "25");
  // A 2 s clip at 25 fps gives 50 frames.
  EXPECT_EQ(shown["edtTotalFrame"], "50");
  EXPECT_EQ(shown["edtColour"], "SDR, 8-bit 4:2:0");
  EXPECT_TRUE(shown["edtAudioForamt"].startsWith("aac")) << shown["edtAudioForamt"].toStdString();
  EXPECT_EQ(shown["edtAudioBitRate"].toStdString(), ff["streams.stream.1.bit_rate"]);
  EXPECT_EQ(shown["edtSampleRate"], "44100");
  EXPECT_EQ(shown["edtChannel"], "1");
  for (const char* name : kBoxes) EXPECT_TRUE(Window.findChild<QLineEdit*>(name)->isReadOnly()) << name;
  Close();
  EXPECT_FALSE(Window.isVisible());
}

// A phone's clip stored landscape: the size it is shown at and its turn,
// readable in the box.
TEST_F(FileInfoWindow, ATurnedClipShowsItsShownSizeAndTurn) {
  const std::string base = Dir / "base.mp4", clip = Dir / "turned.mp4";
  ASSERT_NO_FATAL_FAILURE(test::MakeTurnBase(base));
  // The turn matrix rotates by -90 degrees. The box must show the displayed size, 108x192, with
  // the turn spelled out.
  ASSERT_NO_FATAL_FAILURE(test::MakeTurnedClip(base, clip, test::TurnMatrix({"ccw90", -90, false})));
  auto shown = Show(clip);
  EXPECT_EQ(shown["edtResloution"], "108x192 (rotated 90° counterclockwise)");
  const QLineEdit* box = Window.findChild<QLineEdit*>("edtResloution");
  // The text must fit inside the box with 4 pixels to spare.
  EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()), box->contentsRect().width() - 4) << "cut off";
  Close();
}

// HDR and Dolby Vision clips: the dynamic range and depth in the box, the
// whole description and the mastering data in its tooltip.
TEST_F(FileInfoWindow, HdrClipsShowTheirDynamicRangeAndDepth) {
  const std::string pq = Dir / "pq.mp4", hdr10 = Dir / "hdr10.mkv", hlg = Dir / "hlg.mp4", dv = Dir / "dv.mkv";
  // Two transfer functions are tried, PQ and HLG. Remuxing then adds side data: mastering display
  // at 1000 and 0.005 cd/m² with content light 1000/400 for the PQ file, and a Dolby Vision 8.4
  // configuration for the HLG file.
  ASSERT_NO_FATAL_FAILURE(test::MakeHdrBars(pq, "smpte2084"));
  ASSERT_NO_FATAL_FAILURE(test::MakeHdrBars(hlg, "arib-std-b67"));
  ASSERT_NO_FATAL_FAILURE(
      test::RemuxWithSideData(pq, hdr10, {test::MasteringDisplay(1000, 0.005), test::ContentLight(1000, 400)}));
  ASSERT_NO_FATAL_FAILURE(test::RemuxWithSideData(hlg, dv, {test::DolbyVisionConfig(8, 4)}));
  const struct {
    std::string File;
    const char* Box;
    const char* Tip;
  } cases[] = {{hdr10, "HDR (PQ), 10-bit 4:2:0",
                "HDR (PQ), 10-bit 4:2:0, BT.2020; mastering display: BT.2020 primaries, 0.0050-1000 cd/m², max CLL "
                "1000, max FALL 400"},
               {hlg, "HDR (HLG), 10-bit 4:2:0", "HDR (HLG), 10-bit 4:2:0, BT.2020"},
               {dv, "Dolby Vision, HDR (HLG), 10-bit 4:2:0", "Dolby Vision profile 8.4, HDR (HLG), 10-bit 4:2:0, BT.2020"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    auto shown = Show(c.File);
    // The box shows the short form. The tooltip adds BT.2020, the mastering data or the Dolby
    // Vision profile.
    EXPECT_EQ(shown["edtColour"].toStdString(), c.Box);
    const QLineEdit* box = Window.findChild<QLineEdit*>("edtColour");
    EXPECT_EQ(box->toolTip().toStdString(), c.Tip);
    EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()), box->contentsRect().width() - 4) << "cut off";
    // Only the Dolby Vision case is saved as a screenshot.
    if (c.File == dv) test::SaveScreenshot(Window, "file_info_dolby_vision");
    Close();
  }
}

TEST_F(FileInfoWindow, AnAudioOnlyFileShowsItsNameDurationFormatAndAudio) {
  auto shown = Show(Fixture("audio.mp3"));
  EXPECT_EQ(shown["lblSourceName"], "audio.mp3");
  // The duration is shown to milliseconds with " Second" after it.
  EXPECT_EQ(shown["lblFileLength"], "2.037 Second");
  EXPECT_EQ(shown["edtFormat"], "mp3");
  // With no video stream, the four video boxes stay empty.
  for (const char* name : {"edtResloution", "edtBitRate", "edtFrameRate", "edtTotalFrame"})
    EXPECT_EQ(shown[name], "") << name;
  EXPECT_TRUE(shown["edtAudioForamt"].startsWith("mp3")) << shown["edtAudioForamt"].toStdString();
  EXPECT_EQ(shown["edtAudioBitRate"], "128000");
  EXPECT_EQ(shown["edtSampleRate"], "44100");
  EXPECT_EQ(shown["edtChannel"], "1");
}

TEST_F(FileInfoWindow, UnreadableFilesLeaveEverythingEmpty) {
  // A file shown before is not left behind either.
  Show(Fixture("clip.mp4"));
  Close();
  // A text file named .mp4, an empty file, a missing path and an empty name. Every collected box
  // and label must come back empty for each.
  for (const std::string& file : {Fixture("text.mp4"), Fixture("empty.mp4"), Dir / "missing.mp4", std::string()}) {
    SCOPED_TRACE(file);
    for (const auto& [name, text] : Show(file)) EXPECT_EQ(text, "") << name;
    Close();
  }
}

TEST_F(FileInfoWindow, ALongNameIsShortenedAndTheLabelKeptNarrow) {
  // 56 'n' characters plus ".mp4" make 60. The expected label is the first 40, then "...mp4" and
  // two spaces: 48 characters.
  const std::string name = std::string(56, 'n') + ".mp4";  // 60 characters
  fs::copy_file(Fixture("clip.mp4"), Dir / name);
  auto shown = Show(Dir / name);
  EXPECT_EQ(shown["lblSourceName"].toStdString(), std::string(40, 'n') + "...mp4  ");
  // The label stays at most 270 pixels wide, and its tooltip holds the full path.
  EXPECT_LE(Window.findChild<QLabel*>("lblSourceName")->width(), 270);
  EXPECT_EQ(Window.findChild<QLabel*>("lblSourceName")->toolTip().toStdString(), Dir / name);
}

TEST_F(FileInfoWindow, TheSourceFileIsNotChanged) {
  fs::copy_file(Fixture("clip.mkv"), Dir / "clip.mkv");
  // The bytes are read before showing and compared after, so reading the file's information must
  // not write to it.
  const std::string before = ReadBytes(Dir / "clip.mkv");
  auto shown = Show(Dir / "clip.mkv");
  // This mkv stores no frame count, so 2 s times 25 fps gives 50.
  EXPECT_EQ(shown["edtTotalFrame"], "50") << "duration x frame rate without a stored count";
  Close();
  EXPECT_EQ(ReadBytes(Dir / "clip.mkv"), before);
}

TEST_F(FileInfoWindow, ListsEverySoundAndSubtitleTrackAndTheSubtitleFileBeside) {
  const std::string film = Dir / "film.mkv";
  fs::copy_file(Fixture("two_audio.mkv"), film);
  // A subtitle file with the film's base name, placed beside it, must be listed by name.
  WriteBytes(Dir / "film.srt", "1\n00:00:00,000 --> 00:00:01,000\nHi\n");
  Show(film);
  const QString tracks = Window.findChild<QPlainTextEdit*>("memTracks")->toPlainText();
  // Each sound track gets its own line with language, codec and channel count.
  EXPECT_TRUE(tracks.contains("Sound 1: eng, aac, 1 channel")) << tracks.toStdString();
  EXPECT_TRUE(tracks.contains("Sound 2: deu, aac, 1 channel")) << tracks.toStdString();
  EXPECT_TRUE(tracks.contains("No subtitles")) << tracks.toStdString();
  EXPECT_TRUE(tracks.contains("Subtitle file: film.srt")) << tracks.toStdString();
  Close();
  Show(Fixture("subs.mkv"));
  // A subtitle track without a language tag is listed as "unknown language".
  EXPECT_TRUE(Window.findChild<QPlainTextEdit*>("memTracks")->toPlainText().contains("Subtitle 1: unknown language, subrip"));
  Close();
}

}  // namespace
}  // namespace tavo

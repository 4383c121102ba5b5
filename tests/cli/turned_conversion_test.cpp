// Phone clips stored landscape with a display matrix, converted: profiles
// write the picture as it is shown (upright, no matrix left), sizes follow
// the shown shape, the crop of the row is in shown pixels, and stream copy
// keeps the matrix. Each output's first picture is decoded as stored and the
// marker of the stored top-left corner is looked for where the source's
// matrix shows it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "support/turned_clips.h"
#include "transcode_fixture.h"
#include "profile_run.h"

using namespace tavo;
using namespace tavo::test;

namespace {

// The four tagged clips, made once for all the tests.
class TurnedClips {
 public:
  static TurnedClips& Get() {
    static TurnedClips clips;
    return clips;
  }
  std::string File(const TTurnTag& tag) const { return dir_ / (std::string(tag.Name) + ".mp4"); }
  std::string Base() const { return dir_ / "base.mp4"; }
  bool Made() const { return made_; }

 private:
  TurnedClips() {
    MakeTurnBase(Base());
    if (testing::Test::HasFatalFailure()) return;
    for (const TTurnTag& tag : TurnTags()) {
      MakeTurnedClip(Base(), File(tag), TurnMatrix(tag));
      if (testing::Test::HasFatalFailure()) return;
    }
    made_ = true;
  }
  TTempDir dir_;
  bool made_ = false;
};

// Where the source shows its marker, and its shown size.
TShownPlace Shown(const TTurnTag& tag) {
  return ShownPlace(TurnMatrix(tag), kTurnBaseWidth, kTurnBaseHeight, kTurnMarker / 2.0, kTurnMarker / 2.0);
}

bool NoMatrix(const std::string& file) { return StoredMatrix(file) == std::array<int32_t, 9>{}; }

class TurnedConversion : public TProfileRunTest {
 protected:
  void SetUp() override {
    TProfileRunTest::SetUp();
    ASSERT_TRUE(TurnedClips::Get().Made());
  }

  // Queues each tagged clip with the profile and runs them; the outputs by tag.
  std::map<std::string, std::string> ConvertAll(int profile, const TlvFilesRecord* edits = nullptr) {
    std::map<int, std::string>& byTask = tagOfTask_;
    for (const TTurnTag& tag : TurnTags()) {
      TlvFilesRecord row;
      if (edits) row = *edits;
      const TQueuedRow queued = Queue(TurnedClips::Get().File(tag), profile, &row);
      EXPECT_GE(queued.Task, 0) << tag.Name << ": " << queued.Error;
      byTask[queued.Task] = tag.Name;
      outputs_[tag.Name] = queued.OutputFile;
    }
    for (const auto& [task, result] : Run())
      EXPECT_TRUE(result.Finished) << byTask[task] << ": " << result.ExceptionMsg;
    return outputs_;
  }
  // Converts with the profile at the given size of its list; each output
  // is the shown picture, in the profile's size turned to its shape.
  void ExpectShownShape(int profile, const char* sizeChoice, const char* size, int longSide, int shortSide) {
    ASSERT_TRUE(settings_->WriteFormatInfo(profile, "iVideoSize", sizeChoice));
    ASSERT_TRUE(settings_->WriteFormatInfo(profile, "paraVideoSize", size));
    const auto outputs = ConvertAll(profile);
    for (const TTurnTag& tag : TurnTags()) {
      SCOPED_TRACE(tag.Name);
      const std::string& out = outputs.at(tag.Name);
      const TShownPlace shown = Shown(tag);
      const bool portrait = shown.Height > shown.Width;
      const TRgbPicture picture = FirstPicture(out);
      EXPECT_EQ(picture.Width, portrait ? shortSide : longSide);
      EXPECT_EQ(picture.Height, portrait ? longSide : shortSide);
      const TMarkerSpot spot = FindMarker(picture);
      EXPECT_EQ(CornerName(spot.Corner), std::string(CornerName(shown.Corner)));
      // Square: not stretched one way.
      EXPECT_NEAR(double(spot.MarkerWidth) / spot.MarkerHeight, 1.0, 0.15);
      EXPECT_TRUE(NoMatrix(out)) << "the picture is turned already";
    }
  }
  std::map<std::string, std::string> outputs_;
  std::map<int, std::string> tagOfTask_;
};

// A profile that keeps the orientation turns its landscape size for a
// portrait picture: the phone profile's 160x90 becomes 90x160, the GIF's
// 96x54 becomes 54x96; a landscape picture (a half turn) keeps it. (These
// profiles never upscale: the sizes are below the 192x108 clip's.)
TEST_F(TurnedConversion, APhoneProfileWritesTheShownPictureInItsShape) {
  ExpectShownShape(2800, "3", "160x90", 160, 90);
}

TEST_F(TurnedConversion, AGifProfileWritesTheShownPictureInItsShape) { ExpectShownShape(3101, "0", "96x54", 96, 54); }


// An old profile of one landscape size (320x240) shows a portrait picture
// upright between black bars.
TEST_F(TurnedConversion, AFixedSizeProfileLetterboxesTheShownPicture) {
  // The pictures the progress window shows, too.
  std::map<int, TCorner> previewed;
  component_.SetPreviewBitmap(true);
  component_.OnPreviewBitmap = [&](TCustomDOdiduZER&, TPreviewInfo info) {
    previewed.emplace(info.TaskIndex, FindMarker(PictureOf(*info.Bitmap)).Corner);
  };
  const auto outputs = ConvertAll(2);
  component_.OnPreviewBitmap = nullptr;
  EXPECT_EQ(previewed.size(), TurnTags().size());
  for (const TTurnTag& tag : TurnTags())
    for (const auto& [task, corner] : previewed)
      if (tagOfTask_[task] == tag.Name)
        EXPECT_EQ(CornerName(corner), std::string(CornerName(Shown(tag).Corner))) << tag.Name << " previewed";
  for (const TTurnTag& tag : TurnTags()) {
    SCOPED_TRACE(tag.Name);
    const TShownPlace shown = Shown(tag);
    const TRgbPicture picture = FirstPicture(outputs.at(tag.Name));
    ASSERT_EQ(picture.Width, 320);
    ASSERT_EQ(picture.Height, 240);
    const TMarkerSpot spot = FindMarker(picture);
    EXPECT_NEAR(double(spot.BoxWidth) / spot.BoxHeight, double(shown.Width) / shown.Height, 0.05);
    EXPECT_EQ(CornerName(spot.Corner), std::string(CornerName(shown.Corner)));
    EXPECT_TRUE(NoMatrix(outputs.at(tag.Name)));
  }
}

// The row's crop is in the pixels of the shown picture: 10 off the top
// takes the shown top away, whichever way the stored picture lies.
TEST_F(TurnedConversion, CroppingTheTopRemovesTheShownTop) {
  TlvFilesRecord crop;
  crop.FrameCropTop = 10;
  const auto outputs = ConvertAll(2, &crop);
  for (const TTurnTag& tag : TurnTags()) {
    SCOPED_TRACE(tag.Name);
    const TShownPlace shown = Shown(tag);
    const TMarkerSpot spot = FindMarker(FirstPicture(outputs.at(tag.Name)));
    const int keptHeight = shown.Height - 10;
    EXPECT_NEAR(double(spot.BoxWidth) / spot.BoxHeight, double(shown.Width) / keptHeight, 0.04);
    EXPECT_EQ(CornerName(spot.Corner), std::string(CornerName(shown.Corner)));
    const bool markerOnTop = shown.Corner == TCorner::TopLeft || shown.Corner == TCorner::TopRight;
    const double markerRows = markerOnTop ? kTurnMarker - 10 : kTurnMarker;
    EXPECT_NEAR(double(spot.MarkerHeight) / spot.BoxHeight, markerRows / keptHeight, 0.025);
  }
}

class TurnedTranscode : public TranscodeCommand {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrMsg(); }
  void SetUp() override { ASSERT_TRUE(TurnedClips::Get().Made()); }
};

// Stream copy keeps the matrix where the container can hold it; players
// (here the ffmpeg CLI) then show the copy as they show the source.
TEST_F(TurnedTranscode, StreamCopyKeepsTheDisplayMatrix) {
  for (const TTurnTag& tag : TurnTags()) {
    for (const char* ext : {"mp4", "mov", "mkv"}) {
      SCOPED_TRACE(testing::Message() << tag.Name << " to " << ext);
      const std::string out = Out(std::string(tag.Name) + "." + ext);
      const TResult r = Run("-i " + ShellQuote(TurnedClips::Get().File(tag)) + " -vcodec copy -acodec copy " +
                            ShellQuote(out));
      ASSERT_EQ(r.Status, 0) << r.Err;
      const auto probe = FFprobe(out);
      EXPECT_EQ(Field(probe, 1, "codec_type"), "audio");
      EXPECT_EQ(Field(probe, 0, "width"), "192");
      EXPECT_EQ(Field(probe, 0, "sample_aspect_ratio"), "1:1");
      if (std::string(ext) == "mkv" && NoMatrix(out)) {
        // This library generation's Matroska muxer writes none: said so.
        EXPECT_NE(r.Err.find("the matroska container cannot keep the display matrix"), std::string::npos) << r.Err;
        continue;
      }
      EXPECT_EQ(StoredMatrix(out), TurnMatrix(tag));
      const TShownPlace shown = Shown(tag);
      const TRgbPicture picture = FirstPicture(out, true);
      EXPECT_EQ(picture.Width, shown.Width);
      EXPECT_EQ(CornerName(FindMarker(picture).Corner), std::string(CornerName(shown.Corner)));
    }
  }
}

// -noautorotate writes the stored picture and keeps the matrix; -s sizes the
// shown picture.
TEST_F(TurnedTranscode, NoAutorotateKeepsThePictureAsStoredAndSizesGoByTheShownShape) {
  const TTurnTag& tag = TurnTags()[0];
  const std::string source = ShellQuote(TurnedClips::Get().File(tag));
  const std::string kept = Out("kept.mp4");
  TResult r = Run("-noautorotate -i " + source + " -vcodec mpeg4 -acodec copy " + ShellQuote(kept));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(StoredMatrix(kept), TurnMatrix(tag));
  TRgbPicture picture = FirstPicture(kept);
  EXPECT_EQ(picture.Width, kTurnBaseWidth);
  EXPECT_EQ(CornerName(FindMarker(picture).Corner), std::string("top-left"));

  const std::string sized = Out("sized.mp4");
  r = Run("-i " + source + " -s 72x128 -vcodec mpeg4 -acodec copy " + ShellQuote(sized));
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_TRUE(NoMatrix(sized));
  picture = FirstPicture(sized);
  EXPECT_EQ(picture.Width, 72);
  EXPECT_EQ(picture.Height, 128);
  const TMarkerSpot spot = FindMarker(picture);
  EXPECT_EQ(CornerName(spot.Corner), std::string(CornerName(Shown(tag).Corner)));
  EXPECT_NEAR(double(spot.MarkerWidth) / spot.MarkerHeight, 1.0, 0.2);
}

}  // namespace

// The display matrix read as a turn and a mirror, and the description of a
// phone's clip stored landscape and shown portrait.
#include <gtest/gtest.h>

#include "probe/av_probe.h"
#include "probe/file_facts.h"
#include "probe/video_description.h"
#include "support/libraries.h"
#include "support/temp_dir.h"
#include "support/turned_clips.h"

using namespace tavo;
using namespace tavo::test;

namespace {

// Every test in this suite starts behind REQUIRE_LIBRARIES() in SetUp, so the check is made once
// here rather than in each test body.
class DisplayTurn : public testing::Test {
 protected:
  void SetUp() override { REQUIRE_LIBRARIES(); }
};

// Every right-angle matrix the libraries make, and what it reads as.
TEST_F(DisplayTurn, MatricesOfTheLibrariesReadAsTheirTurn) {
  // Each case builds a TTurnTag from Degrees and Mirror, has TurnMatrix make its matrix, and
  // expects DisplayTurnOfMatrix to read back Expected. Turns come back within 0 to 270, so -90
  // reads as 270, 450 as 90 after a full circle, and -270 mirrored as 90 mirrored. Off-angle
  // matrices snap to the nearest right angle: 80 gives 90, 44 gives 0 (44 away from 0, 46 from
  // 90), and 136 mirrored gives 180 mirrored.
  const struct {
    double Degrees;
    bool Mirror;
    TDisplayTurn Expected;
  } kCases[] = {{0, false, {0, false}},    {90, false, {90, false}},   {180, false, {180, false}},
                {-90, false, {270, false}}, {270, false, {270, false}}, {-180, false, {180, false}},
                {0, true, {0, true}},       {90, true, {90, true}},     {180, true, {180, true}},
                {-90, true, {270, true}},   {450, false, {90, false}},  {-270, true, {90, true}},
                // Between right angles: the nearest one.
                {80, false, {90, false}},   {44, false, {0, false}},    {136, true, {180, true}}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.Degrees << (c.Mirror ? " mirrored" : ""));
    // The name stays empty because only the matrix is used; TurnMatrix(tag).data() hands the nine
    // entries over as a raw array.
    const TTurnTag tag{"", c.Degrees, c.Mirror};
    EXPECT_EQ(DisplayTurnOfMatrix(TurnMatrix(tag).data()), c.Expected);
  }
}

// Input that carries no usable turn reads as None() rather than as some angle: an all-zero matrix,
// a null pointer, a matrix that sends both axes onto one line, and a plain scale.
TEST_F(DisplayTurn, FlatOrMissingMatricesTurnNothing) {
  const int32_t zero[9] = {};
  EXPECT_TRUE(DisplayTurnOfMatrix(zero).None());
  EXPECT_TRUE(DisplayTurnOfMatrix(nullptr).None());
  // Both axes onto one line.
  const int32_t line[9] = {65536, 65536, 0, 65536, 65536, 0, 0, 0, 1 << 30};
  // With 65536 as 1.0 in the 16.16 entries, both columns are equal, so no turn can be told from
  // this matrix.
  EXPECT_TRUE(DisplayTurnOfMatrix(line).None());
  // Scaled by two: still the plain picture.
  const int32_t scaled[9] = {2 * 65536, 0, 0, 0, 2 * 65536, 0, 0, 0, 1 << 30};
  // A uniform scale of two changes the size but not the direction of the axes, so it is still no
  // turn.
  EXPECT_TRUE(DisplayTurnOfMatrix(scaled).None());
}

// A quarter turn swaps 720x576 to 576x720 and flips the sample aspect from 64:45 to 45:64. The
// display aspect is 576*45 / (720*64) = 25920 / 46080 = 9/16, and the shown width is 720 * 9/16 =
// 405.
TEST_F(DisplayTurn, AQuarterTurnTradesTheSidesAndThePixelShape) {
  const TVideoDescription d = DescribePicture(720, 576, 64, 45, {90, false});
  EXPECT_EQ(d.Width, 576);
  EXPECT_EQ(d.Height, 720);
  EXPECT_EQ(d.DisplaySampleAspectNum, 45);
  EXPECT_EQ(d.DisplaySampleAspectDen, 64);
  EXPECT_NEAR(d.DisplayAspect(), 9.0 / 16.0, 1e-6);
  EXPECT_EQ(d.ShownWidth(), 405);
  // A half turn, even mirrored, keeps both the sides and the sample aspect as stored.
  const TVideoDescription half = DescribePicture(720, 576, 64, 45, {180, true});
  EXPECT_EQ(half.Width, 720);
  EXPECT_EQ(half.DisplaySampleAspectNum, 64);
  // An unknown sample aspect (0:1) stays 0 after the turn, so DisplayAspect falls back to the
  // turned sides, 1080 / 1920.
  const TVideoDescription unknown = DescribePicture(1920, 1080, 0, 1, {270, false});
  EXPECT_EQ(unknown.Width, 1080);
  EXPECT_EQ(unknown.DisplaySampleAspectNum, 0);
  EXPECT_NEAR(unknown.DisplayAspect(), 1080.0 / 1920.0, 1e-9);
}

TEST_F(DisplayTurn, TextsNameTheTurn) {
  // No turn and no mirror gives empty text; 270 is named as 90° counterclockwise, and a mirror is
  // added after a comma.
  EXPECT_EQ(DisplayTurnText({0, false}), "");
  EXPECT_EQ(DisplayTurnText({90, false}), "rotated 90° clockwise");
  EXPECT_EQ(DisplayTurnText({270, false}), "rotated 90° counterclockwise");
  EXPECT_EQ(DisplayTurnText({180, true}), "rotated 180°, mirrored");
  EXPECT_EQ(DisplayTurnText({0, true}), "mirrored");
}

// The probe, the information text and the file facts of the tagged clips.
TEST_F(DisplayTurn, TheProbeDescribesThePictureAsShown) {
  // Each tagged clip is a copy of one 192x108 base. The probe must keep the stored size in Width
  // and Height and give the turned size only in Picture.
  TTempDir dir;
  const std::string base = dir / "base.mp4";
  ASSERT_NO_FATAL_FAILURE(MakeTurnBase(base));
  const struct {
    TTurnTag Tag;
    int Width, Height;
    const char* Text;
  } kCases[] = {{{"cw90", 90, false}, 108, 192, "rotated 90° clockwise"},
                {{"ccw90", -90, false}, 108, 192, "rotated 90° counterclockwise"},
                {{"half", 180, false}, 192, 108, "rotated 180°"},
                {{"mirror", 90, true}, 108, 192, "rotated 90° clockwise, mirrored"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Tag.Name);
    const std::string file = dir / (std::string(c.Tag.Name) + ".mp4");
    ASSERT_NO_FATAL_FAILURE(MakeTurnedClip(base, file, TurnMatrix(c.Tag)));
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadFile(file)) << probe.LastErrMsg();
    TVideoStreamInfo info;
    probe.GetVideoStreamInfo(-1, info);
    EXPECT_EQ(info.Width, 192);  // stored
    EXPECT_EQ(info.Height, 108);
    EXPECT_EQ(info.Picture.StoredWidth, 192);
    EXPECT_EQ(info.Picture.Width, c.Width);
    EXPECT_EQ(info.Picture.Height, c.Height);
    EXPECT_EQ(DisplayTurnText(info.Picture.Turn), c.Text);
    const std::string text = probe.GetInfoText();
    // The info text carries a "Displayed:" line with the shown size and the turn text, and the
    // audio line of the copy is left as it was.
    EXPECT_NE(text.find("  Displayed: " + std::to_string(c.Width) + "x" + std::to_string(c.Height) + ", " + c.Text + "\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(FirstAudioFormat(text), "aac (LC) (mp4a / 0x6134706D)");
    const TFileFacts facts = DescribeFile(probe, nullptr);
    EXPECT_EQ(facts.Resolution, std::to_string(c.Width) + "x" + std::to_string(c.Height) + " (" + c.Text + ")");
  }
  // An untagged clip says nothing of a turn.
  TAVProbe probe;
  // The untagged base is checked last so that the absence of a "Displayed:" line and the plain
  // 192x108 resolution are known to come from the missing tag.
  ASSERT_TRUE(probe.LoadFile(base));
  EXPECT_EQ(probe.GetInfoText().find("Displayed:"), std::string::npos);
  EXPECT_EQ(DescribeFile(probe, nullptr).Resolution, "192x108");
}

}  // namespace

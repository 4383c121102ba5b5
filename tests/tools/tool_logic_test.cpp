// Texts, trim storing, crop geometry and zoom choices of the editing tools.
#include <gtest/gtest.h>

#include "tools/crop_geometry.h"
#include "widgets/display_texts.h"
#include "widgets/tool_texts.h"
#include "tools/trim_range.h"

using namespace tavo;

// Checks the plain helpers behind the editing tools' texts and stored values, with no widget
// involved. Times are given in microseconds, and the text formatters cut them down to their unit.
// StoreTrimRange writes TrimStart and TrimLength into a files row and returns the length cell to
// show, which TrimmedLengthText turns into whole seconds. The crop checks cover fitting a picture
// into a destination and turning a preview crop into even source pixels. The zoom checks cover the
// round trip of a stored mode through the list entries.
TEST(ToolTexts, TimesAsTheWindowsShowThem) {
  EXPECT_EQ(FormatTrimTime(3723500000LL), "01:02:03.500");
  EXPECT_EQ(FormatTrimTime(0), "00:00:00.000");
  EXPECT_EQ(FormatTrimTime(59999999), "00:00:59.999");
  EXPECT_EQ(FormatTrimTime(int64_t(123) * 3600 * 1000000), "123:00:00.000");  // hours not limited
  EXPECT_EQ(FormatClock(3725000000), "1:02:05");
  // Negative times show as zero.
  EXPECT_EQ(FormatClock(-5000000), "0:00:00");
  EXPECT_EQ(FormatClock(59000000), "0:00:59");
  EXPECT_EQ(FormatSecondsMs(2040000), "2.040");
  // 999 microseconds cut down to 0.000.
  EXPECT_EQ(FormatSecondsMs(999), "0.000");
}

TEST(ToolTexts, LongSourceNamesAreShortenedAroundTheExtension) {
  const QString short50 = "/videos/" + QString(38, 'a') + ".mp4";  // 50 characters
  // Names of up to 50 characters stay whole. Longer names keep their first 44 characters, then
  // three dots, the extension without its dot and two spaces. A name with no extension ends in two
  // dots and two spaces.
  ASSERT_EQ(short50.size(), 50);
  EXPECT_EQ(SourceNameText(short50).Text, short50);
  EXPECT_FALSE(SourceNameText(short50).Shortened);
  const QString long51 = "/videos/" + QString(39, 'b') + ".mkv";
  const TSourceNameText t = SourceNameText(long51);
  EXPECT_TRUE(t.Shortened);
  EXPECT_EQ(t.Text, long51.left(44) + "..." + "mkv  ");
  const QString noExt = "/v/" + QString(60, 'c');
  EXPECT_EQ(SourceNameText(noExt).Text, noExt.left(44) + "..  ");
  EXPECT_EQ(FileExtension("/a.b/file"), "");
  EXPECT_EQ(WaterMarkCaption("/x.avi"), "Water Mark  /x.avi");
  // The caption keeps 50 characters of the name before shortening, not the 44 that SourceNameText
  // keeps.
  const QString long56 = "/" + QString(51, 'd') + ".avi";
  ASSERT_EQ(long56.size(), 56);
  EXPECT_EQ(WaterMarkCaption(long56), "Water Mark  " + long56.left(50) + "...avi  ");
}

TEST(ToolTexts, TrimmedLengthCellOfARow) {
  TlvFilesRecord row;
  row.DurationSecs = 75;
  EXPECT_EQ(TrimmedLengthText(row), "75");
  // A set trim length takes the place of DurationSecs and is cut to whole seconds, so 59.9 seconds
  // shows as 59.
  row.TrimLength = 59900000;
  EXPECT_EQ(TrimmedLengthText(row), "59");
  EXPECT_EQ(TrimmedLengthText(int64_t(999999)), "0");
}

struct TrimCase {
  const char* name;
  int64_t start, end, duration;
  int64_t trimStart, trimLength;
  std::optional<int64_t> cell;
};

TEST(TrimRange, StoresTheRangeOrFallsBackToTheWholeFile) {
  const int64_t s = 1000000, d = 60 * s;
  const TrimCase cases[] = {
      {"middle", 10 * s, 20 * s, d, 10 * s, 10 * s, 10 * s},
      {"duration 0", 0, 0, 0, 0, 0, std::nullopt},
      {"end before start", 20 * s, 10 * s, d, 20 * s, 0, d},
      {"end 0", 5 * s, 0, d, 5 * s, 0, d},
      {"end beyond the duration", 5 * s, d + 1, d, 5 * s, 0, d},
      {"whole file", 0, d, d, 0, 0, d},
      {"0.5 ms before the end from 0", 0, d - 500, d, 0, 0, d - 500},
      {"0.5 ms before the end from 10 s", 10 * s, d - 500, d, 10 * s, d - 500 - 10 * s, d - 500 - 10 * s},
      {"under a millisecond", 10 * s, 10 * s + 999, d, 10 * s, 0, 999},
      {"59.9 seconds", 0, 59900000, d, 0, 59900000, 59900000},
      {"negative start", -5, 10 * s, d, 0, 0, d},
  };
  // Both row fields start at 7 so that every case shows they were written. A stored length of 0
  // can still come with a cell. An end that is reversed, zero or past the duration gives the whole
  // duration. A range from 0 ending 0.5 ms before the end, or one shorter than a millisecond,
  // gives the length asked for. Duration 0 gives no cell.
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(c.name);
    TlvFilesRecord row;
    row.TrimStart = 7;
    row.TrimLength = 7;
    EXPECT_EQ(StoreTrimRange(c.start, c.end, c.duration, row), c.cell);
    EXPECT_EQ(row.TrimStart, c.trimStart);
    EXPECT_EQ(row.TrimLength, c.trimLength);
  }
  TlvFilesRecord row;
  EXPECT_EQ(TrimmedLengthText(*StoreTrimRange(0, 59900000, d, row)), "59");
}

TEST(CropGeometry, FitKeepsTheAspectInsideTheDestination) {
  const QRect dest(0, 0, 370, 253);
  EXPECT_EQ(FitRect(720, 576, dest), QRect(QPoint(27, 0), QPoint(342, 252)));  // margin round(26.875)
  EXPECT_EQ(FitRect(1920, 1080, dest), QRect(QPoint(0, 22), QPoint(369, 230)));
  EXPECT_EQ(FitRect(370, 253, dest), dest);
  // A 4:3 picture in a 100 x 100 destination leaves 25 spare rows, 12 above and 12 below. That
  // makes it 76 high at y 32.
  EXPECT_EQ(FitRect(320, 240, QRect(10, 20, 100, 100)), QRect(10, 32, 100, 76));
}

struct CropCase {
  const char* name;
  TViewCrop view;
  int sourceWidth, sourceHeight, fullWidth, fullHeight;
  int top, left, bottom, right;
};

TEST(CropGeometry, StoresEvenSourcePixels) {
  const CropCase cases[] = {
      {"368 wide preview of 720", {0, 0, 10, 0}, 720, 576, 368, 250, 0, 20, 0, 0},
      {"odd at scale 1", {7, 7, 7, 7}, 368, 250, 368, 250, 6, 6, 6, 6},
      {"equal heights unscaled", {9, 4, 3, 3}, 720, 250, 368, 250, 8, 6, 4, 6},
      {"half to even", {5, 0, 0, 0}, 400, 300, 400, 200, 8, 0, 0, 0},  // 7.5 -> 8
      {"half to even, down", {0, 0, 0, 0}, 400, 300, 400, 200, 0, 0, 0, 0},
      {"no picture", {0, 0, 0, 0}, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  // The view crop values are stored as given. The frame crop values are scaled to the source and
  // kept even: 10 in a 368-wide preview of 720 is about 19.6 and is stored as 20.
  for (const CropCase& c : cases) {
    SCOPED_TRACE(c.name);
    TlvFilesRecord row;
    StoreCrop(c.view, c.sourceWidth, c.sourceHeight, c.fullWidth, c.fullHeight, row);
    EXPECT_EQ(row.ViewCropTop, c.view.Up);
    EXPECT_EQ(row.ViewCropBottom, c.view.Down);
    EXPECT_EQ(row.ViewCropLeft, c.view.Left);
    EXPECT_EQ(row.ViewCropRight, c.view.Right);
    EXPECT_EQ(row.FrameCropTop, c.top);
    EXPECT_EQ(row.FrameCropLeft, c.left);
    EXPECT_EQ(row.FrameCropBottom, c.bottom);
    EXPECT_EQ(row.FrameCropRight, c.right);
  }
}

TEST(CropGeometry, ZoomModesThroughTheTwoEntryList) {
  const std::pair<const char*, const char*> cases[] = {
      {"full", "full"}, {"lbox", "lbox"}, {"orig", "orig"}, {"cent", "cent"},
      {"", "full"},     {"pan", "full"},  {"center", "full"}};
  // The four known modes come back unchanged from the round trip. Any other stored text, the empty
  // one included, has to end up as full.
  for (const auto& [stored, after] : cases) {
    SCOPED_TRACE(stored);
    const std::string chosen = ZoomModeOfEntry(ZoomEntryOfMode(stored));
    EXPECT_EQ(chosen.empty() ? std::string(stored) : chosen, after);
  }
}

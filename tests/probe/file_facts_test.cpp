/*
 * Unit tests of the file-facts text helpers, which turn names, durations, rates and counts into
 * display strings and need no media libraries. Each table feeds plain values to one helper and
 * compares the exact string, so the cut-off lengths, decimals and empty results for unknown or
 * non-positive input are fixed here.
 */
#include "probe/file_facts.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Joins count copies of text; a count of zero or less gives an empty string.
std::string Repeat(const std::string& text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// Names of up to 45 characters are kept. Longer ones keep their first 40 characters, followed by
// "..." and the extension and two spaces, or by ".." and two spaces when there is no extension.
// For example, 42 b plus ".mp4" is 46 characters and becomes 40 b plus "...mp4  ".
TEST(FileFacts, LongNamesAreShortenedAroundTheExtension) {
  const std::string forty(40, 'a');
  const struct {
    std::string Name;
    std::string Shown;
  } cases[] = {
      {"clip.mp4", "clip.mp4"},
      {std::string(41, 'b') + ".mp4", std::string(41, 'b') + ".mp4"},      // 45 characters
      {std::string(42, 'b') + ".mp4", std::string(40, 'b') + "...mp4  "},  // 46 characters
      {forty + std::string(16, 'c') + ".avi", forty + "...avi  "},         // 60 characters
      {forty + std::string(10, 'c'), forty + "..  "},                      // no extension
      // Characters, not bytes: 45 two-byte letters stay, 46 are cut after 40.
      {Repeat("\xC3\xA9", 45), Repeat("\xC3\xA9", 45)},
      {Repeat("\xC3\xA9", 46) + ".mp4", Repeat("\xC3\xA9", 40) + "...mp4  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ShortDisplayName(c.Name), c.Shown);
  }
}

TEST(FileFacts, DurationFrameRateAndNumbers) {
  // Microseconds become seconds with three decimals, cut rather than rounded: 999 us gives 0.000,
  // not 0.001. A negative value means unknown and gives empty text.
  EXPECT_EQ(DurationText(83'500'000), "83.500 Second");
  EXPECT_EQ(DurationText(2'000'000), "2.000 Second");
  EXPECT_EQ(DurationText(999), "0.000 Second");
  EXPECT_EQ(DurationText(3'725'040'000), "3725.040 Second");
  EXPECT_EQ(DurationText(-1), "");

  // The rate is shown with up to three decimals and trailing zeros dropped: 30000/1001 is
  // 29.97002… and shows as "29.97", while 24000/1001 shows as "23.976". A zero or negative part
  // gives empty text.
  EXPECT_EQ(FramesPerSecondText(25, 1), "25");
  EXPECT_EQ(FramesPerSecondText(30000, 1001), "29.97");
  EXPECT_EQ(FramesPerSecondText(24000, 1001), "23.976");
  EXPECT_EQ(FramesPerSecondText(25, 2), "12.5");
  EXPECT_EQ(FramesPerSecondText(0, 1), "");
  EXPECT_EQ(FramesPerSecondText(25, 0), "");
  EXPECT_EQ(FramesPerSecondText(-1, -1), "");

  // Zero and negative values count as unknown and give empty text.
  EXPECT_EQ(PositiveNumberText(128000), "128000");
  EXPECT_EQ(PositiveNumberText(0), "");
  EXPECT_EQ(PositiveNumberText(-1), "");
}

TEST(FileFacts, TotalFramesFromTheStoredCountElseDurationTimesRate) {
  // Builds a stream whose only set fields are the ones TotalFrameText reads.
  const auto video = [](int64_t count, int64_t streamUs, int num, int den) {
    TVideoStreamInfo v;
    v.FrameCount = count;
    v.DurationUs = streamUs;
    v.FrameRateNum = num;
    v.FrameRateDen = den;
    return v;
  };
  // A stored count wins. Without one, duration times rate is used, with the stream's 2 s preferred
  // to the file's 9 s, so 2 * 25 = 50.
  EXPECT_EQ(TotalFrameText(video(123, 2'000'000, 25, 1), 9'000'000), "123");
  EXPECT_EQ(TotalFrameText(video(-1, 2'000'000, 25, 1), 9'000'000), "50");
  EXPECT_EQ(TotalFrameText(video(-1, -1, 25, 1), 3'000'000), "75") << "the file's duration without the stream's";
  // 10.01 s * 30000/1001 = 300. With no duration or no rate at all, the result is empty.
  EXPECT_EQ(TotalFrameText(video(-1, 10'010'000, 30000, 1001), -1), "300");
  EXPECT_EQ(TotalFrameText(video(-1, -1, 25, 1), -1), "");
  EXPECT_EQ(TotalFrameText(video(-1, 2'000'000, 0, 0), -1), "");
}

// The format is the text after "Audio: " on the first audio line, up to the first comma or the end
// of the line. A later audio line and earlier video lines are ignored.
TEST(FileFacts, AudioFormatIsTheCodecOfTheFirstAudioLine) {
  const struct {
    const char* Info;
    const char* Format;
  } cases[] = {
      {"Stream #0, 1/25: Video: h264, yuv420p\nStream #1, 1/44100: Audio: aac (LC) (mp4a / 0x6134706D), "
       "44100 Hz, mono\nStream #2: Audio: mp3, 48000 Hz\n",
       "aac (LC) (mp4a / 0x6134706D)"},
      {"Stream #0: Audio: pcm_s16le\nDuration: 2\n", "pcm_s16le"},
      {"Stream #0: Audio: flac", "flac"},
      {"Stream #0: Video: h264\n", ""},
      {"Audio:", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Info);
    EXPECT_EQ(FirstAudioFormat(c.Info), c.Format);
  }
}

}  // namespace
}  // namespace tavo

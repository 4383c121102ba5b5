/*
 * Checks the text helpers against fixed tables. They turn microsecond durations into clock text,
 * byte counts into sized units and library error codes into a name-prefixed message, and they name
 * media types, metadata keys and codecs. Each table loop streams the failing input beside the
 * mismatch. The error and codec tests run only after REQUIRE_LIBRARIES.
 */
#include "media/text_utils.h"

#include <gtest/gtest.h>

#include "media/ffapi.h"
#include "support/libraries.h"

using namespace tavo;

// 3723456789 us is 3723 s, so 1 h 2 min 3 s, with 456789 us left that prints as .456; 999 and
// 59999999 show that fractions are cut off, not rounded, hours grow past two digits, and
// AV_NOPTS_VALUE prints N/A.
TEST(TextUtils, FormatDuration) {
  const struct {
    int64_t Us;
    const char* Text;
  } cases[] = {{3723456789LL, "01:02:03.456"}, {360000000000LL, "100:00:00.000"}, {0, "00:00:00.000"},
               {999, "00:00:00.000"},          {59999999, "00:00:59.999"},      {AV_NOPTS_VALUE, "N/A"}};
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.Us), c.Text) << c.Us;
}

// A unit is kept up to exactly 1024 of it: 1024 stays bytes and 1025 becomes 1.00 KB, 1048576 is
// still 1024.00 KB, and a negative count stays in bytes.
TEST(TextUtils, FormatFileSize) {
  const struct {
    int64_t Bytes;
    const char* Text;
  } cases[] = {{0, "0 Byte"},           {1024, "1024 Byte"},         {1025, "1.00 KB"},
               {1048576, "1024.00 KB"}, {1048577, "1.00 MB"},        {1073741824LL, "1024.00 MB"},
               {int64_t(5) << 30, "5.00 GB"}, {-1, "-1 Byte"}};
  for (const auto& c : cases) EXPECT_EQ(FormatFileSize(c.Bytes), c.Text) << c.Bytes;
}

// The name comes first, then a colon and the message; EINVAL is expected to read like invalid
// data, and a code without text falls back to its number.
TEST(TextUtils, ErrorText) {
  REQUIRE_LIBRARIES();
  const struct {
    int Code;
    const char* Text;
  } cases[] = {
      {AVERROR(ENOENT), "f: No such file or directory"},
      {AVERROR_INVALIDDATA, "f: Invalid data found when processing input"},
      {AVERROR(EINVAL), "f: Invalid data found when processing input"},
      {AVERROR_EOF, "f: End of file"},
      {AVERROR_PATCHWELCOME, "f: Not yet implemented in FFmpeg"},
      {-1163346256, "f: Not yet implemented in FFmpeg"},
      {AVERROR_PROTOCOL_NOT_FOUND, "f: Unsupported network protocol"},
      {AVERROR(ENOSPC), "f: No space left on device"},  // the library's own text
      {-123456, "f: Error number -123456 occurred"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorText("f", c.Code), c.Text) << c.Code;
}

// Values outside the known media types give Unknown; metadata keys are mapped only on an exact,
// case-sensitive match and otherwise pass through.
TEST(TextUtils, MediaTypeAndMetadataNames) {
  EXPECT_EQ(MediaTypeName(AVMEDIA_TYPE_VIDEO), "Video");
  EXPECT_EQ(MediaTypeName(AVMEDIA_TYPE_AUDIO), "Audio");
  EXPECT_EQ(MediaTypeName(AVMEDIA_TYPE_SUBTITLE), "Subtitle");
  EXPECT_EQ(MediaTypeName(AVMEDIA_TYPE_ATTACHMENT), "Attachment");
  EXPECT_EQ(MediaTypeName(99), "Unknown");
  EXPECT_EQ(MetadataKeyName("TIT2"), "title");
  EXPECT_EQ(MetadataKeyName("TRK"), "track");
  EXPECT_EQ(MetadataKeyName("tit2"), "tit2") << "exact comparison";
  EXPECT_EQ(MetadataKeyName("encoder"), "encoder");
}

// The name carries the long name in parentheses only when there is one; with AV_CODEC_ID_NONE the
// tag is shown as four characters and as hex, where MKTAG puts 'a' (0x61) in the low byte.
TEST(TextUtils, CodecDescription) {
  REQUIRE_LIBRARIES();
  AVCodecParameters* par = ff::avcodec_parameters_alloc();
  par->codec_id = AV_CODEC_ID_H264;
  EXPECT_EQ(CodecDescription(par, false), "h264(H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10)");
  par->codec_id = AV_CODEC_ID_MPEG2TS;
  EXPECT_EQ(CodecDescription(par, false), "mpeg2ts");
  par->codec_id = AV_CODEC_ID_NONE;
  par->codec_tag = MKTAG('a', 'b', 'c', 'd');
  EXPECT_EQ(CodecDescription(par, false), "abcd / 0x64636261");
  ff::avcodec_parameters_free(&par);
}

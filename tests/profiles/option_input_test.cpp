#include "profiles/option_input.h"

#include <gtest/gtest.h>

#include <optional>

#include "profiles/encoder_tuning.h"

namespace tavo {
namespace {

TEST(OptionInput, NumericBoxesTakeDigitsAndBackspaceOnly) {
  for (char32_t key : {U'0', U'5', U'9', kBackspaceKey}) EXPECT_TRUE(NumericKeyAccepted(key)) << int(key);
  for (char32_t key : {U'a', U'x', U'.', U'-', U' ', U'\u00e9'}) EXPECT_FALSE(NumericKeyAccepted(key)) << int(key);
}

TEST(OptionInput, FrameSizeKeys) {
  struct TCase {
    const char* Text;
    char32_t Key;
    bool Accepted;
  };
  const TCase cases[] = {
      {"", U'q', true},           // an empty box takes any first key
      {"", U'-', true},           //
      {"320", U'x', true},        // the first "x"
      {"320x", U'x', false},      // a second one
      {"320x240", U'x', false},   //
      {"320", U'X', false},       // only the small letter
      {"320x", U'2', true},       //
      {"320x", kBackspaceKey, true},
      {"320", U' ', false},
      {"as", U's', false},        // typing "as source" needs the list
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FrameSizeKeyAccepted(c.Text, c.Key), c.Accepted) << c.Text << " + " << int(c.Key);
}

TEST(OptionInput, RateTexts) {
  struct TCase {
    const char* Text;
    bool Whole;
    bool Decimal;
  };
  const TCase cases[] = {
      {"768", true, true},     {"0", true, true},          {"as source", true, true}, {"7.5", false, true},
      {".5", false, true},     {"96.", false, true},       {"", false, false},        {".", false, false},
      {"1.2.3", false, false}, {"12a", false, false},      {"-5", false, false},      {" 96", false, false},
      {"As Source", false, false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(IsWholeOrAsSource(c.Text), c.Whole) << c.Text;
    EXPECT_EQ(IsDecimalOrAsSource(c.Text), c.Decimal) << c.Text;
  }
}

TEST(OptionInput, FrameSizeCheck) {
  struct TCase {
    const char* Text;
    TFrameSizeVerdict Verdict;
    const char* Corrected;
  };
  const TCase cases[] = {
      {"320x240", fsValid, ""},
      {"as source", fsAsSource, ""},
      {"AS SOURCE 1", fsAsSource, ""},
      {"321x241", fsCorrected, "320x240"},
      {"0x0", fsCorrected, "2x2"},
      {"0x480", fsCorrected, "2x480"},
      {"1x1", fsCorrected, "2x2"},
      {"320", fsInvalid, ""},
      {"", fsInvalid, ""},
      {"x240", fsInvalid, ""},
      {"320x", fsInvalid, ""},
      {"axb", fsInvalid, ""},
      {"-320x240", fsInvalid, ""},          // a size is never negative
      {"99999999999x2", fsInvalid, ""},     // beyond any integer
      {"3x2x5", fsInvalid, ""},             // split at the last "x": "3x2" is no number
  };
  for (const TCase& c : cases) {
    const TFrameSizeCheck check = CheckFrameSize(c.Text);
    EXPECT_EQ(check.Verdict, c.Verdict) << c.Text;
    EXPECT_EQ(check.Corrected, c.Corrected) << c.Text;
  }
}

// The video bit rate box's constant quality entries: chosen from the list,
// accepted when the box is left, read as the encoder's quality level.
TEST(OptionInput, QualityEntriesOfTheVideoBitRateBox) {
  const struct {
    const char* Text;
    std::optional<int> Level;
  } cases[] = {
      {"Quality 20 (high)", 20}, {"Quality 32 (small)", 32}, {"Quality 23", 23},  {"Quality 0", 0},
      {"Quality 63", 63},        {"Quality 64", {}},         {"Quality -1", {}}, {"quality 20", {}},
      {"Quality 20 high", {}},   {"Quality 20 ()", {}},      {"Quality ", {}},   {"Quality 2x", {}},
      {"Quality 20 (high", {}},  {"800", {}},                {"as source", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QualityLevel(c.Text), c.Level) << c.Text;
    const bool numberOrSource = IsWholeOrAsSource(c.Text);
    EXPECT_EQ(IsVideoBitRateText(c.Text), numberOrSource || c.Level.has_value()) << c.Text;
  }
  // Only the video bit rate box takes them.
  EXPECT_FALSE(IsWholeOrAsSource("Quality 20 (high)"));
  EXPECT_FALSE(IsDecimalOrAsSource("Quality 20 (high)"));
}

}  // namespace
}  // namespace tavo

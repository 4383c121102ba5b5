/*
 * Decides which keystrokes the option boxes let through and whether a finished entry is
 * acceptable. Key filters look at one character at a time. The text checks all build on
 * IsWholeNumberText: IsDecimalNumberText splits at a dot, and the "as source" and quality variants
 * add alternatives. CheckFrameSize parses "WxH" through ParseSide and, when a side is odd or zero,
 * proposes an even size.
 */
#include "profiles/option_input.h"

#include <algorithm>
#include <charconv>

#include "profiles/encoder_tuning.h"

namespace tavo {

namespace {

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

std::string Lower(std::string_view text) {
  std::string lower(text);
  // Only ASCII A..Z change; every other byte, UTF-8 lead bytes included, is copied as is.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
  return lower;
}

// Whole number below 2^31; none for anything else.
bool ParseSide(std::string_view text, int& value) {
  if (!IsWholeNumberText(text)) return false;
  // IsWholeNumberText has already ruled out signs and blanks, so from_chars fails here only on
  // overflow, e.g. "3000000000", and that side is rejected.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

int EvenTowardZero(int side) {
  // Truncates toward zero: 721 gives 720, and 1 gives 0, which then becomes 2.
  const int even = side - side % 2;
  return even == 0 ? 2 : even;
}

}  // namespace

bool NumericKeyAccepted(char32_t key) { return key == kBackspaceKey || IsDigit(key); }

bool FrameSizeKeyAccepted(std::string_view text, char32_t key) {
  if (text.empty()) return true;
  if (NumericKeyAccepted(key)) return true;
  // Only the first key goes unfiltered; after it, at most one lowercase "x" can be typed.
  return key == U'x' && text.find('x') == std::string_view::npos;
}

bool IsWholeNumberText(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return IsDigit(char32_t(c)); });
}

bool IsDecimalNumberText(std::string_view text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return IsWholeNumberText(text);
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = text.substr(dot + 1);
  // A lone "." has neither part. "5." and ".5" pass, and "1.2.3" fails because its fraction "2.3"
  // holds a dot.
  if (whole.empty() && fraction.empty()) return false;
  return (whole.empty() || IsWholeNumberText(whole)) && (fraction.empty() || IsWholeNumberText(fraction));
}

bool IsWholeOrAsSource(std::string_view text) { return text == "as source" || IsWholeNumberText(text); }

bool IsDecimalOrAsSource(std::string_view text) { return text == "as source" || IsDecimalNumberText(text); }

bool IsVideoBitRateText(std::string_view text) { return IsWholeOrAsSource(text) || QualityLevel(text).has_value(); }

TFrameSizeCheck CheckFrameSize(std::string_view text) {
  TFrameSizeCheck check;
  if (Lower(text).find("as source") != std::string::npos) {
    check.Verdict = fsAsSource;
    return check;
  }
  // Only a lowercase "x" separates, so "720X480" finds none and stays fsInvalid.
  const std::size_t x = text.rfind('x');
  int width = 0;
  int height = 0;
  if (x == std::string_view::npos || !ParseSide(text.substr(0, x), width) || !ParseSide(text.substr(x + 1), height))
    return check;
  if (width % 2 == 0 && height % 2 == 0 && width != 0 && height != 0) {
    check.Verdict = fsValid;
    return check;
  }
  check.Verdict = fsCorrected;
  // For "721x0", 721 becomes 720 and 0 becomes 2, giving "720x2".
  check.Corrected = std::to_string(EvenTowardZero(width)) + "x" + std::to_string(EvenTowardZero(height));
  return check;
}

}  // namespace tavo

#pragma once
// Rules for what the user may type into the option boxes and which typed
// values are accepted, shared by the option panel and the settings editor.
#include <string>
#include <string_view>

namespace tavo {

inline constexpr char32_t kBackspaceKey = U'\b';

// Bit rate and sample rate boxes: backspace and digits only.
bool NumericKeyAccepted(char32_t key);
// Frame size box: any key while the box is empty; otherwise backspace,
// digits, and "x" while the text holds no "x" yet.
bool FrameSizeKeyAccepted(std::string_view text, char32_t key);

// A non-negative whole number written with digits only.
bool IsWholeNumberText(std::string_view text);
// A whole number or one with a decimal point ("96", "7.5", ".5").
bool IsDecimalNumberText(std::string_view text);

// Accepted texts of the video bit rate and sample rate boxes (whole
// numbers or "as source") and of the audio bit rate box (also decimals).
bool IsWholeOrAsSource(std::string_view text);
bool IsDecimalOrAsSource(std::string_view text);
// The video bit rate box also takes its constant quality entries
// ("Quality 20 (high)").
bool IsVideoBitRateText(std::string_view text);

enum TFrameSizeVerdict {
  fsAsSource,   // contains "as source" in any case: nothing to check
  fsInvalid,    // no "x", or a side that is not a whole number
  fsValid,      // both sides even and above 0
  fsCorrected,  // a side odd or 0: Corrected holds the even size
};

struct TFrameSizeCheck {
  TFrameSizeVerdict Verdict = fsInvalid;
  std::string Corrected;  // fsCorrected only: width "x" height
};

// Splits at the last "x"; each side is brought toward 0 to an even number,
// 0 becoming 2.
TFrameSizeCheck CheckFrameSize(std::string_view text);

// The texts of the frame size messages.
inline constexpr char kMsgFrameSizeInvalid[] = "Frame Size is not a valid value!";
inline constexpr char kMsgFrameSizeEvenPrefix[] = "Frame Size must be a multiple of 2.\nThe correct value:";
inline constexpr char kCaptionInputError[] = "Input Error!";
inline constexpr char kMsgEnterNumerical[] = "Please enter numerical.";
inline constexpr char kMsgVideoBitRateInvalid[] = "Video BitRate is not a valid value!";
inline constexpr char kMsgSampleRateInvalid[] = "Audio SampleRate is not a valid value!";
inline constexpr char kMsgAudioBitRateInvalid[] = "Audio BitRate is not a valid value!";

}  // namespace tavo

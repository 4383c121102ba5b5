#include "profiles/encoder_tuning.h"

#include <array>
#include <charconv>
#include <utility>

namespace tavo {

namespace {

constexpr std::string_view kQualityPrefix = "Quality ";
constexpr int kHighestQualityLevel = 63;  // the widest crf range (AV1, VP9)

struct TEncoderTuning {
  std::string_view Encoder;
  std::string_view Speed;         // option lines, "\n" between them
  std::string_view QualityExtra;  // added after "crf=N"; empty for none
  bool ConstantQuality;
};

// Speeds measured on a 1080p clip on two cores: HEVC and AV1 encode in at
// most twice the time of the H.264 High profiles.
constexpr std::array<TEncoderTuning, 5> kTunings{{
    {"libx264", "", "", true},
    {"libx265", "preset=veryfast\nx265-params=log-level=error", "", true},
    {"libsvtav1", "preset=10", "", true},
    // VP9 honours crf only without a target bit rate.
    {"libvpx-vp9", "deadline=good\ncpu-used=5\nrow-mt=1", "b=0", true},
    {"libvpx", "deadline=good\ncpu-used=5", "", false},
}};

const TEncoderTuning* FindTuning(std::string_view encoder) {
  for (const TEncoderTuning& t : kTunings)
    if (t.Encoder == encoder) return &t;
  return nullptr;
}

}  // namespace

std::optional<int> QualityLevel(std::string_view choice) {
  if (!choice.starts_with(kQualityPrefix)) return std::nullopt;
  choice.remove_prefix(kQualityPrefix.size());
  const std::size_t end = choice.find(' ');
  const std::string_view number = choice.substr(0, end);
  if (end != std::string_view::npos) {
    const std::string_view note = choice.substr(end + 1);
    if (note.size() < 3 || note.front() != '(' || note.back() != ')') return std::nullopt;
  }
  int level = -1;
  const auto [last, error] = std::from_chars(number.data(), number.data() + number.size(), level);
  if (number.empty() || error != std::errc() || last != number.data() + number.size() || number.front() == '-')
    return std::nullopt;
  if (level < 0 || level > kHighestQualityLevel) return std::nullopt;
  return level;
}

std::string EncoderSpeedOptions(std::string_view encoder) {
  const TEncoderTuning* t = FindTuning(encoder);
  return t ? std::string(t->Speed) : std::string();
}

std::optional<std::string> ConstantQualityOptions(std::string_view encoder, int level) {
  const TEncoderTuning* t = FindTuning(encoder);
  if (!t || !t->ConstantQuality) return std::nullopt;
  std::string lines = "crf=" + std::to_string(level);
  if (!t->QualityExtra.empty()) lines += "\n" + std::string(t->QualityExtra);
  return lines;
}

bool OpusSampleRate(int rate) { return rate == 48000 || rate == 24000 || rate == 16000 || rate == 12000 || rate == 8000; }

}  // namespace tavo

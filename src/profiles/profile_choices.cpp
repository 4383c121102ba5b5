/*
 * Turns option-panel entries into the values stored in a profile's settings, and turns stored
 * encoder names into the names a job opens. Encoder entries are lowercased by Lower and then
 * matched by Lookup, which scans a pair table and returns the right-hand side of the first key
 * that matches. Channel entries are matched on their exact text. Volume takes two steps: the entry
 * becomes a percentage, and the percentage becomes a scale through kVolumeScales. All tables are
 * constexpr, so no state is shared.
 */
#include "profiles/profile_choices.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace tavo {

namespace {

using TPair = std::pair<std::string_view, std::string_view>;

// Left: the entry in lower case, the form Lower produces; right: the stored "paraVideoEncoder".
// Entries such as "mov" map to themselves.
constexpr std::array<TPair, 32> kVideoEncoders{{
    {"mpeg-4", "mpeg4"},
    {"xvid", "libxvid"},
    {"h264", "libx264"},
    {"3gp", "3gp"},
    {"3g2", "3g2"},
    {"mov", "mov"},
    {"wmv1", "wmv1"},
    {"wmv2", "wmv2"},
    {"wmv3", "wmv3"},
    {"flv", "flv"},
    {"swf", "swf"},
    {"msmpeg4", "msmpeg4"},
    {"msmpeg4v1", "msmpeg4v1"},
    {"msmpeg4v2", "msmpeg4v2"},
    {"mpeg1video", "mpeg1video"},
    {"mpeg2video", "mpeg2video"},
    {"h263", "h263"},
    {"h263p", "h263p"},
    {"rawvideo", "rawvideo"},
    {"rv10", "rv10"},
    {"rv20", "rv20"},
    {"dvvideo", "dvvideo"},
    {"huffyuv", "huffyuv"},
    {"ljpeg", "ljpeg"},
    {"mjpeg", "mjpeg"},
    {"svq1", "svq1"},
    {"zlib", "zlib"},
    {"h265", "libx265"},
    {"av1", "libsvtav1"},
    {"vp9", "libvpx-vp9"},
    {"vp8", "libvpx"},
    {"gif", "gif"},
}};

// The trailing blank of "pcm_mulaw " belongs to the entry.
constexpr std::array<TPair, 17> kAudioEncoders{{
    {"mp3", "libmp3lame"},
    {"ogg", "vorbis"},
    {"mp2", "mp2"},
    {"aac", "libfaac"},
    {"ac-3", "ac3"},
    {"flac", "libflac"},
    {"amr_nb", "libopencore_amrnb"},
    {"pcm_s16", "pcm_s16le"},
    {"pcm_u16", "pcm_u16le"},
    {"pcm_alaw", "pcm_alaw"},
    {"pcm_mulaw ", "pcm_mulaw"},
    {"adpcm_ms", "adpcm_ms"},
    {"adpcm_ima_wav", "adpcm_ima_wav"},
    {"wma1", "wmav1"},
    {"wma2", "wmav2"},
    {"opus", "libopus"},
    {"alac", "alac"},
}};

// A job names these encoders itself; every other stored name leaves the
// encoder to the output container.
constexpr std::array<std::string_view, 26> kJobVideoCodecs{
    "mpeg4",   "libxvid",   "mpeg1video", "mpeg2video", "msmpeg4", "msmpeg4v1", "msmpeg4v2",
    "huffyuv", "dvvideo",   "rawvideo",   "h263p",      "h263",    "rv10",      "rv20",
    "ljpeg",   "mjpeg",     "svq1",       "zlib",       "wmv1",    "wmv2",      "libx264",
    "libx265", "libsvtav1", "libvpx-vp9", "libvpx",     "gif"};

// Without an AMR-NB encoder here, AAC takes its place.
constexpr std::array<TPair, 5> kRenamedEncoders{{
    {"libfaac", "aac"},
    {"libflac", "flac"},
    {"vorbis", "libvorbis"},
    {"libopencore_amrnb", "aac"},
    {"libamr_nb", "aac"},
}};

// The scale is the percentage times 256/100: 75 gives 192 and 350 gives 896. Only these twelve
// percentages have a scale.
constexpr std::array<std::pair<int, std::string_view>, 12> kVolumeScales{{
    {25, "64"},
    {50, "128"},
    {75, "192"},
    {100, "256"},
    {125, "320"},
    {150, "384"},
    {175, "448"},
    {200, "512"},
    {250, "640"},
    {300, "768"},
    {350, "896"},
    {400, "1024"},
}};

// Folds only ASCII A–Z; every other byte, including non-ASCII ones, passes through unchanged, so
// the result does not depend on the locale.
std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
  return lower;
}

// Linear scan with an exact, case-sensitive comparison, so callers lowercase the key first.
// Returns none when no key equals it.
template <std::size_t N>
std::optional<std::string> Lookup(const std::array<TPair, N>& table, std::string_view key) {
  for (const auto& [from, to] : table)
    if (from == key) return std::string(to);
  return std::nullopt;
}

}  // namespace

// "XVID" becomes "xvid" and then "libxvid".
std::optional<std::string> VideoEncoderParameter(std::string_view entry) {
  return Lookup(kVideoEncoders, Lower(entry));
}

// Lowercasing does not trim, so "PCM_MULAW" finds nothing, while "PCM_MULAW " with its blank gives
// "pcm_mulaw".
std::optional<std::string> AudioEncoderParameter(std::string_view entry) {
  return Lookup(kAudioEncoders, Lower(entry));
}

// Case-insensitive like VideoEncoderParameter, so "H264" counts.
bool IsH264Entry(std::string_view videoEncoderEntry) { return Lower(videoEncoderEntry) == "h264"; }

std::optional<std::string> ChannelParameter(std::string_view entry) {
  if (entry == "as source") return std::string("as source");
  if (entry == "mono 1 channel") return std::string("1");
  if (entry == "stereo 2 channels") return std::string("2");
  return std::nullopt;
}

// The last character is dropped without checking that it is "%": "50%" gives 50 and "+75%" gives
// 75. A lone "%" gives none, and so does a number out of int range, because from_chars reports an
// error for it.
std::optional<int> VolumeEntryPercent(std::string_view entry) {
  if (entry.empty()) return std::nullopt;
  const std::string_view number = entry.substr(0, entry.size() - 1);
  int value = 0;
  const char* first = number.data();
  const char* last = first + number.size();
  if (first != last && *first == '+') ++first;  // a sign is part of a decimal integer
  const auto [end, error] = std::from_chars(first, last, value);
  if (number.empty() || error != std::errc() || end != last) return std::nullopt;
  return value;
}

// Exact match without rounding: 60 gives none.
std::optional<std::string> VolumeScaleOfPercent(int percent) {
  for (const auto& [p, scale] : kVolumeScales)
    if (p == percent) return std::string(scale);
  return std::nullopt;
}

// "150%" gives 150, which gives "384".
std::optional<std::string> VolumeParameter(std::string_view entry) {
  const std::optional<int> percent = VolumeEntryPercent(entry);
  if (!percent) return std::nullopt;
  return VolumeScaleOfPercent(*percent);
}

// Case-sensitive comparison of the stored value: "libx264" gives "libx264" and "mov" gives an
// empty string.
std::string JobVideoCodec(std::string_view videoEncoderParameter) {
  for (std::string_view name : kJobVideoCodecs)
    if (name == videoEncoderParameter) return std::string(name);
  return {};
}

// The lookup is exact, so a name with surrounding blanks is not renamed. "libmp3lame" comes back
// as it was.
std::string EncoderInThisBuild(std::string_view name) {
  return Lookup(kRenamedEncoders, name).value_or(std::string(name));
}

}  // namespace tavo

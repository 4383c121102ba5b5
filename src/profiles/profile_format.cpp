/*
 * Reads a profile's "formatInfo" section into TProfileFormat and checks whether the section is
 * usable. ReadProfileFormat reads the section once and then looks keys up ignoring case. Each of
 * the nine lists is split by SplitChoiceList and gets its default position. The H.264 extras that
 * are present are kept as raw text, and H264ExtrasToCopy later filters them by value.
 * ProfileSectionProblem works on its own, checking that the file is readable, that the section
 * exists and that four keys are present.
 */
#include "profiles/profile_format.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "profiles/settings_file.h"

namespace tavo {

// Must follow the TOptionList order, since Lists is indexed by it. For the first three lists an
// empty value is one empty choice; for the rest it disables the box.
const std::array<TOptionListKeys, kOptionListCount> kOptionListKeys{{
    {kFormatKeyVideoSize, kKeyIVideoSize, kKeyParaVideoSize, false},
    {kFormatKeyVideoBitRate, kKeyIVideoBitRate, kKeyParaVideoBitRate, false},
    {kFormatKeyFrameRate, kKeyIFrameRate, kKeyParaFrameRate, false},
    {kFormatKeyVideoEncoder, kKeyIVideoEncoder, kKeyParaVideoEncoder, true},
    {kFormatKeyAudioBitRate, kKeyIAudioBitRate, kKeyParaAudioBitRate, true},
    {kFormatKeySampleRate, kKeyISampleRate, kKeyParaSampleRate, true},
    {kFormatKeyAudioEncoder, kKeyIAudioEncoder, kKeyParaAudioEncoder, true},
    {kFormatKeyChannel, kKeyIChannel, kKeyParaChannel, true},
    {kFormatKeyVolume, kKeyIVolume, kKeyParaVolume, true},
}};

// This order decides the order of H264Extras, and so the order in which the extras are copied.
const std::array<std::string_view, 7> kH264ExtraKeys{
    kKeyParaBitExact, kKeyParaMaxBitrate, kKeyParaBufferSize, kKeyParaLevel, kKeyParaQscale, kKeyParaGop, kKeyParaCoder,
};

namespace {

// Accepts one leading "+", which from_chars alone rejects: "+5" gives 5. An empty text, a lone
// "+", "5a" and out-of-range numbers give none.
std::optional<int> ParseInteger(std::string_view text) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  int value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (first == last || error != std::errc() || end != last) return std::nullopt;
  return value;
}

// Folds ASCII letters only, and the sizes must be equal first, so "True" equals "true" but "true "
// does not.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = (a[i] >= 'A' && a[i] <= 'Z') ? char(a[i] - 'A' + 'a') : a[i];
    const char y = (b[i] >= 'A' && b[i] <= 'Z') ? char(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// "a,,b," gives {"a", "", "b", ""}. An empty value without emptyDisables gives {""}. "null" is
// matched case-sensitively, so "NULL" is a one-item list.
std::optional<std::vector<std::string>> SplitChoiceList(std::string_view value, bool emptyDisables) {
  if (value == kNullValue || (emptyDisables && value.empty())) return std::nullopt;
  std::vector<std::string> items;
  for (;;) {
    const std::size_t comma = value.find(',');
    items.emplace_back(value.substr(0, comma));
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return items;
}

std::optional<std::string> TChoiceList::DefaultItem() const {
  // A negative or past-the-end position gives none instead of an out-of-range access.
  if (!Enabled || DefaultPosition < 0 || DefaultPosition >= static_cast<int>(Items.size())) return std::nullopt;
  return Items[DefaultPosition];
}

TProfileFormat ReadProfileFormat(const TIniFile& formatFile, int number) {
  const std::string section = FormatInfoSection(number);
  TProfileFormat format;
  format.Number = number;
  // One reading of the file for the whole section.
  const auto values = formatFile.ReadSectionValues(section);
  // Returns the first key equal to the one asked for, ignoring case, so a later duplicate key is
  // never seen.
  auto find = [&](std::string_view key) -> const std::string* {
    for (const auto& [k, v] : values)
      if (strcasecmp(k.c_str(), std::string(key).c_str()) == 0) return &v;
    return nullptr;
  };
  auto text = [&](std::string_view key, std::string_view def) {
    const std::string* v = find(key);
    return v ? *v : std::string(def);
  };
  // With no section, everything except Format and FileExt keeps its default, and every list stays
  // disabled.
  format.SectionFound = formatFile.SectionExists(section);
  if (!format.SectionFound) {
    format.Format = kNullValue;
    format.FileExt = kDefaultFileExt;
    return format;
  }
  format.Format = text(kFormatKeyFormat, kNullValue);
  format.FileExt = text(kFormatKeyFileExt, kDefaultFileExt);
  format.VideoTag = text(kFormatKeyVideoTag, "");
  format.VideoPreset = text(kFormatKeyVideoPreset, "");
  // Only a value IniInteger reads as 1 turns the flag on; any other value leaves it off.
  format.FastStart = IniInteger(text(kFormatKeyFastStart, ""), 0) == 1;
  format.KeepOrientation = IniInteger(text(kFormatKeyKeepOrientation, ""), 0) == 1;
  format.KeepHdr = IniInteger(text(kFormatKeyKeepHdr, ""), 0) == 1;
  for (int l = 0; l < kOptionListCount; ++l) {
    const TOptionListKeys& keys = kOptionListKeys[l];
    TChoiceList& list = format.Lists[l];
    // A missing list key reads as "null", which disables that list.
    auto items = SplitChoiceList(text(keys.ListKey, kNullValue), keys.EmptyDisables);
    list.Enabled = items.has_value();
    if (items) list.Items = std::move(*items);
    // The position is stored as read, without clamping; DefaultItem checks the range later.
    list.DefaultPosition = IniInteger(text(keys.PositionKey, ""), 0);
  }
  // Extras missing from the section are left out instead of being stored empty.
  for (std::string_view key : kH264ExtraKeys)
    if (const std::string* v = find(key)) format.H264Extras.emplace_back(std::string(key), *v);
  return format;
}

std::string ProfileSectionProblem(const TIniFile& formatFile, int number) {
  // Checks read permission on the file itself, so the reason carries the system's error text.
  if (::access(formatFile.FileName().c_str(), R_OK) != 0) return std::string("cannot be read: ") + std::strerror(errno);
  const std::string section = FormatInfoSection(number);
  if (!formatFile.SectionExists(section)) return "has no section [" + section + "]";
  const auto values = formatFile.ReadSectionValues(section);
  // Every section says its container and both encoder lists ("null" for none).
  for (std::string_view key : {kFormatKeyFormat, kFormatKeyFileExt, kFormatKeyVideoEncoder, kFormatKeyAudioEncoder}) {
    bool found = false;
    // Only the key names are checked, ignoring case; an empty value such as "Format=" still
    // passes.
    for (const auto& [k, v] : values) found |= EqualsNoCase(k, key);
    if (!found) return "lacks \"" + std::string(key) + "\" in section [" + section + "]";
  }
  return {};
}

std::vector<std::pair<std::string, std::string>> H264ExtrasToCopy(const TProfileFormat& format) {
  std::vector<std::pair<std::string, std::string>> copied;
  for (const auto& [key, value] : format.H264Extras) {
    bool copy = false;
    // "TRUE" is copied, while "1" is not.
    if (key == kKeyParaBitExact) {
      copy = EqualsNoCase(value, "true");
    } else {
      const std::optional<int> number = ParseInteger(value);
      // paraCoder "0" is copied; every other extra needs a value above 0, so "0", "-1" or "auto"
      // drops it. paraGop "250" is copied.
      copy = number && (key == kKeyParaCoder ? *number >= 0 : *number > 0);
    }
    if (copy) copied.emplace_back(key, value);
  }
  return copied;
}

}  // namespace tavo

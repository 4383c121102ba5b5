/*
 * Works out the values a profile converts with. ProfileValue first takes a value stored in the
 * profile's settings section. Failing that, it takes the format's default choice as translated by
 * the profile_choices functions, and failing that, the job default passed in. ReadProfileValues
 * does this for each field. It reads the audio encoder after the video encoder, because the audio
 * fallback depends on whether there is video.
 */
#include "profiles/profile_values.h"

#include "profiles/profile_choices.h"
#include "profiles/settings_file.h"

namespace tavo {

// Video is present when the encoder value holds any character other than a blank or a tab; an
// empty or all-blank value means audio only.
bool TProfileValues::HasVideo() const { return VideoEncoder.find_first_not_of(" \t") != std::string::npos; }

std::optional<std::string> StoredProfileValue(const TIniFile& settings, int number, std::string_view key) {
  const std::string section = FormatInfoSection(number);
  // Whether the key exists decides, not its content, so a stored empty value overrides the
  // default.
  if (!settings.ValueExists(section, key)) return std::nullopt;
  return settings.ReadString(section, key, "");
}

std::optional<std::string> DefaultProfileValue(const TProfileFormat& format, TOptionList list) {
  const std::optional<std::string> entry = format.List(list).DefaultItem();
  // An empty default choice, like a missing one, falls through to the caller's fallback.
  if (!entry || entry->empty()) return std::nullopt;
  switch (list) {
    case olVideoEncoder:
      return VideoEncoderParameter(*entry);
    case olAudioEncoder:
      return AudioEncoderParameter(*entry);
    case olChannel:
      return ChannelParameter(*entry);
    case olVolume:
      return VolumeParameter(*entry);
    default:
      // Other lists store the entry text unchanged.
      return entry;
  }
}

std::string ProfileValue(const TIniFile& settings, const TProfileFormat& format, TOptionList list,
                         std::string_view fallback) {
  if (auto stored = StoredProfileValue(settings, format.Number, kOptionListKeys[list].ValueKey)) return *stored;
  // An encoder, channel or volume entry that cannot be translated gives none here, and so ends up
  // as the fallback.
  if (auto chosen = DefaultProfileValue(format, list)) return *chosen;
  return std::string(fallback);
}

int ProfilePosition(const TIniFile& settings, const TProfileFormat& format, TOptionList list) {
  const std::string section = FormatInfoSection(format.Number);
  const std::string_view key = kOptionListKeys[list].PositionKey;
  // Two readings with different defaults agree only on a stored integer.
  const int stored = settings.ReadInteger(section, key, 0);
  if (stored == settings.ReadInteger(section, key, 1)) return stored;
  // For example, a stored "3" reads as 3 both times and is used, while a missing key or "abc"
  // reads 0 and then 1, so the format's position is used.
  return format.List(list).DefaultPosition;
}

TProfileValues ReadProfileValues(const TIniFile& settings, const TProfileFormat& format) {
  TProfileValues v;
  v.VideoSize = ProfileValue(settings, format, olVideoSize, kJobDefaultVideoSize);
  v.VideoBitRate = ProfileValue(settings, format, olVideoBitRate, kJobDefaultVideoBitRate);
  v.FrameRate = ProfileValue(settings, format, olFrameRate, kJobDefaultFrameRate);
  v.VideoEncoder = ProfileValue(settings, format, olVideoEncoder, kJobDefaultVideoEncoder);
  // Zoom has no choice list, so only a stored value or the job default applies.
  v.Zoom = StoredProfileValue(settings, format.Number, kKeyParaZoom).value_or(kJobDefaultZoom);
  v.SampleRate = ProfileValue(settings, format, olSampleRate, kJobDefaultSampleRate);
  v.AudioBitRate = ProfileValue(settings, format, olAudioBitRate, kJobDefaultAudioBitRate);
  // Depends on v.VideoEncoder, which is already set above.
  v.AudioEncoder = ProfileValue(settings, format, olAudioEncoder,
                                v.HasVideo() ? kJobDefaultAudioEncoder : kJobDefaultAudioOnlyEncoder);
  v.Channel = ProfileValue(settings, format, olChannel, kJobDefaultChannel);
  v.Volume = ProfileValue(settings, format, olVolume, kJobDefaultVolume);
  return v;
}

TProfileValues ReadProfileValues(const TIniFile& settings, const TIniFile& formatFile, int number) {
  return ReadProfileValues(settings, ReadProfileFormat(formatFile, number));
}

}  // namespace tavo

#pragma once
// What a choice of the option panel stands for: the values written to a
// profile's settings for encoder, channel and volume entries, and the encoder
// a job finally opens for a stored encoder name.
#include <optional>
#include <string>
#include <string_view>

namespace tavo {

// "paraVideoEncoder" for a video encoder entry, compared without regard to
// case ("MPEG-4" -> "mpeg4", "H264" -> "libx264"); none for unknown entries.
std::optional<std::string> VideoEncoderParameter(std::string_view entry);
// "paraAudioEncoder" for an audio encoder entry ("AAC" -> "libfaac").
std::optional<std::string> AudioEncoderParameter(std::string_view entry);
// True for the entry that also brings the profile's H.264 extras along.
bool IsH264Entry(std::string_view videoEncoderEntry);

// "paraChannel" for "as source", "mono 1 channel", "stereo 2 channels"
// (exact text); none for anything else.
std::optional<std::string> ChannelParameter(std::string_view entry);

// A volume entry's percentage: the entry without its last character (the
// "%") as a decimal integer; none when that is not one.
std::optional<int> VolumeEntryPercent(std::string_view entry);
// "paraVolume" for a percentage: 256 is unchanged, so 100 -> "256" and
// 50 -> "128"; none for percentages the volume table does not list.
std::optional<std::string> VolumeScaleOfPercent(int percent);
// Both steps at once; none when either gives none.
std::optional<std::string> VolumeParameter(std::string_view entry);

// The encoder a job names for a stored "paraVideoEncoder": the value itself
// for the encoders a job selects by name, empty for the others ("mov",
// "3gp", "3g2", "flv", "swf", "wmv3", ...), which leave the choice to the
// output container.
std::string JobVideoCodec(std::string_view videoEncoderParameter);

// Stored encoder names that this FFmpeg build provides under another name
// ("libfaac" -> "aac", "libflac" -> "flac", "vorbis" -> "libvorbis", and
// AAC for the AMR-NB names, which it lacks); any other name comes back
// unchanged.
std::string EncoderInThisBuild(std::string_view name);

}  // namespace tavo

#pragma once
// Texts shared by the probe, the engine and the player.
#include <cstdint>
#include <string>

struct AVCodecParameters;

namespace tavo {

// name + ": " + the text of a library error code.
std::string ErrorText(const std::string& name, int code);
// "hh:mm:ss.mmm" (hours not wrapped), "N/A" for the libraries' no-value mark.
std::string FormatDuration(int64_t microseconds);
std::string FormatFileSize(int64_t bytes);
// "H:MM:SS", rounded to whole seconds (hours without leading zeros).
std::string ClockText(double seconds);
// The decoder's (or encoder's) short name, with its long name in brackets.
std::string CodecDescription(const AVCodecParameters* par, bool encoder);
std::string MediaTypeName(int mediaType);
std::string MetadataKeyName(const std::string& key);

}  // namespace tavo

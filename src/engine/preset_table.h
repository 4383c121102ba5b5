#pragma once
// The x264 presets compiled into the engine: named lists of key=value lines
// that ApplyPreset hands to the option sets one line at a time.
#include <span>
#include <string_view>

namespace tavo {

struct TOptionsPreset {
  std::string_view Name;
  std::string_view Text;  // key=value lines, each ended by a line feed
};

// Every built-in preset in table order. Presets that share a text point at the
// same characters.
std::span<const TOptionsPreset> BuiltinPresets();

// The built-in preset of that name, ignoring case; null when there is none.
const TOptionsPreset* FindBuiltinPreset(std::string_view name);

}  // namespace tavo

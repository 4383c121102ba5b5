#pragma once
// What a job tells the encoders of the newer profiles beyond the common
// fields: their default speed, and constant quality chosen in the video bit
// rate box ("Quality 23") instead of a bit rate.
#include <optional>
#include <string>
#include <string_view>

namespace tavo {

// The level of a quality choice: "Quality " and a whole number from 0 to 63,
// optionally followed by a blank and a note in brackets ("Quality 20 (high)").
// None for anything else (bit rates, "as source").
std::optional<int> QualityLevel(std::string_view choice);

// Extra option lines that set the encoder's speed for the profiles' default
// (a preset fit for two cores, quiet encoder logs); empty for encoders that
// are left at their own defaults.
std::string EncoderSpeedOptions(std::string_view encoder);

// Extra option lines asking the encoder for constant quality `level`
// (its constant-rate factor); none when the encoder has no such mode.
std::optional<std::string> ConstantQualityOptions(std::string_view encoder, int level);

// Sample rates libopus accepts; others are replaced by 48000.
bool OpusSampleRate(int rate);

}  // namespace tavo

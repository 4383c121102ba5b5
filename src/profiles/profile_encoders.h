#pragma once
// The encoders a profile's jobs open, and whether the loaded FFmpeg
// libraries have them: a profile that needs a missing one is shown disabled
// and refused, with the reason, instead of failing in the middle of a run.
#include <functional>
#include <map>
#include <string>

#include "profiles/ini_file.h"
#include "profiles/profile_format.h"
#include "profiles/profile_values.h"

namespace tavo {

// True when an encoder of that name can be opened.
using TEncoderLookup = std::function<bool(const std::string& name)>;

// The loaded libraries' encoders. Before the codec library is loaded nothing
// can be told, and every encoder is taken as there.
TEncoderLookup LoadedEncoders();

// "needs the video encoder libx265, which the loaded FFmpeg libraries do
// not have" for the first encoder named by the profile's values that the
// lookup lacks; empty when there is none. Encoders the container picks
// itself are not named, so not checked.
std::string MissingEncoderReason(const TProfileValues& values, const TEncoderLookup& hasEncoder);

// The reason of every profile of the catalogue that cannot be used, by
// number, with the values it would convert with now.
std::map<int, std::string> UnavailableProfiles(const TIniFile& settings, const TIniFile& formatFile,
                                               const TEncoderLookup& hasEncoder);

}  // namespace tavo

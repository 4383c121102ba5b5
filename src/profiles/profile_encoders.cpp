/*
 * Decides for each catalogue profile whether the loaded codec library has the encoders its jobs
 * would open. UnavailableProfiles reads every profile's format section and its effective values.
 * MissingEncoderReason turns those values into the names a job would use and asks the lookup about
 * each one. LoadedEncoders supplies the usual lookup, which asks the codec library for an encoder
 * by name.
 */
#include "profiles/profile_encoders.h"

#include "media/ffapi.h"
#include "media/loader.h"
#include "profiles/profile_catalogue.h"
#include "profiles/profile_choices.h"

namespace tavo {

namespace {

// Strips blanks and tabs at both ends: "  aac " gives "aac". An all-blank text gives an empty
// string, which is then not checked.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

TEncoderLookup LoadedEncoders() {
  return [](const std::string& name) {
    // Until the library is loaded, every name is reported as present, so no profile is disabled
    // for that reason alone.
    if (!FFLoader().IsLoaded(libAVCodec)) return true;
    return ff::avcodec_find_encoder_by_name(name.c_str()) != nullptr;
  };
}

std::string MissingEncoderReason(const TProfileValues& values, const TEncoderLookup& hasEncoder) {
  // Video is checked before audio, so when both are missing only the video reason comes back. An
  // empty name, from an audio-only profile or a container-chosen encoder, is skipped.
  const struct {
    const char* Kind;
    std::string Name;
  } needed[] = {
      {"video", values.HasVideo() ? JobVideoCodec(values.VideoEncoder) : std::string()},
      {"audio", Trimmed(EncoderInThisBuild(values.AudioEncoder))},
  };
  for (const auto& n : needed)
    if (!n.Name.empty() && !hasEncoder(n.Name))
      return std::string("needs the ") + n.Kind + " encoder " + n.Name +
             ", which the loaded FFmpeg libraries do not have";
  return {};
}

std::map<int, std::string> UnavailableProfiles(const TIniFile& settings, const TIniFile& formatFile,
                                               const TEncoderLookup& hasEncoder) {
  std::map<int, std::string> reasons;
  for (int number : AllProfileNumbers()) {
    const TProfileFormat format = ReadProfileFormat(formatFile, number);
    // Profiles without a section in the format file are left out of the result rather than
    // reported.
    if (!format.SectionFound) continue;
    std::string reason = MissingEncoderReason(ReadProfileValues(settings, format), hasEncoder);
    if (!reason.empty()) reasons.emplace(number, std::move(reason));
  }
  return reasons;
}

}  // namespace tavo

/*
 * Turns a source's mastering-display and content-light metadata into encoder parameter text and
 * into stream side data. X265HdrParams scales chromaticities to units of 1/50000 and luminance to
 * 1/10000, while SvtAv1HdrParams prints the same fractions as decimals. PassHdrToEncoder picks one
 * of the two texts by the codec's name. MergeInto then appends that text's pairs to the encoder's
 * private option, without replacing keys the option already holds. PassHdrToStream attaches the
 * same two structures as side data on an output stream, apart from the encoder path.
 */
#include "engine/hdr_passing.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "media/ffapi.h"
#include "media/logger.h"

namespace tavo {
namespace {

// A zero denominator gives 0 instead of a division by zero, so an unset rational prints as 0.
double Value(AVRational r) { return r.den ? double(r.num) / r.den : 0; }
// Example: a green x of 17/50 with per 50000 gives 0.34 × 50000 = 17000; lround rounds to the
// nearest whole unit.
long Units(AVRational r, double per) { return std::lround(Value(r) * per); }

// key=value pairs of a ":"-separated parameter text.
std::vector<std::pair<std::string, std::string>> Pairs(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(':', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    const size_t eq = item.find('=');
    // An item without '=' keeps the whole item as its key, because substr(0, npos) takes
    // everything, and gets an empty value. Empty items from "::" or a leading ':' are dropped.
    if (!item.empty()) pairs.emplace_back(item.substr(0, eq), eq == std::string::npos ? "" : item.substr(eq + 1));
    start = end + 1;
  }
  return pairs;
}

// The parameters set, with those of extra that are not set yet added.
std::string Merged(const std::string& set, const std::string& extra) {
  std::string merged = set;
  const auto present = Pairs(set);
  for (const auto& [key, value] : Pairs(extra)) {
    bool found = false;
    // Example: set "crf=20:max-cll=0,0" with extra "max-cll=1000,400:a=1" gives
    // "crf=20:max-cll=0,0:a=1", so the value already set wins.
    for (const auto& p : present) found = found || p.first == key;
    if (found) continue;
    if (!merged.empty()) merged += ":";
    merged += key + "=" + value;
  }
  return merged;
}

void MergeInto(AVCodecContext* enc, const char* option, const std::string& extra) {
  // With nothing to add, or an encoder that has no private options, the option is left untouched.
  if (extra.empty() || !enc->priv_data) return;
  uint8_t* current = nullptr;
  std::string set;
  // av_opt_get allocates the text it returns; it is copied into set, then freed on the next line
  // whether or not the read succeeded.
  if (ff::av_opt_get(enc->priv_data, option, 0, &current) >= 0 && current) set = reinterpret_cast<char*>(current);
  ff::av_free(current);
  ff::av_opt_set(enc->priv_data, option, Merged(set, extra).c_str(), 0);
}

}  // namespace

std::string X265HdrParams(const TColourDescription& colour) {
  std::string text;
  const TMasteringDisplay& m = colour.Mastering;
  // The master-display entry needs both primaries and luminance. With either one missing, only
  // max-cll can appear.
  if (m.HasPrimaries && m.HasLuminance) {
    // The order is green, blue, red, white point, then max before min luminance. Example: a max of
    // 1000 cd/m² becomes 10000000 and a min of 0.005 becomes 50.
    text = Format("master-display=G(%ld,%ld)B(%ld,%ld)R(%ld,%ld)WP(%ld,%ld)L(%ld,%ld)", Units(m.Green[0], 50000),
                  Units(m.Green[1], 50000), Units(m.Blue[0], 50000), Units(m.Blue[1], 50000), Units(m.Red[0], 50000),
                  Units(m.Red[1], 50000), Units(m.White[0], 50000), Units(m.White[1], 50000),
                  Units(m.MaxLuminance, 10000), Units(m.MinLuminance, 10000));
  }
  // The ':' separator is added only when master-display came first, so content light alone gives
  // just "max-cll=cll,fall".
  if (colour.ContentLight.Present())
    text += (text.empty() ? "" : ":") + Format("max-cll=%u,%u", colour.ContentLight.MaxCLL, colour.ContentLight.MaxFALL);
  return text;
}

std::string SvtAv1HdrParams(const TColourDescription& colour) {
  std::string text;
  const TMasteringDisplay& m = colour.Mastering;
  if (m.HasPrimaries && m.HasLuminance) {
    // These are the same values as the x265 text, but as plain fractions with four decimals; a max
    // luminance of 1000/1 prints as 1000.0000.
    text = Format("mastering-display=G(%.4f,%.4f)B(%.4f,%.4f)R(%.4f,%.4f)WP(%.4f,%.4f)L(%.4f,%.4f)", Value(m.Green[0]),
                  Value(m.Green[1]), Value(m.Blue[0]), Value(m.Blue[1]), Value(m.Red[0]), Value(m.Red[1]),
                  Value(m.White[0]), Value(m.White[1]), Value(m.MaxLuminance), Value(m.MinLuminance));
  }
  if (colour.ContentLight.Present())
    text += (text.empty() ? "" : ":") +
            Format("content-light=%u,%u", colour.ContentLight.MaxCLL, colour.ContentLight.MaxFALL);
  return text;
}

void PassHdrToEncoder(AVCodecContext* enc, const AVCodec* codec, const TColourDescription& colour) {
  if (!enc || !codec) return;
  const std::string name = codec->name;
  // Names are matched exactly, and at most one branch can match; any other encoder gets nothing.
  if (name == "libx265") MergeInto(enc, "x265-params", X265HdrParams(colour));
  if (name == "libsvtav1") MergeInto(enc, "svtav1-params", SvtAv1HdrParams(colour));
}

bool PassHdrToStream(AVStream* st, const TColourDescription& colour) {
  const TMasteringDisplay& m = colour.Mastering;
  if (m.Present()) {
    auto* data = reinterpret_cast<AVMasteringDisplayMetadata*>(
        ff::av_stream_new_side_data(st, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, sizeof(AVMasteringDisplayMetadata)));
    if (!data) return false;
    // The block is zeroed first, so no field left out below holds leftover bytes.
    std::memset(data, 0, sizeof *data);
    for (int i = 0; i < 2; ++i) {
      // Index 0 is x and index 1 is y. The structure's row order is red, green, blue, unlike the
      // G, B, R order of the encoder texts.
      data->display_primaries[0][i] = m.Red[i];
      data->display_primaries[1][i] = m.Green[i];
      data->display_primaries[2][i] = m.Blue[i];
      data->white_point[i] = m.White[i];
    }
    data->min_luminance = m.MinLuminance;
    data->max_luminance = m.MaxLuminance;
    data->has_primaries = m.HasPrimaries;
    data->has_luminance = m.HasLuminance;
  }
  if (colour.ContentLight.Present()) {
    auto* data = reinterpret_cast<AVContentLightMetadata*>(
        ff::av_stream_new_side_data(st, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, sizeof(AVContentLightMetadata)));
    // A failure here returns false with the mastering entry already attached to the stream.
    if (!data) return false;
    data->MaxCLL = colour.ContentLight.MaxCLL;
    data->MaxFALL = colour.ContentLight.MaxFALL;
  }
  return true;
}

}  // namespace tavo

/*
 * Turns library values into the texts shown to the user: error codes, durations, byte counts,
 * clock times, codec names, media types and metadata keys. Each function works on its own; the
 * error and codec texts ask the bound library functions through ff and fall back to fixed texts
 * when those give nothing.
 */
#include "media/text_utils.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cinttypes>
#include <cstring>

#include "media/ffapi.h"
#include "media/logger.h"

namespace tavo {
namespace {

// Strips spaces, tabs and line breaks at both ends; an all-blank string gives "".
std::string Trim(std::string s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

std::string ErrorText(const std::string& name, int code) {
  static const struct {
    int Code;
    const char* Text;
  } kTexts[] = {
      {AVERROR(ENOENT), "No such file or directory"},
      {AVERROR(EIO), "I/O error"},
      {AVERROR(ENOMEM), "Not enough memory"},
      {AVERROR(EINVAL), "Invalid data found when processing input"},
      {AVERROR_INVALIDDATA, "Invalid data found when processing input"},
      {AVERROR_EOF, "End of file"},
      {AVERROR(EDOM), "Number syntax expected in filename"},
      {AVERROR(EILSEQ), "Unknown format"},
      {AVERROR_PROTOCOL_NOT_FOUND, "Unsupported network protocol"},
      {AVERROR(EPROTONOSUPPORT), "Unsupported network protocol"},
      {AVERROR_PATCHWELCOME, "Not yet implemented in FFmpeg"},
  };
  // The fixed texts are checked first, so these codes read the same whatever av_strerror would
  // say.
  for (const auto& t : kTexts)
    if (t.Code == code) return name + ": " + t.Text;
  char buf[AV_ERROR_MAX_STRING_SIZE * 2] = {};
  // av_strerror is only called when it is bound; a nonzero result or an empty text falls through
  // to the numbered text.
  if (ff::av_strerror && ff::av_strerror(code, buf, sizeof buf) == 0 && buf[0]) return name + ": " + buf;
  return name + ": " + Format("Error number %d occurred", code);
}

std::string FormatDuration(int64_t us) {
  if (us == AV_NOPTS_VALUE) return "N/A";
  // Hours take at least two digits and never wrap: 3 723 004 000 us gives "01:02:03.004".
  return Format("%.2" PRId64 ":%.2d:%.2d.%.3d", int64_t(us / 3600000000LL), int(us / 60000000LL % 60),
                int(us / 1000000LL % 60), int(us / 1000LL % 1000));
}

std::string FormatFileSize(int64_t bytes) {
  // The tests are strict, so exactly 1024 bytes prints "1024 Byte" and 1536 prints "1.50 KB".
  if (bytes > 1073741824LL) return Format("%.2f GB", double(bytes) / 1073741824.0);
  if (bytes > 1048576LL) return Format("%.2f MB", double(bytes) / 1048576.0);
  if (bytes > 1024LL) return Format("%.2f KB", double(bytes) / 1024.0);
  return Format("%" PRId64 " Byte", bytes);
}

std::string ClockText(double seconds) {
  // Negative times count as 0; 3599.6 s rounds to 3600 and prints "1:00:00".
  const long long whole = std::llround(std::max(0.0, seconds));
  return Format("%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
}

std::string CodecDescription(const AVCodecParameters* par, bool encoder) {
  const AVCodec* codec = encoder ? ff::avcodec_find_encoder(par->codec_id) : ff::avcodec_find_decoder(par->codec_id);
  if (codec) {
    std::string longName = codec->long_name ? Trim(codec->long_name) : std::string();
    // A codec whose long name is missing or only blanks shows its short name alone.
    if (longName.empty()) return codec->name;
    return Format("%s(%s)", codec->name, longName.c_str());
  }
  if (par->codec_id == AV_CODEC_ID_MPEG2TS) return "mpeg2ts";
  const AVCodecDescriptor* desc = ff::avcodec_descriptor_get(par->codec_id);
  if (desc && desc->name) {
    // Descriptor names are cut to 32 characters before trimming; a name that trims to "" falls
    // through to the tag.
    std::string n = Trim(std::string(desc->name).substr(0, 32));
    if (!n.empty()) return n;
  }
  const uint32_t tag = par->codec_tag;
  bool printable = true;
  // The tag is shown as four characters, low byte first, only when every byte is in 32..126;
  // otherwise as hex alone.
  for (int i = 0; i < 4; ++i) {
    unsigned c = (tag >> (8 * i)) & 0xFF;
    if (c < 32 || c > 126) printable = false;
  }
  if (printable)
    return Format("%c%c%c%c / 0x%04X", char(tag & 0xFF), char((tag >> 8) & 0xFF), char((tag >> 16) & 0xFF),
                  char((tag >> 24) & 0xFF), tag);
  return Format("0x%04x", tag);
}

std::string MediaTypeName(int mediaType) {
  switch (mediaType) {
    case AVMEDIA_TYPE_VIDEO: return "Video";
    case AVMEDIA_TYPE_AUDIO: return "Audio";
    case AVMEDIA_TYPE_DATA: return "Data";
    case AVMEDIA_TYPE_SUBTITLE: return "Subtitle";
    case AVMEDIA_TYPE_ATTACHMENT: return "Attachment";
    default: return "Unknown";
  }
}

std::string MetadataKeyName(const std::string& key) {
  static const struct {
    const char* Key;
    const char* Name;
  } kNames[] = {
      {"TALB", "album"},    {"TAL", "album"},      {"TCOM", "composer"},  {"TCON", "genre"},
      {"TCO", "genre"},     {"TCOP", "copyright"}, {"TDRL", "date"},      {"TENC", "encoder"},
      {"TEN", "encoder"},   {"TIT2", "title"},     {"TT2", "title"},      {"TLAN", "language"},
      {"TPE1", "artist"},   {"TP1", "artist"},     {"TPOS", "disc"},      {"TPUB", "publisher"},
      {"TRCK", "track"},    {"TRK", "track"},      {"TSOA", "albumsort"}, {"TSOP", "authorsort"},
      {"TSOT", "titlesort"}, {"TYER", "year"},
  };
  // Keys in both their four- and three-letter forms map to one name; any key not in the table,
  // including one in other letter case, comes back unchanged.
  for (const auto& n : kNames)
    if (key == n.Key) return n.Name;
  return key;
}

}  // namespace tavo

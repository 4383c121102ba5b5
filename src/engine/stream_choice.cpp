/*
 * Decides what an output container can take from a source: codecs the muxer reports as supported,
 * cover pictures kept as a stream or, for Ogg, as a base64 picture-block comment, and subtitles by
 * copy or re-encode. It also flags tags of a source's old encoding and trims subtitles that begin
 * before zero.
 */
#include "engine/stream_choice.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "probe/stream_kinds.h"

namespace tavo {

// avformat_query_codec answers 1, 0 or a negative "unknown", and only 1 counts. A null muxer or no
// codec is a no.
bool MuxerTakes(const AVOutputFormat* muxer, AVCodecID id) {
  return muxer && id != AV_CODEC_ID_NONE && ff::avformat_query_codec(muxer, id, FF_COMPLIANCE_NORMAL) == 1;
}

namespace {

bool NamedOneOf(const AVOutputFormat* muxer, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (muxer && std::strcmp(muxer->name, name) == 0) return true;
  return false;
}

bool CoverCodec(AVCodecID id) { return id == AV_CODEC_ID_MJPEG || id == AV_CODEC_ID_PNG || id == AV_CODEC_ID_BMP; }

// Writes four bytes, most significant first: 3 becomes 00 00 00 03.
void PutBigEndian(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
}

// Each group of three bytes makes four digits. A last group of one byte ends in "==" and one of
// two bytes in "=", so 4 bytes give 8 characters.
std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t n = uint32_t(uint8_t(bytes[i])) << 16 |
                       (i + 1 < bytes.size() ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0) |
                       (i + 2 < bytes.size() ? uint32_t(uint8_t(bytes[i + 2])) : 0);
    out += kDigits[n >> 18 & 63];
    out += kDigits[n >> 12 & 63];
    out += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

}  // namespace

bool MuxerHoldsCover(const AVOutputFormat* muxer, AVCodecID id) {
  return CoverCodec(id) && NamedOneOf(muxer, {"mp3", "flac", "mp4", "ipod", "mov"});
}

std::string CoverComment(const AVOutputFormat* muxer, const AVStream* cover) {
  const AVCodecID id = cover->codecpar->codec_id;
  if (!NamedOneOf(muxer, {"ogg", "oga", "opus", "spx"}) || (id != AV_CODEC_ID_MJPEG && id != AV_CODEC_ID_PNG))
    return {};
  const AVPacket& picture = cover->attached_pic;
  if (!picture.data || picture.size <= 0) return {};
  const std::string mime = id == AV_CODEC_ID_PNG ? "image/png" : "image/jpeg";
  // Each field is a 32-bit big-endian number in the order of the FLAC picture block, with the
  // picture bytes last.
  std::string block;
  PutBigEndian(block, 3);  // front cover
  PutBigEndian(block, uint32_t(mime.size()));
  block += mime;
  PutBigEndian(block, 0);  // no description
  // A negative width or height is written as 0.
  PutBigEndian(block, uint32_t(std::max(0, cover->codecpar->width)));
  PutBigEndian(block, uint32_t(std::max(0, cover->codecpar->height)));
  PutBigEndian(block, 24);
  PutBigEndian(block, 0);
  PutBigEndian(block, uint32_t(picture.size));
  block.append(reinterpret_cast<const char*>(picture.data), size_t(picture.size));
  return Base64(block);
}

const char* SubtitleDropReason(const AVStream* source, const AVOutputFormat* muxer, bool copy, const AVCodec* encoder) {
  const AVCodecID id = source->codecpar->codec_id;
  // A copy only needs the muxer to take the source codec. A re-encode also needs an encoder the
  // muxer takes, and the same kind (text or picture) on both sides.
  if (copy) return MuxerTakes(muxer, id) ? nullptr : "the container cannot hold this subtitle format";
  if (!encoder) return "no subtitle encoder for this container";
  if (!MuxerTakes(muxer, encoder->id)) return "the container cannot hold subtitles";
  const bool textOut = IsTextSubtitle(encoder->id);
  if (textOut && !IsTextSubtitle(id)) return "picture subtitles cannot be turned into text";
  if (!textOut && !IsPictureSubtitle(id)) return "text subtitles cannot be turned into pictures here";
  return nullptr;
}

namespace {

// The key without a "-xxx" language suffix ("BPS-eng").
bool KeyIs(const char* key, const char* name) {
  // "DURATION-eng" matches "duration", but "durations" does not, since the character after the
  // name must end the key or be a dash.
  const size_t n = std::strlen(name);
  return strncasecmp(key, name, n) == 0 && (key[n] == '\0' || key[n] == '-');
}

}  // namespace

bool IsStaleStreamTag(const char* key) {
  for (const char* name : {"encoder", "handler_name", "vendor_id", "duration", "bps", "number_of_frames",
                           "number_of_bytes", "_statistics_writing_app", "_statistics_writing_date_utc",
                           "_statistics_tags", "encoder_options"})
    if (KeyIs(key, name)) return true;
  return false;
}

bool IsStaleFileTag(const char* key) {
  for (const char* name : {"encoder", "major_brand", "minor_version", "compatible_brands"})
    if (strcasecmp(key, name) == 0) return true;
  return false;
}

bool ClipLeadingSubtitle(int64_t& start, int64_t& duration) {
  // A start at or after 0 is kept as it is. Start -2 with duration 5 becomes start 0 with duration
  // 3, and start -5 with duration 5 is dropped.
  if (start >= 0) return true;
  if (duration <= 0 || start + duration <= 0) return false;
  duration += start;
  start = 0;
  return true;
}

}  // namespace tavo

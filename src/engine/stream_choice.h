#pragma once
// Which optional streams (subtitles, cover pictures) an output can hold, and
// which tags of a source describe its old encoding rather than its content.
#include <cstdint>
#include <string>

#include "media/ffapi.h"

namespace tavo {

// The muxer says it stores this codec (an unknown answer counts as no).
bool MuxerTakes(const AVOutputFormat* muxer, AVCodecID id);

// The containers that keep a cover picture (JPEG, PNG, BMP) as a stream:
// MP3 (ID3), FLAC, and the MP4 family ("covr").
bool MuxerHoldsCover(const AVOutputFormat* muxer, AVCodecID id);
// Ogg files (Vorbis, Opus) keep it as a comment: the FLAC picture block,
// base64 ("METADATA_BLOCK_PICTURE"); empty when the picture cannot go there.
std::string CoverComment(const AVOutputFormat* muxer, const AVStream* cover);

// Why a subtitle stream cannot be written, for the log and the row.
const char* SubtitleDropReason(const AVStream* source, const AVOutputFormat* muxer, bool copy, const AVCodec* encoder);

// Tags copied from a source stream that tell about its old encoding: the
// encoder, the handler of the old muxer, durations and statistics (with or
// without a language suffix, as Matroska writes them).
bool IsStaleStreamTag(const char* key);
// File tags of the same kind (the old encoder, the old brand).
bool IsStaleFileTag(const char* key);

// A subtitle that starts before the output does: its shown part from 0, or
// false when it is over before 0. Times in any one time base.
bool ClipLeadingSubtitle(int64_t& start, int64_t& duration);

}  // namespace tavo

#pragma once
// What can be told of an input stream before any of its packets is read.
#include <string>

struct AVCodec;
struct AVStream;

namespace tavo {

// Why the stream cannot be decoded (no decoder for its codec, sound without a
// sample rate or channels), "" when it looks decodable. chosen: the decoder
// named by the options, else the codec's own.
std::string StreamProblem(const AVStream& st, const AVCodec* chosen);

}  // namespace tavo

#pragma once
// A picture written as it is stored (stream copy, or "-noautorotate") keeps
// the display matrix that tells players how to turn it.
struct AVStream;
struct AVOutputFormat;

namespace tavo {

// Gives the output stream the input stream's display matrix; false when the
// input has none.
bool KeepDisplayMatrix(const AVStream* from, AVStream* to);

// Whether the muxer writes a stream's display matrix into the file: the MP4
// family does; Matroska's muxer of this library generation does not (its
// demuxer reads one), nor do AVI, FLV, MPEG and the others.
bool MuxerStoresDisplayMatrix(const AVOutputFormat* muxer);

}  // namespace tavo

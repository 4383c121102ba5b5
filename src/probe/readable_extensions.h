#pragma once
// The file name extensions of the media the loaded FFmpeg reads, for the
// Add dialog's "All media files" filter.
#include <string>
#include <vector>

namespace tavo {

// Lower case, sorted, each once, without the dot: every extension a demuxer
// of the loaded libraries names, and the usual names of what a demuxer reads
// without naming them (".opus", ".oga" and ".ogv" are Ogg, ".m4v" is MPEG-4).
// Text formats (subtitles, text art) and single pictures are left out: they
// are not what a list of videos and sound is made of. Empty when the
// libraries are not loaded.
std::vector<std::string> ReadableExtensions();

}  // namespace tavo

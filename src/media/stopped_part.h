#pragma once
// What is left of a conversion stopped part way, when it is kept: a name that
// says it is a part ("holiday_(new).part.mp4"), so that nobody takes it for a
// whole file.
#include <cstdint>
#include <string>

namespace tavo {

// The part's name for an output: ".part" before its extension, in the same
// folder ("a_(new).mp4" -> "a_(new).part.mp4"; "a" -> "a.part"). The k-th
// choice (k >= 1) adds "_k+1" before ".part" for when the first is taken.
std::string PartFileName(const std::string& output, int k = 0);

// Moves the written file to the first part name not taken (never replacing
// anything). False with the reason; the written file then stays as it was.
bool KeepStoppedPart(const std::string& written, const std::string& output, std::string& keptAs, std::string& error);

// "Stopped at 16.2 s of 44.6 s" (times in microseconds; "Stopped at 16.2 s"
// when the length is not known, "Stopped" when nothing was converted).
std::string StoppedAtText(int64_t reached, int64_t length);

}  // namespace tavo

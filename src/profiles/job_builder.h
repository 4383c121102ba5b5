#pragma once
// Turns one row of the file list, the current output profile and the probed
// source into the input and output records of a conversion task.
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/job_records.h"
#include "media/prompt.h"
#include "probe/av_probe.h"
#include "profiles/file_record.h"
#include "profiles/ini_file.h"
#include "profiles/picture_shape.h"

namespace tavo {

// A source the profile cannot convert; the text says why, of the source
// ("has no picture, ...").
class TJobRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Both records must hold their reset values and out.FileName the output path.
// Throws std::invalid_argument for a stored volume that is not a number, and
// TJobRefused for a source the profile cannot convert.
// notes, when given, receives a line for each track left out (a sound track
// not chosen, subtitles the container cannot hold); subtitleInput a subtitle
// file beside the source that the job opens as its second input ("" when none).
void BuildJobOptions(const TlvFilesRecord& row, int profile, TOutputOptions& out, TCustomAVProbe& probe,
                     TInputOptions& in, const TIniFile& settings, const TIniFile& formatFile, IPrompt& prompt,
                     std::vector<std::string>* notes = nullptr, std::string* subtitleInput = nullptr);

}  // namespace tavo

#pragma once
// Turns one row of the file list, the current output profile and the probed
// source into the input and output records of a conversion task.
#include <string>

#include "engine/job_records.h"
#include "media/prompt.h"
#include "probe/av_probe.h"
#include "profiles/file_record.h"
#include "profiles/ini_file.h"

namespace tavo {

// Letterbox pads (each side) of a w0 x h0 picture shown in w x h.
struct TPads {
  int Vertical = 0;
  int Horizontal = 0;
};
TPads LetterboxPads(int w0, int h0, int w, int h);

// Both records must hold their reset values and out.FileName the output path.
// Throws std::invalid_argument for a stored volume that is not a number.
void BuildJobOptions(const TlvFilesRecord& row, int profile, TOutputOptions& out, TCustomAVProbe& probe,
                     TInputOptions& in, const TIniFile& settings, const TIniFile& formatFile, IPrompt& prompt);

}  // namespace tavo

#include "profiles/queue_row_job.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "profiles/job_builder.h"
#include "profiles/output_naming.h"
#include "profiles/profile_format.h"
#include "profiles/profile_values.h"

namespace tavo {
namespace {

// Closes the probe's file however the row ends.
struct TProbeCloser {
  TCustomAVProbe& Probe;
  ~TProbeCloser() { Probe.CloseFile(); }
};

TQueuedRow Failed(const std::string& reason) {
  TQueuedRow r;
  r.Error = reason.empty() ? "cannot be opened" : reason;
  return r;
}

}  // namespace

TQueuedRow QueueRowJob(TlvFilesRecord& row, int profile, TCustomDOdiduZER& component, TSettingsFile& settings,
                       const TIniFile& formatFile, IPrompt& prompt, std::set<std::string>& given) {
  const std::string& source = row.SourceFile;
  // A source moved or deleted since it was listed: say so plainly rather than
  // with the libraries' wording.
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) return Failed(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return Failed("is a folder, not a media file");

  TInputOptions in;
  in.FileName = source;

  TCustomAVProbe& probe = component.AVProbe();
  TProbeCloser closer{probe};
  try {
    if (!probe.LoadFile(source)) return Failed(probe.LastErrMsg());
  } catch (const std::exception& e) {  // libraries not loaded
    return Failed(e.what());
  }
  in.FileFormat = probe.InputFormatName();
  if (row.TrimStart >= 0) in.StartTime = row.TrimStart;

  const TProfileFormat format = ReadProfileFormat(formatFile, profile);
  const std::string suffix = "." + format.FileExt;

  TQueuedRow result;
  result.OutputFile = MakeOutputFileName(probe.FileName(), suffix, settings, prompt, &given);
  row.ZoomMode = settings.ReadFormatInfo(profile, kKeyParaZoom, kJobDefaultZoom);

  TOutputOptions out;
  out.FileName = result.OutputFile;
  try {
    BuildJobOptions(row, profile, out, probe, in, settings.Ini(), formatFile, prompt);
  } catch (const std::exception& e) {
    return Failed(e.what());
  }
  // The trimmed range ends the output; 0 means "to the end".
  if (row.TrimLength > 0) out.Duration = row.TrimLength;

  result.Task = component.AddTask(in.FileName, in);
  if (result.Task < 0) return Failed(component.LastErrMsg());

  out.CustomHook = row.HasDecorations();
  // A task without its output would only fail later, with a vaguer message.
  if (!component.SetOutputFile(result.Task, result.OutputFile, out)) {
    const std::string reason = component.LastErrMsg();
    component.RemoveTask(result.Task);
    return Failed(reason);
  }
  return result;
}

}  // namespace tavo

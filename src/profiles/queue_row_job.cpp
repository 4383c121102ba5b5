#include "profiles/queue_row_job.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "profiles/job_builder.h"
#include "profiles/output_naming.h"
#include "profiles/profile_catalogue.h"
#include "profiles/profile_encoders.h"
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

  // A profile the format file does not describe would convert with fallbacks
  // that drop the picture: refused instead.
  if (const std::string problem = ProfileSectionProblem(formatFile, profile); !problem.empty())
    return Failed("profile " + std::to_string(profile) + " (" + std::string(ProfileName(profile)) +
                  ") cannot be used: the format file " + formatFile.FileName() + " " + problem);
  const TProfileFormat format = ReadProfileFormat(formatFile, profile);
  // A profile whose encoder the loaded libraries lack would only fail once
  // it runs, having made an empty file.
  if (const std::string missing = MissingEncoderReason(ReadProfileValues(settings.Ini(), format), LoadedEncoders());
      !missing.empty())
    return Failed("profile " + std::to_string(profile) + " (" + std::string(ProfileName(profile)) +
                  ") cannot be used: it " + missing);
  const std::string suffix = "." + format.FileExt;

  // The name is taken on disk at once, so that another run converting into
  // the same folder cannot pick it too; the claim ends with the row unless the
  // task keeps the file.
  std::string error;
  TOutputClaim claim = ClaimOutputFileName(probe.FileName(), suffix, settings, prompt, &given, error);
  if (!claim.Claimed()) return Failed(error);
  TQueuedRow result;
  result.OutputFile = claim.Name();
  // A row that is not queued gives its name back.
  auto fail = [&](const std::string& reason) {
    given.erase(result.OutputFile);
    return Failed(reason);
  };
  row.ZoomMode = settings.ReadFormatInfo(profile, kKeyParaZoom, kJobDefaultZoom);

  TOutputOptions out;
  out.FileName = result.OutputFile;
  try {
    BuildJobOptions(row, profile, out, probe, in, settings.Ini(), formatFile, prompt, &result.Dropped);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  // The trimmed range ends the output; 0 means "to the end".
  if (row.TrimLength > 0) out.Duration = row.TrimLength;

  result.Task = component.AddTask(in.FileName, in);
  if (result.Task < 0) return fail(component.LastErrMsg());

  out.CustomHook = row.HasDecorations();
  // A task without its output would only fail later, with a vaguer message.
  if (!component.SetOutputFile(result.Task, result.OutputFile, out)) {
    const std::string reason = component.LastErrMsg();
    component.RemoveTask(result.Task);
    return fail(reason);
  }
  // The task's job has the file open now and removes it when it ends without
  // writing to it.
  claim.Keep();
  return result;
}

}  // namespace tavo

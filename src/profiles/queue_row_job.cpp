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

// Opens an input of the job, the source first: "" or why not.
using TOpenInput = std::function<std::string(TInputOptions& in)>;
// Adds the job's output written into the claim: "" or why not.
using TAddOutput = std::function<std::string(TOutputOptions& out, std::shared_ptr<TPartialOutput> claim)>;

// The first steps of queueing a row, quick ones that touch no media: the
// source is there, the profile can be used, the output's name is claimed.
TQueuedRow ClaimRow(const TlvFilesRecord& row, int profile, TSettingsFile& settings, const TIniFile& formatFile,
                    IPrompt& prompt, std::set<std::string>* given, std::shared_ptr<TPartialOutput>& claim) {
  const std::string& source = row.SourceFile;
  // A source moved or deleted since it was listed: say so plainly rather than
  // with the libraries' wording.
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) return Failed(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return Failed("is a folder, not a media file");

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

  // The name is taken on disk at once (its partial file), so that another run
  // converting into the same folder cannot pick it too; the claim goes with
  // the task, which gives the file its name once it is whole.
  std::string error;
  claim = ClaimOutputFileName(source, suffix, settings, prompt, given, error);
  if (!claim) return Failed(error);
  TQueuedRow result;
  result.OutputFile = claim->FinalName();
  result.PartialFile = claim->PartialName();
  result.ClaimDevice = uint64_t(claim->Device());
  result.ClaimInode = uint64_t(claim->Inode());
  return result;
}

// The rest: the source looked into, the job built, its input opened and its
// output added. "" or why the row cannot be converted (its claim then goes).
std::string FinishRow(TlvFilesRecord& row, int profile, TCustomAVProbe& probe, TSettingsFile& settings,
                      const TIniFile& formatFile, IPrompt& prompt, const std::shared_ptr<TPartialOutput>& claim,
                      const TOpenInput& openInput, const TAddOutput& addOutput,
                      std::vector<std::string>* dropped = nullptr) {
  struct TAbandon {
    const std::shared_ptr<TPartialOutput>& Claim;
    bool Done = false;
    ~TAbandon() {
      if (!Done) Claim->Abandon();
    }
  } abandon{claim};
  const std::string& source = row.SourceFile;
  TInputOptions in;
  in.FileName = source;
  {
    TProbeCloser closer{probe};
    try {
      if (!probe.LoadFile(source)) return probe.LastErrMsg().empty() ? "cannot be opened" : probe.LastErrMsg();
    } catch (const std::exception& e) {  // libraries not loaded
      return e.what();
    }
    in.FileFormat = probe.InputFormatName();
    if (row.TrimStart >= 0) in.StartTime = row.TrimStart;
    row.ZoomMode = settings.ReadFormatInfo(profile, kKeyParaZoom, kJobDefaultZoom);

    TOutputOptions out;
    out.FileName = claim->FinalName();
    TInputOptions subtitleIn;
    try {
      BuildJobOptions(row, profile, out, probe, in, settings.Ini(), formatFile, prompt, dropped, &subtitleIn.FileName);
    } catch (const std::exception& e) {
      return e.what();
    }
    // The trimmed range ends the output; 0 means "to the end".
    if (row.TrimLength > 0) out.Duration = row.TrimLength;
    probe.CloseFile();  // the task opens the source for itself

    if (std::string reason = openInput(in); !reason.empty()) return reason;
    if (!subtitleIn.FileName.empty()) {
      // Cut as the source is, so that its cues stay on their pictures.
      subtitleIn.StartTime = in.StartTime;
      if (std::string reason = openInput(subtitleIn); !reason.empty()) return "subtitle file " + subtitleIn.FileName + ": " + reason;
    }
    out.CustomHook = row.HasDecorations();
    // A task without its output would only fail later, with a vaguer message.
    if (std::string reason = addOutput(out, claim); !reason.empty()) return reason;
  }
  abandon.Done = true;
  return {};
}

}  // namespace

TQueuedRow QueueRowJob(TlvFilesRecord& row, int profile, TCustomDOdiduZER& component, TSettingsFile& settings,
                       const TIniFile& formatFile, IPrompt& prompt, std::set<std::string>& given) {
  std::shared_ptr<TPartialOutput> claim;
  TQueuedRow result = ClaimRow(row, profile, settings, formatFile, prompt, &given, claim);
  if (!claim) return result;
  int task = -1;
  auto openInput = [&](TInputOptions& in) -> std::string {
    if (task >= 0) return component.AddTaskInput(task, in) ? std::string() : component.LastErrMsg();
    task = component.AddTask(in.FileName, in);
    return task < 0 ? component.LastErrMsg() : std::string();
  };
  auto addOutput = [&](TOutputOptions& out, std::shared_ptr<TPartialOutput> claimed) -> std::string {
    if (component.SetOutputFile(task, out.FileName, out, std::move(claimed))) return {};
    const std::string reason = component.LastErrMsg();
    component.RemoveTask(task);
    task = -1;
    return reason;
  };
  const std::string error =
      FinishRow(row, profile, component.AVProbe(), settings, formatFile, prompt, claim, openInput, addOutput,
                &result.Dropped);
  if (!error.empty()) {
    if (task >= 0) component.RemoveTask(task);  // opened, but its subtitle file or output failed
    given.erase(result.OutputFile);
    return Failed(error);
  }
  result.Task = task;
  return result;
}

TQueuedRow QueueRowJobLater(const TlvFilesRecord& row, int profile, TCustomDOdiduZER& component,
                            TSettingsFile& settings, const TIniFile& formatFile, IPrompt& prompt,
                            std::set<std::string>& given) {
  std::shared_ptr<TPartialOutput> claim;
  TQueuedRow result = ClaimRow(row, profile, settings, formatFile, prompt, &given, claim);
  if (!claim) return result;
  result.Task = component.AddTaskLater([row = TlvFilesRecord(row), profile, &settings, &formatFile, &prompt, claim](
                                           TCustomDOdiduZER& owner, TFFmpegTask& task, std::string& error) mutable {
    TAVProbe probe;
    probe.SetInterrupt([&task] { return task.StopRequested(); });
    auto openInput = [&](TInputOptions& in) -> std::string {
      std::string reason;
      return owner.OpenTaskInput(task, in.FileName, in, reason) ? std::string() : reason;
    };
    auto addOutput = [&](TOutputOptions& out, std::shared_ptr<TPartialOutput> claimed) -> std::string {
      std::string reason;
      return owner.AddTaskOutput(task, out.FileName, out, std::move(claimed), reason) ? std::string() : reason;
    };
    error = FinishRow(row, profile, probe, settings, formatFile, prompt, claim, openInput, addOutput);
    claim.reset();  // the task holds it now, or it was given up
    return error.empty();
  });
  if (result.Task < 0) {
    claim->Abandon();
    given.erase(result.OutputFile);
    return Failed(component.LastErrMsg());
  }
  return result;
}

}  // namespace tavo

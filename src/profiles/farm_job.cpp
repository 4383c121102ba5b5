/*
 * Keeps a cluster conversion job as a folder of small files. job.ini holds the job's facts, and
 * rows/N.ini, status/N.ini and logs/N.log belong to task N. Beside them are sources.txt and a
 * shell script that runs one array task. Create builds the folder under a guard that deletes it on
 * any early return, and Open reads job.ini back and rejects wrong versions or missing fields.
 * Status and facts are rewritten whole each time.
 */
#include "profiles/farm_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "profiles/ini_file.h"
#include "profiles/kept_list.h"
#include "profiles/settings_file.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

constexpr char kJobSection[] = "job";
constexpr char kTaskSection[] = "task";
// Open refuses any job.ini whose Version is not exactly this text.
constexpr char kJobVersion[] = "1";
// More tasks than one job folder is meant for: a damaged job.ini is not believed.
constexpr int kMaxTasks = 10000000;

// Maps each task state to the word stored in status files; FarmStateText and ReadStatus both look
// it up here.
constexpr struct {
  TFarmState State;
  const char* Text;
} kStates[] = {{TFarmState::fsPending, "pending"},
               {TFarmState::fsRunning, "running"},
               {TFarmState::fsDone, "done"},
               {TFarmState::fsFailed, "failed"}};

template <typename N>
N Number(const std::string& text, N def) {
  N value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "12x", "" or a value out of range for N gives def.
  return ec == std::errc() && end == text.data() + text.size() && !text.empty() ? value : def;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  // Commas with no spaces; an empty list gives "", which Split reads back as no entries.
  for (const std::string& p : parts) out += (out.empty() ? "" : ",") + p;
  return out;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (from <= text.size()) {
    const size_t comma = text.find(',', from);
    const std::string part = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    // Empty pieces are dropped, so "a,,b," gives a and b.
    if (!part.empty()) parts.push_back(part);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return parts;
}

// A word the shell passes through unchanged.
std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  // Each single quote closes the quoted word, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string ErrorText(const std::string& what, const std::error_code& ec) { return what + ": " + ec.message(); }

bool WriteTextFile(const std::string& path, const std::string& text, mode_t mode, std::string& error) {
  // Writing to path.new and then renaming replaces the file in one step, so readers see either the
  // old text or the new one, never a partial file.
  const std::string temp = path + ".new";
  FILE* f = std::fopen(temp.c_str(), "w");
  if (!f) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const bool closed = std::fclose(f) == 0;
  // Short-circuit order: chmod and rename run only after a full write and close. On any failure
  // the temporary file is removed and path keeps its old content.
  if (!written || !closed || ::chmod(temp.c_str(), mode) != 0 || std::rename(temp.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

// The folder made by Create, removed again unless the job is complete.
struct TFolderGuard {
  std::string Dir;
  ~TFolderGuard() {
    // Create clears Dir once the job is complete, so the folder is kept.
    if (Dir.empty()) return;
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
};

}  // namespace

const char* FarmStateText(TFarmState state) {
  for (const auto& s : kStates)
    if (s.State == state) return s.Text;
  // A state missing from kStates is written as "pending".
  return "pending";
}

std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  // When absolute fails, the given path is only normalised. Trailing slashes are then stripped
  // except a lone "/", so "out/./x/" in /home/u becomes "/home/u/out/x".
  std::string out = (ec ? fs::path(path) : absolute).lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Task files are named by task number, e.g. task 3's status is <dir>/status/3.ini.
std::string TFarmJob::StatusFileName(int task) const { return FDir + "/status/" + std::to_string(task) + ".ini"; }
std::string TFarmJob::LogFileName(int task) const { return FDir + "/logs/" + std::to_string(task) + ".log"; }
std::string TFarmJob::RowFileName(int task) const { return FDir + "/rows/" + std::to_string(task) + ".ini"; }

bool TFarmJob::WriteFacts(std::string& error) const {
  TIniFile file(FDir + "/job.ini");
  const TFarmJobFacts& f = FFacts;
  // Free-text fields go through EscapeKeptValue, while numbers and the comma-joined Slurm ids are
  // stored as they are.
  const bool ok = file.WriteAll({{kJobSection,
                                  {{"Version", kJobVersion},
                                   {"Profile", std::to_string(f.Profile)},
                                   {"OutDir", EscapeKeptValue(f.OutDir)},
                                   {"Tasks", std::to_string(f.Count)},
                                   {"AtOnce", std::to_string(f.AtOnce)},
                                   {"Partition", EscapeKeptValue(f.Partition)},
                                   {"TimeLimit", EscapeKeptValue(f.TimeLimit)},
                                   {"Program", EscapeKeptValue(f.Program)},
                                   {"Name", EscapeKeptValue(f.Name)},
                                   {"SlurmJobs", Joined(f.SlurmJobs)},
                                   {"Created", std::to_string(f.Created)}}}});
  if (!ok) error = file.LastErrMsg();
  return ok;
}

std::optional<TFarmJob> TFarmJob::Open(const std::string& dir, std::string& error) {
  TFarmJob job;
  job.FDir = AbsolutePath(dir);
  const std::string factsFile = job.FDir + "/job.ini";
  struct stat st {};
  // A folder without a regular job.ini is reported as not a job folder rather than read.
  if (::stat(factsFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = dir + " is not a cluster job folder (no job.ini)";
    return std::nullopt;
  }
  const TIniFile file(factsFile);
  if (file.ReadString(kJobSection, "Version", "") != kJobVersion) {
    error = dir + "/job.ini is not a job description this program reads";
    return std::nullopt;
  }
  TFarmJobFacts& f = job.FFacts;
  const auto text = [&](const char* key) { return UnescapeKeptValue(file.ReadString(kJobSection, key, "")); };
  f.Profile = file.ReadInteger(kJobSection, "Profile", 0);
  f.OutDir = text("OutDir");
  // Tasks defaults to -1, so a missing key fails the check below; the upper bound keeps loops over
  // tasks, such as Rows, within reason.
  f.Count = file.ReadInteger(kJobSection, "Tasks", -1);
  f.AtOnce = file.ReadInteger(kJobSection, "AtOnce", 0);
  f.Partition = text("Partition");
  f.TimeLimit = text("TimeLimit");
  f.Program = text("Program");
  f.Name = text("Name");
  f.SlurmJobs = Split(file.ReadString(kJobSection, "SlurmJobs", ""));
  f.Created = Number<int64_t>(file.ReadString(kJobSection, "Created", ""), 0);
  if (f.Count < 0 || f.Count > kMaxTasks || f.OutDir.empty() || f.Name.empty()) {
    error = dir + "/job.ini is damaged (tasks, output folder or name missing)";
    return std::nullopt;
  }
  return job;
}

std::optional<TFarmJob> TFarmJob::Create(TFarmJobFacts facts, const std::vector<TlvFilesRecord>& rows,
                                         const std::string& settingsFile, const std::string& formatFile,
                                         std::string& error) {
  facts.OutDir = AbsolutePath(facts.OutDir);
  // Count, creation time and Name come from the rows, the clock and the new folder, whatever the
  // caller put in facts.
  facts.Count = int(rows.size());
  facts.Created = int64_t(std::time(nullptr));
  char stamp[32];
  const time_t now = time_t(facts.Created);
  struct tm local {};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  // mkdtemp replaces XXXXXX with a unique suffix, so two jobs made in the same second still get
  // different folders.
  std::string pattern = facts.OutDir + "/tavo-farm-" + stamp + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    error = "cannot make a job folder in " + facts.OutDir + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // Nodes may run tasks as the submitting user only; the folder stays readable.
  ::chmod(pattern.c_str(), 0755);
  TFolderGuard guard{pattern};
  TFarmJob job;
  job.FDir = pattern;
  // The folder's own name becomes the job's name, which Open requires to be non-empty.
  facts.Name = fs::path(pattern).filename().string();
  job.FFacts = std::move(facts);

  std::error_code ec;
  for (const char* sub : {"rows", "status", "logs"}) {
    fs::create_directory(job.FDir + "/" + sub, ec);
    if (ec) {
      error = ErrorText("cannot make " + job.FDir + "/" + sub, ec);
      return std::nullopt;
    }
  }
  // The user's settings as they are now, with the job's output folder.
  // A user who never saved settings has none: the job then has the defaults.
  if (fs::is_regular_file(settingsFile, ec) && !fs::copy_file(settingsFile, job.SettingsFileName(), ec)) {
    error = ErrorText("cannot copy the settings " + settingsFile, ec);
    return std::nullopt;
  }
  TSettingsFile settings(job.SettingsFileName());
  // Runs whether or not a settings file was copied, so the job's settings name its output folder
  // either way.
  if (!settings.SetOutPutDir(job.FFacts.OutDir)) {
    error = settings.LastErrMsg();
    return std::nullopt;
  }
  fs::copy_file(formatFile, job.FormatFileName(), ec);
  if (ec) {
    error = ErrorText("cannot copy the format file " + formatFile, ec);
    return std::nullopt;
  }
  std::string list;
  for (size_t i = 0; i < rows.size(); ++i) {
    TKeptRow k;
    k.Record = rows[i];
    // Sources are made absolute and destinations cleared before each row is stored as a one-row
    // kept list, which Row reads back.
    k.Record.SourceFile = AbsolutePath(rows[i].SourceFile);
    k.Record.DestFile.clear();
    list += k.Record.SourceFile + "\n";
    TIniFile rowFile(job.RowFileName(int(i)));
    if (!WriteKeptList(rowFile, {k})) {
      error = rowFile.LastErrMsg();
      return std::nullopt;
    }
  }
  if (!WriteTextFile(job.FDir + "/sources.txt", list, 0644, error)) return std::nullopt;
  // Every task gets a status file from a default TFarmTaskStatus before the job is complete.
  for (int i = 0; i < job.FFacts.Count; ++i)
    if (!job.WriteStatus(i, TFarmTaskStatus{}, error)) return std::nullopt;
  // exec replaces the shell with the program. The program and folder are single-quoted so spaces
  // and quotes in them survive, and the task id stays in double quotes so the shell expands it.
  const std::string script =
      "#!/bin/sh\n"
      "# One array task converts one file of the job's list.\n"
      "exec " +
      ShellQuoted(job.FFacts.Program) + " farm run-task " + ShellQuoted(job.FDir) + " \"$SLURM_ARRAY_TASK_ID\"\n";
  if (!WriteTextFile(job.ScriptFileName(), script, 0755, error)) return std::nullopt;
  // job.ini comes last, and Open rejects a folder that lacks it.
  if (!job.WriteFacts(error)) return std::nullopt;
  // Clearing Dir keeps the folder; every earlier return removes it through the guard's destructor.
  guard.Dir.clear();
  return job;
}

std::optional<TlvFilesRecord> TFarmJob::Row(int task) const {
  std::vector<TKeptRow> rows = ReadKeptList(TIniFile(RowFileName(task)));
  // Anything but exactly one stored row gives none.
  if (rows.size() != 1) return std::nullopt;
  return std::move(rows.front().Record);
}

std::vector<TlvFilesRecord> TFarmJob::Rows() const {
  std::vector<TlvFilesRecord> rows;
  // An unreadable row appears as an empty record, so the result keeps one entry per task, in task
  // order.
  for (int i = 0; i < FFacts.Count; ++i) rows.push_back(Row(i).value_or(TlvFilesRecord{}));
  return rows;
}

TFarmTaskStatus TFarmJob::ReadStatus(int task) const {
  TFarmTaskStatus s;
  const TIniFile file(StatusFileName(task));
  // A missing State key reads as pending; an unknown word leaves State at its default.
  std::string state = "pending";
  for (const auto& [key, value] : file.ReadSectionValues(kTaskSection)) {
    // Unknown keys are ignored, and numbers that do not parse fall back to -1 for OutputSize and 0
    // for the rest.
    if (key == "State") state = value;
    else if (key == "Output") s.Output = UnescapeKeptValue(value);
    else if (key == "OutputSize") s.OutputSize = Number<int64_t>(value, -1);
    else if (key == "ClaimDevice") s.ClaimDevice = Number<uint64_t>(value, 0);
    else if (key == "ClaimInode") s.ClaimInode = Number<uint64_t>(value, 0);
    else if (key == "Reason") s.Reason = UnescapeKeptValue(value);
    else if (key == "Host") s.Host = UnescapeKeptValue(value);
    else if (key == "SlurmTask") s.SlurmTask = UnescapeKeptValue(value);
    else if (key == "Pid") s.Pid = Number<int64_t>(value, 0);
    else if (key == "Started") s.Started = Number<int64_t>(value, 0);
    else if (key == "Ended") s.Ended = Number<int64_t>(value, 0);
    else if (key == "Attempts") s.Attempts = Number<int>(value, 0);
  }
  for (const auto& k : kStates)
    if (state == k.Text) s.State = k.State;
  return s;
}

bool TFarmJob::WriteStatus(int task, const TFarmTaskStatus& s, std::string& error) const {
  TIniFile file(StatusFileName(task));
  // Every field is written each time and the file is replaced whole, so callers pass the complete
  // status.
  const bool ok = file.WriteAll({{kTaskSection,
                                  {{"State", FarmStateText(s.State)},
                                   {"Output", EscapeKeptValue(s.Output)},
                                   {"OutputSize", std::to_string(s.OutputSize)},
                                   {"ClaimDevice", std::to_string(s.ClaimDevice)},
                                   {"ClaimInode", std::to_string(s.ClaimInode)},
                                   {"Reason", EscapeKeptValue(s.Reason)},
                                   {"Host", EscapeKeptValue(s.Host)},
                                   {"SlurmTask", EscapeKeptValue(s.SlurmTask)},
                                   {"Pid", std::to_string(s.Pid)},
                                   {"Started", std::to_string(s.Started)},
                                   {"Ended", std::to_string(s.Ended)},
                                   {"Attempts", std::to_string(s.Attempts)}}}});
  if (!ok) error = file.LastErrMsg();
  return ok;
}

bool TFarmJob::AddSlurmJob(const std::string& jobId, std::string& error) {
  // job.ini is rewritten whole with the new id appended to the list.
  FFacts.SlurmJobs.push_back(jobId);
  return WriteFacts(error);
}

}  // namespace tavo

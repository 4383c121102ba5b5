// tavo-cli convert: source files converted with an output profile, the way
// Start converts the checked rows of the file list.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "context/global_object.h"
#include "cli/commands.h"
#include "cli/conversion_run.h"
#include "cli/stop_signals.h"
#include "engine/files_at_once.h"
#include "profiles/ini_file.h"
#include "profiles/output_naming.h"
#include "profiles/profile_catalogue.h"
#include "profiles/settings_file.h"
#include "profiles/track_plan.h"
#include "decorate/conversion_decorations.h"
#include "decorate/mark_image.h"

namespace tavo::cli {
namespace {

namespace fs = std::filesystem;

// Printed to stderr after every usage error, and to stdout, followed by kHelp, for --help.
constexpr const char* kUsage =
    "usage: tavo-cli convert (--profile NUMBER | --profile-name NAME) [--out DIR] [--parallel N|auto]\n"
    "                        [--subtitles none|keep|burn] [--subtitle-language LANG|all]\n"
    "                        [--audio-track N|all] [--audio-language LANG] [--watermark PICTURE]\n"
    "                        [--keep-part] FILE...\n";
// With --help: the options told.
constexpr const char* kHelp =
    "Converts files with an output profile, as the windows' Start does.\n"
    "\n"
    "  --profile NUMBER       the profile's number (tavo-cli profiles lists them)\n"
    "  --profile-name NAME    or its name\n"
    "  --out DIR              the output folder (default: the one the windows use)\n"
    "  --parallel N|auto      files converted at once (default 1)\n"
    "  --watermark PICTURE    blend the picture into the top left of every frame, as the\n"
    "                         watermark window does\n"
    "  --keep-part            when stopped, keep the part converted so far\n"
    "  --subtitles none|keep|burn       what becomes of the subtitles (default: the profile's)\n"
    "  --subtitle-language LANG|all     the subtitle track by language (\"eng\"), or every track\n"
    "  --audio-track N|all              the sound track by number (1 = first), or every track\n"
    "  --audio-language LANG            the sound track by language\n"
    "  The track options hold for this run only; each track left out is printed on stderr.\n"
    "\n"
    "Ctrl+C (SIGINT), SIGTERM and SIGHUP stop: files not started are left alone,\n"
    "and the part of each file being converted is DELETED by default; with\n"
    "--keep-part it is kept as NAME.part.EXT (for example clip_(new).part.mp4),\n"
    "never under the name of a whole file. Exit code 0: every file converted;\n"
    "1: a file failed or was stopped (each is named on stderr); 2: bad arguments,\n"
    "a watermark picture that cannot be read or an --out folder that cannot be made.\n";

// Filled by ParseArgs. Profile stays -1 only until a profile option sets it, and ParseArgs refuses
// a command line without one, so -1 never reaches ConvertRows.
struct TArgs {
  int Profile = -1;
  // nullopt means the output folder already stored in the user's settings is used.
  std::optional<std::string> OutDir;
  int Parallel = 1;  // kFilesAtOnceAutomatic: chosen from the cores and the jobs
  std::string Watermark;
  bool KeepPart = false;
  std::vector<std::string> Files;
  // Track choices for this run only, over the profile's stored ones.
  std::optional<std::string> Subtitles, SubtitleLanguage, AudioTrack, AudioLanguage;
  // Any one of the four track options makes the run work on a private settings copy, so the user's
  // stored choices stay as they are.
  bool TracksGiven() const { return Subtitles || SubtitleLanguage || AudioTrack || AudioLanguage; }
};

// The whole text must be a base-10 integer: "12x" fails on *end, "" fails at once, and a value
// past the int32 range fails even where long is 64 bits wide.
bool ParseInt(const std::string& text, int& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // Reset because strtol only sets errno on failure, so a stale ERANGE would otherwise reject a
  // good number.
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  value = int(v);
  return true;
}

// Empty on success, else the text of the usage error.
std::string ParseArgs(const std::vector<std::string>& args, TArgs& a) {
  bool profileGiven = false;
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An argument shorter than two characters or not starting with '-' is a file, so "-" alone is
    // a file name; after "--" every argument is a file, even one that starts with a dash.
    if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
      a.Files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    if (arg == "--keep-part") {
      a.KeepPart = true;
      continue;
    }
    // Maps each track option to its TArgs member, so the one branch at a.*track stores any of
    // them.
    const struct {
      const char* Name;
      std::optional<std::string> TArgs::*Field;
    } kTrackOptions[] = {{"--subtitles", &TArgs::Subtitles},
                         {"--subtitle-language", &TArgs::SubtitleLanguage},
                         {"--audio-track", &TArgs::AudioTrack},
                         {"--audio-language", &TArgs::AudioLanguage}};
    std::optional<std::string> TArgs::*track = nullptr;
    for (const auto& t : kTrackOptions)
      if (arg == t.Name) track = t.Field;
    // Unknown options are refused before a value is taken, so they never swallow the next
    // argument.
    if (!track && arg != "--profile" && arg != "--profile-name" && arg != "--out" && arg != "--parallel" &&
        arg != "--watermark")
      return "unknown option '" + arg + "'";
    // Every remaining option takes the next argument as its value; the ++i below keeps that value
    // from being read as a file.
    if (i + 1 >= args.size()) return "option '" + arg + "' needs a value";
    const std::string& value = args[++i];
    if (track) {
      int n = 0;
      // Only --subtitles and --audio-track values are checked; language values are stored as
      // given.
      if (arg == "--subtitles" && value != "none" && value != "keep" && value != "burn")
        return "option '--subtitles' needs none, keep or burn";
      // Accepts kAllTracks or an integer of 1 or more: "0" and "-1" are refused.
      if (arg == "--audio-track" && value != kAllTracks && (!ParseInt(value, n) || n < 1))
        return "option '--audio-track' needs a track number (1 for the first) or all";
      // A repeated track option simply overwrites the earlier value, unlike a repeated profile
      // option.
      a.*track = value;
    } else if (arg == "--profile" || arg == "--profile-name") {
      // A second --profile or --profile-name is an error even when it names the same profile.
      if (profileGiven) return "give one profile only";
      profileGiven = true;
      if (arg == "--profile") {
        if (!ParseInt(value, a.Profile) || !IsProfileNumber(a.Profile))
          return "unknown profile number '" + value + "' (see tavo-cli profiles)";
      } else {
        const std::optional<int> number = FindProfileByName(value);
        if (!number) return "unknown profile name '" + value + "' (see tavo-cli profiles)";
        a.Profile = *number;
      }
    } else if (arg == "--out") {
      if (value.empty()) return "option '--out' needs a folder";
      a.OutDir = value;
    } else if (arg == "--watermark") {
      std::string error;
      // The picture is read here only to refuse an unreadable one early with exit code 2; the
      // image itself is dropped and just the path is kept for the rows.
      if (ReadMarkImage(value, error).isNull())
        return "cannot use the watermark picture " + value + (error.empty() ? "" : ": " + error);
      a.Watermark = value;
    } else if (value == "auto") {
      a.Parallel = kFilesAtOnceAutomatic;
    } else if (!ParseInt(value, a.Parallel) || a.Parallel < 1) {
      return "option '--parallel' needs a number of 1 or more, or auto";
    }
  }
  // Checked after the loop, so options and files may come in any order.
  if (!profileGiven) return "a profile is needed: --profile NUMBER or --profile-name NAME";
  if (a.Files.empty()) return "no file to convert";
  return {};
}

// Empty when dir exists as a folder or could be made, else why not.
std::string MakeOutputFolder(const std::string& dir) {
  // The error from create_directories is kept, but an existing folder counts as success whatever
  // it reports.
  std::error_code ec;
  fs::create_directories(dir, ec);
  std::error_code isDirError;
  if (fs::is_directory(dir, isDirError)) return {};
  // Creation reported no error yet the path is no folder (for example an existing plain file):
  // not_a_directory gives the message.
  if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
  return ec.message();
}

// The copy's name is this prefix, the creating process's pid, then mkstemp's six characters, for
// example "tavo-cli-settings-4242-Ab12Cd".
constexpr char kSettingsCopyPrefix[] = "tavo-cli-settings-";

// Copies of runs that were killed (their process, named in the copy's name,
// is gone) are removed by the next run.
void RemoveKilledRunsCopies(const fs::path& folder) {
  std::error_code ec;
  // With the error_code overload, a folder that cannot be opened yields no entries instead of
  // throwing.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // rfind at position 0 is a starts-with test.
    if (name.rfind(kSettingsCopyPrefix, 0) != 0) continue;
    // strtol stops at the '-' after the pid, so "tavo-cli-settings-4242-Ab12Cd" gives 4242; a name
    // with no digits gives 0 and is skipped below.
    const long pid = std::strtol(name.c_str() + std::strlen(kSettingsCopyPrefix), nullptr, 10);
    struct stat st {};
    // Only regular files owned by this user are considered; lstat keeps a symbolic link from being
    // followed.
    if (pid <= 0 || ::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
      continue;
    // Signal 0 only probes the process. Only ESRCH (no such process) removes the file; EPERM means
    // the process lives under another user, so its copy stays.
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) ::unlink(entry.path().c_str());
  }
}

// A private copy of the settings whose output folder is the one asked for, so
// that the user's settings file is left as it is. Removed at the end (or,
// after a kill, by the next run).
class TRunSettings {
 public:
  // Runs on every return from ConvertCommand after Make has set FPath, including the early error
  // returns.
  ~TRunSettings() {
    if (!FPath.empty()) ::unlink(FPath.c_str());
  }
  // Empty on success, else why the copy could not be made.
  std::string Make(const std::string& userSettings, const std::string& outDir) {
    std::error_code dirError;
    const fs::path temporary = fs::temp_directory_path(dirError);
    // Stale copies are cleared before this run adds its own.
    RemoveKilledRunsCopies(temporary);
    std::string pattern =
        (temporary / (kSettingsCopyPrefix + std::to_string(::getpid()) + "-XXXXXX")).string();
    // mkstemp creates the file exclusively and rewrites the XXXXXX of pattern in place, which is
    // why the writable data() buffer is passed.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return "cannot create a temporary settings file";
    ::close(fd);
    FPath = pattern;
    std::error_code ec;
    // Without a user settings file the copy starts out empty. Copy errors land in ec and are not
    // checked, so the run goes on with whatever the copy holds.
    if (fs::is_regular_file(userSettings, ec))
      fs::copy_file(userSettings, FPath, fs::copy_options::overwrite_existing, ec);
    FSettings = std::make_unique<TSettingsFile>(FPath);
    // A relative folder is stored resolved against the current directory; when that fails and
    // gives an empty path, the text as given is stored.
    const std::string absolute = fs::absolute(outDir, ec).string();
    if (!FSettings->SetOutPutDir(absolute.empty() ? outDir : absolute)) return FSettings->LastErrMsg();
    return {};
  }
  // Valid only once Make has created FSettings; ConvertCommand calls it only on the paths where
  // Make ran.
  TSettingsFile& Settings() { return *FSettings; }

 private:
  std::string FPath;
  std::unique_ptr<TSettingsFile> FSettings;
};


}  // namespace

int ConvertCommand(const std::vector<std::string>& args) {
  // Help is shown only when it is the sole argument; "--help" among other arguments reaches
  // ParseArgs and is refused as an unknown option.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "help")) {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  TArgs a;
  if (const std::string error = ParseArgs(args, a); !error.empty()) {
    std::fprintf(stderr, "tavo-cli convert: %s\n%s", error.c_str(), kUsage);
    return 2;
  }

  // Ctrl+C, SIGTERM and SIGHUP from here on stop the run in order: files not
  // started yet leave nothing behind, not even the private settings copy,
  // and the ones under way leave no partial file.
  const TStopSignals stopSignals;

  const TGlobalObject global;
  // A missing format file ends the run with exit code 1 before any settings copy is made.
  if (!FormatFileFound(global.FormatFileName())) return 1;
  const TIniFile formatFile(global.FormatFileName());
  TSettingsFile userSettings(global.SettingsFileName());
  TRunSettings runSettings;
  if (a.OutDir) {
    // A folder named on the command line is the one to write to, or none.
    if (const std::string error = MakeOutputFolder(*a.OutDir); !error.empty()) {
      std::fprintf(stderr, "tavo-cli convert: cannot create the output folder %s: %s\n", a.OutDir->c_str(),
                   error.c_str());
      return 2;
    }
    // The folder is made first, so the absolute path stored in the copy names a folder that
    // exists.
    if (const std::string error = runSettings.Make(global.SettingsFileName(), *a.OutDir); !error.empty()) {
      std::fprintf(stderr, "tavo-cli: %s\n", error.c_str());
      return 1;
    }
  }
  // With track options but no --out, the copy keeps the output folder stored in the user's
  // settings.
  if (!a.OutDir && a.TracksGiven()) {
    // The choices hold for this run: the user's settings are left as they are.
    if (const std::string error = runSettings.Make(global.SettingsFileName(), userSettings.OutPutDir()); !error.empty()) {
      std::fprintf(stderr, "tavo-cli: %s\n", error.c_str());
      return 1;
    }
  }
  // The copy is chosen exactly when Make ran above; otherwise the user's own settings file is
  // used, and this command changes nothing in it.
  TSettingsFile& settings = a.OutDir || a.TracksGiven() ? runSettings.Settings() : userSettings;
  if (a.TracksGiven()) {
    // The profile's stored choices are read from the copy, only the options given replace them,
    // and the result is written back to the copy alone.
    TTrackSettings tracks = ReadTrackSettings(settings.Ini(), a.Profile);
    if (a.Subtitles) tracks.Subtitles = SubtitleModeFromText(*a.Subtitles);
    if (a.SubtitleLanguage) tracks.SubtitleLanguage = *a.SubtitleLanguage;
    if (a.AudioTrack) tracks.AudioTrack = *a.AudioTrack;
    if (a.AudioLanguage) tracks.AudioLanguage = *a.AudioLanguage;
    WriteTrackSettings(settings.Ini(), a.Profile, tracks);
  }

  // One row per file, in command-line order, all sharing the same watermark path (empty when none
  // was given).
  std::vector<TlvFilesRecord> rows;
  for (const std::string& file : a.Files) {
    TlvFilesRecord row;
    row.SourceFile = file;
    row.MarkImageFile = a.Watermark;
    rows.push_back(std::move(row));
  }
  // Drawn on the tasks' own threads, each from its copy of the row.
  TConversionDecorations decorations;
  TConversionSetup setup;
  // Both hooks hold decorations by reference; it is declared before ConvertRows is called and
  // lives until this function returns.
  setup.QueueDecorations = [&decorations](int task, const TlvFilesRecord& row) { decorations.Add(task, row); };
  setup.DecorateFrame = [&decorations](PHookInfo info) { decorations.HandleCustomHook(info); };
  setup.Profile = a.Profile;
  setup.Parallel = a.Parallel;
  setup.LibraryDir = global.LibraryDir();
  // The flag belongs to the TStopSignals object made above, which stays alive for the whole run.
  setup.Interrupted = &TStopSignals::Flag();
  setup.KeepStoppedParts = a.KeepPart;
  const auto results = ConvertRows(std::move(rows), setup, settings, formatFile);
  // nullopt means the libraries could not be loaded; ConvertRows has already printed why.
  if (!results) return 1;
  std::vector<std::pair<std::string, std::string>> failures;  // file, reason
  for (const TRowResult& r : *results) {
    // Left-out tracks are reported for every row, failed ones included.
    for (const std::string& line : r.Dropped) std::fprintf(stderr, "tavo-cli: %s: left out %s\n", r.Source.c_str(), line.c_str());
    // Stdout receives only the paths of converted outputs, one per line in argument order, so it
    // can be piped on.
    if (r.Failure.empty())
      std::printf("%s\n", r.Output.c_str());
    else
      failures.emplace_back(r.Source, r.Failure);
  }
  // SIGTERM and SIGHUP are reported by number and name; a stop by SIGINT is not reported here.
  if (TStopSignals::Signal() != 0 && TStopSignals::Signal() != SIGINT)
    std::fprintf(stderr, "tavo-cli: stopped by signal %d (%s)\n", TStopSignals::Signal(),
                 strsignal(TStopSignals::Signal()));
  if (failures.empty()) return 0;
  // Counted against the files given, for example "2 of 5 files not converted".
  std::fprintf(stderr, "tavo-cli: %zu of %zu files not converted:\n", failures.size(), a.Files.size());
  for (const auto& [file, reason] : failures) std::fprintf(stderr, "  %s: %s\n", file.c_str(), reason.c_str());
  return 1;
}

}  // namespace tavo::cli

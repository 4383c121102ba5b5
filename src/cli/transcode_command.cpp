// tavo-cli transcode: one conversion job described the way the ffmpeg CLI
// describes it, options in order, each one applying to the next file.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/stop_signals.h"
#include "engine/ffmpeg.h"
#include "media/local_files.h"
#include "media/logger.h"
#include "media/main_thread.h"
#include "media/partial_markers.h"

namespace tavo::cli {
namespace {

constexpr const char* kUsage = "usage: tavo-cli transcode [options] -i INPUT ... [options] OUTPUT ...\n";

// Options that stand alone on the command line; the engine reads them as flags.
bool TakesNoValue(const std::string& name) {
  static const std::set<std::string> kFlags = {
      "L",      "h",         "version", "formats",  "codecs",      "bsfs",        "protocols", "filters",
      "y",      "benchmark", "dump",    "hex",      "re",          "loop_input",  "copyts",    "shortest",
      "xerror", "intra",     "vn",      "sameq",    "deinterlace", "psnr",        "vstats",    "newvideo",
      "qphist", "force_fps", "an",      "newaudio", "sn",          "newsubtitle", "isync",
      "apad",   "silent_audio", "autorotate", "noautorotate"};
  return kFlags.count(name) != 0;
}

// What a stand-alone option hands the engine.
std::string FlagValue(const std::string& name) {
  return name == "newvideo" || name == "newaudio" || name == "newsubtitle" || name == "vstats" ? "" : "1";
}

// The ffmpeg CLI's stream-specifier spellings, so benchmark arguments work on both.
std::string EngineName(const std::string& name) {
  if (name == "c:v") return "vcodec";
  if (name == "c:a") return "acodec";
  if (name == "c:s") return "scodec";
  if (name == "b:v") return "b";
  if (name == "b:a") return "ab";
  return name;
}

// An output that opens one of the inputs, named anywhere on the command line:
// refused before any output is created (and truncated). "" when none.
std::string OutputOverAnInput(const std::vector<std::string>& args) {
  std::vector<std::string> inputs, outputs;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') {
      outputs.push_back(arg);
      continue;
    }
    const std::string name = EngineName(arg.substr(1));
    if (TakesNoValue(name) || i + 1 >= args.size()) continue;
    if (name == "i") inputs.push_back(args[i + 1]);
    ++i;
  }
  for (const std::string& out : outputs)
    for (size_t k = 0; k < inputs.size(); ++k)
      if (SameFile(out, inputs[k])) return SameAsInputMessage(out, int(k));
  return {};
}

class TConsole {
 public:
  void SetQuiet(bool quiet) { quiet_ = quiet; }

  void Progress(int frame, int fps, float bitRate, int64_t size, int64_t timeUs) {
    if (quiet_.load()) return;
    char line[256];
    const int64_t centis = timeUs < 0 ? 0 : timeUs / 10000;
    const int hours = int(centis / 360000), minutes = int(centis / 6000 % 60), seconds = int(centis / 100 % 60);
    char video[64] = "";
    if (frame >= 0) std::snprintf(video, sizeof video, "frame=%5d fps=%3d ", frame, fps);
    std::snprintf(line, sizeof line, "%ssize=%8.0fkB time=%02d:%02d:%02d.%02d bitrate=%6.1fkbits/s", video,
                  double(size) / 1024.0, hours, minutes, seconds, int(centis % 100), double(bitRate));
    std::lock_guard lock(mutex_);
    std::string text = line;
    // A shorter line must not leave the tail of the longer one on screen.
    if (text.size() < width_) text.append(width_ - text.size(), ' ');
    width_ = text.size();
    std::fprintf(stderr, "\r%s", text.c_str());
    std::fflush(stderr);
  }

  void Line(const std::string& text) {
    std::lock_guard lock(mutex_);
    EndProgressLocked();
    std::fprintf(stderr, "%s\n", text.c_str());
  }

  void EndProgress() {
    std::lock_guard lock(mutex_);
    EndProgressLocked();
  }

 private:
  void EndProgressLocked() {
    if (width_ == 0) return;
    std::fputc('\n', stderr);
    width_ = 0;
  }

  std::atomic<bool> quiet_{false};
  std::mutex mutex_;
  size_t width_ = 0;  // length of the progress line on screen, 0 when none
};

// Prints the engine's and the libraries' messages up to a level, from any
// thread, and remembers the errors it printed so they are not repeated.
class TLogPrinter {
 public:
  explicit TLogPrinter(TConsole& console) : console_(console) {
    FFLogger().SetTriggerEventInMainThread(false);
    FFLogger().SetOnLog(
        [this](const TFFBaseComponent*, uint32_t, TLogLevel level, const std::string& msg) { Print(level, msg); });
  }
  ~TLogPrinter() {
    FFLogger().SetOnLog(nullptr);
    FFLogger().SetTriggerEventInMainThread(true);
  }
  TLogPrinter(const TLogPrinter&) = delete;
  TLogPrinter& operator=(const TLogPrinter&) = delete;

  void SetLevel(TLogLevel level) { level_ = level; }
  bool Printed(const std::string& text) {
    std::lock_guard lock(mutex_);
    return printed_.count(text) != 0;
  }

 private:
  void Print(TLogLevel level, const std::string& msg) {
    const TLogLevel shown = level_.load();
    // llQuiet marks messages meant to reach every subscriber; quiet output
    // still wants none of them.
    if (shown == llQuiet || level > shown) return;
    std::string text = msg;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return;
    if (level <= llError) {
      std::lock_guard lock(mutex_);
      // The engine logs a set-up error where it happens and again as the
      // run's error: once on screen is enough.
      if (text == lastError_) return;
      lastError_ = text;
      printed_.insert(text);
    }
    console_.Line(text);
  }

  TConsole& console_;
  std::atomic<TLogLevel> level_{llWarning};
  std::mutex mutex_;
  std::set<std::string> printed_;
  std::string lastError_;
};

// The folder an output file is written into, "" for a pipe or a protocol.
std::string OutputFolder(const std::string& output) {
  std::string path = LocalFilePath(output);
  if (path.rfind("file:", 0) == 0) path.erase(0, 5);
  if (path.empty() || path == "-") return {};
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

struct TUsageError {
  std::string Text;
  bool ShowUsage = true;
};

// What the waits of a run share with the job's callbacks; shared so that a
// late callback never touches a finished wait.
struct TRunWait {
  std::mutex Mutex;
  std::condition_variable Changed;
  bool Finished = false;

  void Finish() {
    std::lock_guard lock(Mutex);
    Finished = true;
    Changed.notify_all();
  }
  void Wake() {
    std::lock_guard lock(Mutex);
    Changed.notify_all();
  }
};

// Runs the job on a worker thread; a first SIGINT, SIGTERM or SIGHUP asks it
// to stop (the partial output goes), a second one ends the process the
// default way.
void RunJob(TFFmpeg& job) {
  auto wait = std::make_shared<TRunWait>();
  job.OnTerminate = [wait](TCustomFFmpeg&) { wait->Finish(); };
  // Calls the worker queues for the main thread wake the wait below at once.
  SetMainThreadDispatcher({[wait] { wait->Wake(); }, nullptr});

  if (TStopSignals::Asked()) return;  // before anything was written
  if (job.Start(true)) {
    // Started after Start, which clears any earlier stop request, so an
    // interrupt that came first is still seen. The handler cannot wake a
    // condition variable: the watcher looks at the flag a few times a second,
    // and the end of the job wakes it at once.
    bool waitDone = false;
    std::thread watcher([&job, wait, &waitDone] {
      std::unique_lock lock(wait->Mutex);
      while (!wait->Finished && !waitDone) {
        if (TStopSignals::Asked()) {
          lock.unlock();
          job.Stop(false);
          return;
        }
        wait->Changed.wait_for(lock, std::chrono::milliseconds(50));
      }
    });
    {
      std::unique_lock lock(wait->Mutex);
      while (!wait->Finished) {
        lock.unlock();
        ProcessPendingMessages();
        lock.lock();
        if (wait->Finished) break;
        wait->Changed.wait_for(lock, std::chrono::milliseconds(200));
        if (job.Terminated()) break;
      }
      waitDone = true;
      wait->Changed.notify_all();
    }
    watcher.join();
  }
  ProcessPendingMessages();
  SetMainThreadDispatcher({});
}

}  // namespace

int TranscodeCommand(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!LoadConverterLibraries()) return 1;
  // Signals from here on stop the command in order: no partial output stays.
  const TStopSignals stopSignals;

  TConsole console;
  TLogPrinter printer(console);
  TFFmpeg job;
  job.Reset();
  bool levelGiven = false;
  // -v below 0 or -loglevel quiet silence progress and messages; errors that
  // end the command are still printed.
  auto applyQuiet = [&] {
    const bool quiet = job.OptionState().Verbose < 0 || FFLogger().LogLevel() == llQuiet;
    console.SetQuiet(quiet);
    printer.SetLevel(quiet ? llQuiet : levelGiven ? FFLogger().LogLevel() : llWarning);
  };
  applyQuiet();

  if (const std::string refused = OutputOverAnInput(args); !refused.empty()) {
    console.Line(refused);
    return 1;
  }
  int inputs = 0;
  std::vector<std::string> outputs;
  // A refused command leaves none of the empty files its outputs created.
  auto abandon = [&](int code) {
    job.Reset();
    return code;
  };
  try {
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& arg = args[i];
      if (arg.size() < 2 || arg[0] != '-') {
        if (inputs == 0) throw TUsageError{"an input file must come before the output file '" + arg + "'"};
        if (job.AddOutputFile(arg) < 0) {
          console.Line(job.LastErrMsg());
          return abandon(1);
        }
        outputs.push_back(arg);
        continue;
      }
      const std::string name = EngineName(arg.substr(1));
      if (name == "y") continue;  // outputs are always overwritten
      std::string value;
      if (TakesNoValue(name)) {
        value = FlagValue(name);
      } else {
        if (i + 1 >= args.size()) throw TUsageError{"option '" + arg + "' needs a value"};
        value = args[++i];
      }
      if (name == "i") {
        if (!job.AddInputFile(value)) {
          console.Line(job.LastErrMsg());
          return abandon(1);
        }
        ++inputs;
        continue;
      }
      try {
        job.ParseOption(name, value);
      } catch (const std::exception& e) {
        throw TUsageError{e.what(), false};
      }
      if (name == "loglevel") levelGiven = true;
      if (name == "loglevel" || name == "v") applyQuiet();
    }
  } catch (const TUsageError& e) {
    console.Line(e.Text);
    if (e.ShowUsage) std::fputs(kUsage, stderr);
    return abandon(2);
  } catch (const std::exception& e) {
    // Opening or creating a file failed inside the libraries.
    console.Line(e.what());
    return abandon(1);
  }
  if (inputs == 0 || outputs.empty()) {
    console.Line(inputs == 0 ? "At least one input file must be specified"
                             : "At least one output file must be specified");
    std::fputs(kUsage, stderr);
    return 2;
  }

  // Partial files a killed run left beside these outputs, when provably ours.
  std::set<std::string> swept;
  for (const std::string& output : outputs) {
    const std::string dir = OutputFolder(output);
    if (dir.empty() || !swept.insert(dir).second) continue;
    for (const std::string& removed : SweepAbandonedPartials(dir))
      console.Line("removed " + removed + ", left by a run that was killed");
  }
  job.OnProgress = [&console](TCustomFFmpeg&, int, int frame, int fps, float, float bitRate, int64_t size,
                              int64_t timeUs, int64_t) { console.Progress(frame, fps, bitRate, size, timeUs); };
  RunJob(job);
  console.EndProgress();

  if (job.HasError()) {
    const std::string text = job.ErrorText();
    if (!printer.Printed(text)) console.Line(text.empty() ? "conversion failed" : text);
    return 1;
  }
  if (!job.Completed()) {
    console.Line(TStopSignals::Signal() != 0 && TStopSignals::Signal() != SIGINT
                     ? std::string("stopped by signal ") + strsignal(TStopSignals::Signal())
                     : std::string("stopped"));
    return 1;
  }
  return 0;
}

}  // namespace tavo::cli

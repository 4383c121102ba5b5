// The task component: its properties and the list of tasks it keeps.
#include "engine/task_component.h"

#include <stdexcept>

#include "engine/task_event_line.h"
#include "media/loader.h"
#include "media/main_thread.h"
#include "media/text_utils.h"

namespace tavo {
namespace {

// What the engine needs loaded, with the text that names a missing one.
struct TRequiredLibrary {
  TLibrary Lib;
  const char* Text;
};
// Checked in this order, so the first library missing decides the error text.
constexpr TRequiredLibrary kRequiredLibraries[] = {
    {libAVCodec, "LibAVCodec not loaded."},   {libAVFormat, "LibAVFormat not loaded."},
    {libAVUtil, "LibAVUtil not loaded."},     {libSwScale, "LibSwScale not loaded."},
    {libAVFilter, "LibAVFilter not loaded."}, {libSwResample, "LibSwResample not loaded."}};

// Throws rather than failing, so AddTask and AddTaskLater turn it into their -1 and last error.
void CheckLibraries() {
  for (const auto& r : kRequiredLibraries)
    if (!FFLoader().IsLoaded(r.Lib)) throw std::runtime_error(r.Text);
}

}  // namespace

// Every event posted to the event line is handed to DeliverEvent.
TCustomDOdiduZER::TCustomDOdiduZER()
    : events_(std::make_unique<TTaskEventLine>([this](TTaskEvent& event) { DeliverEvent(event); })) {}

// Each step waits for what could still post events or notices, so the last Deliver comes after all
// of them and Close comes after that.
TCustomDOdiduZER::~TCustomDOdiduZER() {
  StopTasks(true);
  StopPreparers();
  tasks_.Clear();      // waits for every worker
  notices_.WaitAll();  // and for the notices they issued
  // What the main thread has not heard yet is told there and then, or not at
  // all when the component goes on another thread.
  if (IsMainThread()) events_->Deliver();
  events_->Close();
}

void TCustomDOdiduZER::Log(TLogLevel level, const std::string& text) const { FFLogger().Log(this, level, text); }

// Read and written under errorLock_, so the text is never read half set.
std::string TCustomDOdiduZER::LastErrMsg() const {
  std::lock_guard lock(errorLock_);
  return lastErrMsg_;
}

void TCustomDOdiduZER::SetLastErrMsg(const std::string& text) {
  std::lock_guard lock(errorLock_);
  lastErrMsg_ = text;
}

// Returns -1 so that methods returning a task index can return its result directly.
int TCustomDOdiduZER::Fail(const std::string& text) {
  SetLastErrMsg(text);
  Log(llError, text);
  return -1;
}

// With three tasks, index 3 fails and the last error reads "RemoveTask: no task with index 3".
bool TCustomDOdiduZER::ValidIndex(int index, const char* operation) {
  if (index >= 0 && index < tasks_.Count()) return true;
  Fail(Format("%s: no task with index %d", operation, index));
  return false;
}

// The path is set before loading. A failure becomes the last error, with the loader's own message.
bool TCustomDOdiduZER::LoadLibraries(const std::string& dir) {
  FFLoader().SetLibraryPath(dir);
  if (FFLoader().LoadLibs(ConverterLibraries)) return true;
  Fail(FFLoader().LastErrMsg());
  return false;
}

// The flag is read under terminateLock_, which is released before logging and throwing. AddTask
// and the other callers call this outside their try, so the logic_error reaches their caller
// instead of becoming -1.
void TCustomDOdiduZER::CheckNotWorking(const std::string& operation) const {
  {
    std::lock_guard lock(terminateLock_);
    if (!working_) return;
  }
  const std::string text = "Cannot " + operation + " while working.";
  Log(llError, text);
  throw std::logic_error(text);
}

int TCustomDOdiduZER::PreviewFlagBits() const {
  return (preview_ ? kPreviewWindow : 0) | (previewBitmap_ ? kPreviewEvent : 0);
}

// Existing tasks get the change here, and later ones read it through PreviewFlagBits in NewTask.
void TCustomDOdiduZER::SetPreview(bool on) {
  preview_ = on;
  tasks_.SetPreview(on);
}

void TCustomDOdiduZER::SetPreviewBitmap(bool on) {
  previewBitmap_ = on;
  tasks_.SetPreviewBitmap(on);
}

// Below 100 ms the interval is raised to 100, so 50 becomes 100.
void TCustomDOdiduZER::SetProgressInterval(int ms) { progressInterval_ = ms < 100 ? 100 : ms; }

// The callbacks capture this, and the destructor clears the tasks before the component goes.
void TCustomDOdiduZER::BindCallbacks(TFFmpegTask& task) {
  task.OnPreview = [this](TCustomFFmpeg& job, FrameBitmap& bitmap, int64_t pts, int frameNumber) {
    DoPreviewBitmap(job, bitmap, pts, frameNumber);
  };
  task.OnProgress = [this](TCustomFFmpeg& job, int fileIndex, int frameNumber, int fps, float quality, float bitRate,
                           int64_t size, int64_t time, int64_t totalDuration) {
    DoProgress(job, fileIndex, frameNumber, fps, quality, bitRate, size, time, totalDuration);
  };
  task.OnTerminate = [this](TCustomFFmpeg& job) { DoTerminate(job); };
}

// Each new task takes the component's current verbosity, preview flags, window factory and
// callbacks.
std::unique_ptr<TFFmpegTask> TCustomDOdiduZER::NewTask() {
  auto task = std::make_unique<TFFmpegTask>();
  task->Reset();
  task->SetVerbosity(Verbosity());
  task->SetPreviewFlags(PreviewFlagBits());
  task->PreviewWindowFactory = PreviewWindowFactory;
  BindCallbacks(*task);
  return task;
}

bool TCustomDOdiduZER::OpenTaskInput(TFFmpegTask& task, const std::string& fileName,
                                     const std::optional<TInputOptions>& options, std::string& error) {
  // The new input's index is the count before opening. On success it is Inputs().back(), whose
  // context goes to the probe of that index.
  const int input = int(task.Inputs().size());
  if (input >= kMaxFiles) {
    error = Format("max input files %d reached", kMaxFiles);
    return false;
  }
  bool opened;
  if (options) {
    // Options are kept per input slot, with the file name filled in when the record has none.
    auto& stored = task.inputOptions_[size_t(input)];
    stored = *options;
    if (stored->FileName.empty()) stored->FileName = fileName;
    opened = ApplyInputOptions(task, *stored, fileName);
  } else {
    opened = task.AddInputFile(fileName);
  }
  if (!opened) {
    error = task.LastErrMsg();
    return false;
  }
  task.Probe(input)->AttachContext(task.Inputs().back()->Ctx.get());
  return true;
}

// Returns the new task's index. It returns -1 with the last error set when a library is missing,
// the input cannot be opened or anything throws.
int TCustomDOdiduZER::AddTask(const std::string& fileName, const std::optional<TInputOptions>& options) {
  CheckNotWorking("AddTask");
  try {
    CheckLibraries();
    auto task = NewTask();
    std::string error;
    if (!OpenTaskInput(*task, fileName, options, error)) return Fail(error);
    return tasks_.Add(std::move(task));
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

bool TCustomDOdiduZER::AddTaskInput(int taskIndex, const TInputOptions& options) {
  CheckNotWorking("AddTaskInput");
  if (!ValidIndex(taskIndex, "AddTaskInput")) return false;
  std::string error;
  // The file name comes from the options themselves, so the fill-in in OpenTaskInput finds it
  // already set.
  if (OpenTaskInput(tasks_.Item(taskIndex), options.FileName, options, error)) return true;
  Fail(error);
  return false;
}

// No input is opened here; the preparation is stored with the task. The not-working message names
// AddTask.
int TCustomDOdiduZER::AddTaskLater(TTaskPreparation prepare) {
  CheckNotWorking("AddTask");
  try {
    CheckLibraries();
    auto task = NewTask();
    task->preparation_ = std::move(prepare);
    return tasks_.Add(std::move(task));
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

bool TCustomDOdiduZER::AddTaskOutput(TFFmpegTask& task, const std::string& fileName,
                                     const std::optional<TOutputOptions>& options, std::shared_ptr<TPartialOutput> claim,
                                     std::string& error) {
  const size_t slot = task.Outputs().size();
  if (slot >= size_t(kMaxFiles)) {
    error = Format("max output files %d reached", kMaxFiles);
    return false;
  }
  // The claim is set before the output is added and cleared on every failure path below.
  task.SetOutputClaim(std::move(claim));
  auto& stored = task.outputOptions_[slot];
  try {
    int slots;
    if (options) {
      stored = *options;
      if (stored->FileName.empty()) stored->FileName = fileName;
      // The custom hook callback is bound only when the options ask for it.
      if (stored->CustomHook) {
        task.OnCustomHook = [this](TCustomFFmpeg& job, FrameBitmap& bitmap, bool& stopHook, bool& update,
                                   int64_t pts, int frameNumber) {
          DoCustomHook(job, bitmap, stopHook, update, pts, frameNumber);
        };
      }
      slots = ApplyOutputOptions(task, *stored, fileName);
    } else {
      stored.reset();
      task.SetCustomHook(false);  // an output without a record is never hooked
      slots = task.AddOutputFile(fileName, false);
    }
    if (slots >= 0) return true;
    // A failed output leaves no options in its slot.
    stored.reset();
    error = task.LastErrMsg();
  } catch (const std::exception& e) {
    stored.reset();
    error = e.what();
  }
  task.SetOutputClaim(nullptr);
  return false;
}

bool TCustomDOdiduZER::SetOutputFile(int taskIndex, const std::string& fileName,
                                     const std::optional<TOutputOptions>& options,
                                     std::shared_ptr<TPartialOutput> claim) {
  CheckNotWorking("SetOutputFile");
  if (!ValidIndex(taskIndex, "SetOutputFile")) return false;
  std::string error;
  if (AddTaskOutput(tasks_.Item(taskIndex), fileName, options, std::move(claim), error)) return true;
  Fail(error);
  return false;
}

bool TCustomDOdiduZER::RemoveTask(int index) {
  CheckNotWorking("RemoveTask");
  if (!ValidIndex(index, "RemoveTask")) return false;
  tasks_.Delete(index);
  return true;
}

void TCustomDOdiduZER::ClearTasks() {
  {
    std::lock_guard lock(terminateLock_);
    // Clearing is allowed while working only once every task is done.
    if (working_ && !allDone_) {
      const std::string text = "Cannot ClearTasks while working.";
      Log(llError, text);
      throw std::logic_error(text);
    }
  }
  {
    // A thread that started the last task may still be leaving the start.
    std::lock_guard barrier(startLock_);
    paused_ = false;  // a new list does not inherit the old run's pause
  }
  StopPreparers();
  tasks_.Clear();
  SetLastErrMsg({});
  std::lock_guard lock(terminateLock_);
  finishedCount_ = 0;
  nextTaskIndex_ = -1;
  remaining_ = 0;
  allDone_ = threadMode_ = working_ = false;
  startsOwed_ = 0;
  launching_ = syncRun_ = stopping_ = false;
  // run_ is advanced rather than reset, unlike the other counters.
  ++run_;
  states_.clear();
  ready_.clear();
}

TAVProbe* TCustomDOdiduZER::AVProbes(int taskIndex, int inputIndex) const {
  // An index out of range gives nullptr without setting the last error.
  if (taskIndex < 0 || taskIndex >= tasks_.Count()) return nullptr;
  return tasks_.Item(taskIndex).AVProbes(inputIndex);
}

bool TCustomDOdiduZER::Working() const {
  std::lock_guard lock(terminateLock_);
  return working_;
}

bool TCustomDOdiduZER::AllDone() const {
  std::lock_guard lock(terminateLock_);
  return allDone_;
}

bool TCustomDOdiduZER::ThreadMode() const {
  std::lock_guard lock(terminateLock_);
  return threadMode_;
}

int TCustomDOdiduZER::FinishedCount() const {
  std::lock_guard lock(terminateLock_);
  return finishedCount_;
}

// An index past the known states counts as not started, and any state other than Queued counts as
// started.
bool TCustomDOdiduZER::TaskStarted(int index) const {
  std::lock_guard lock(terminateLock_);
  return index >= 0 && size_t(index) < states_.size() && states_[size_t(index)] != TTaskState::Queued;
}

int TCustomDOdiduZER::NextTaskIndex() const {
  std::lock_guard lock(terminateLock_);
  return nextTaskIndex_;
}

int TCustomDOdiduZER::Remaining() const {
  std::lock_guard lock(terminateLock_);
  return remaining_;
}

}  // namespace tavo

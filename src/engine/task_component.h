#pragma once
// The task component: what the application sees of the conversion engine. A
// list of jobs (one input file each, one or more outputs), run one after
// another or several at once, whose progress, preview pictures, per-frame hook
// and ends come back as events naming the task by its place in the list.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/ffmpeg.h"
#include "engine/job_records.h"
#include "engine/task_notices.h"
#include "media/component.h"
#include "media/frame_bitmap.h"
#include "media/guarded_event.h"
#include "media/logger.h"
#include "media/thread_priority.h"
#include "probe/av_probe.h"

namespace tavo {

class TCustomDOdiduZER;
class TTaskEventLine;
struct TTaskEvent;
class TFFmpegTask;

// Sets up a task added with AddTaskLater: opens its input and adds its
// outputs (OpenTaskInput, AddTaskOutput). False with the reason in error: the
// task then ends failed with it.
using TTaskPreparation = std::function<bool(TCustomDOdiduZER& component, TFFmpegTask& task, std::string& error)>;

// Times are microseconds; a picture without a time has -1.
struct THookInfo {
  int TaskIndex = -1;
  FrameBitmap* Bitmap = nullptr;  // the output picture, locked while the event runs
  int FrameNumber = 0;            // pictures the task has decoded, 1 for the first
  int64_t PTS = -1;
  bool Update = true;     // in/out: when still set, the bitmap goes back into the picture
  bool StopHook = false;  // in/out: set it to get no more hook calls from this task
};
using PHookInfo = THookInfo*;

struct TPreviewInfo {
  int TaskIndex = -1;
  FrameBitmap* Bitmap = nullptr;  // the encoded picture; the sender's, valid during the event
  int FrameNumber = 0;
  int64_t PTS = -1;
};

struct TProgressInfo {
  int TaskIndex = -1;
  int FileIndex = 0;     // input read next; -1 in the last report
  int FrameNumber = -1;  // frames of the first video output; -1 without video
  int FPS = -1;
  float Quality = -1.0f;
  float BitRate = 0.0f;  // kbit/s
  int64_t TotalSize = 0;         // bytes written so far
  int64_t CurrentDuration = 0;   // output time reached
  int64_t TotalDuration = -1;    // -1 when unknown
};
using PProgressInfo = TProgressInfo*;

// TaskIndex -1: the whole run has ended (then Finished true, no exception).
struct TTerminateInfo {
  int TaskIndex = -1;
  bool Finished = false;   // ran to its end
  bool Exception = false;  // ended with an error
  std::string ExceptionMsg;
  bool operator==(const TTerminateInfo&) const = default;
};

using TCustomHookEvent = std::function<void(TCustomDOdiduZER& sender, PHookInfo info)>;
using TPreviewBitmapEvent = std::function<void(TCustomDOdiduZER& sender, TPreviewInfo info)>;
using TProgressEvent = std::function<void(TCustomDOdiduZER& sender, PProgressInfo info)>;
using TTerminateEvent = std::function<void(TCustomDOdiduZER& sender, TTerminateInfo info)>;

// One task: an engine job plus, per input, its probe and the input record it
// was given, and per output slot the output record.
class TFFmpegTask : public TFFmpeg {
 public:
  TFFmpegTask() = default;
  ~TFFmpegTask() override;

  // The probe of an input, made on first request; null for an index outside 0..19.
  TAVProbe* Probe(int input);
  // The stored probe, or null: this creates nothing.
  TAVProbe* AVProbes(int input) const;
  const TInputOptions* InputOptions(int input) const;
  const TOutputOptions* OutputOptions(int output) const;
  // Its index in the list for the run under way (-1 before the first run).
  int RunIndex() const { return runIndex_; }

 private:
  friend class TCustomDOdiduZER;
class TTaskEventLine;
struct TTaskEvent;

  std::array<std::unique_ptr<TAVProbe>, kMaxFiles> probes_;
  std::array<std::optional<TInputOptions>, kMaxFiles> inputOptions_;
  std::array<std::optional<TOutputOptions>, kMaxFiles> outputOptions_;
  int runIndex_ = -1;  // set before the run's first thread starts
  TTaskPreparation preparation_;  // still to run; empty once the task is set up
};

// The ordered, owning list of tasks. An index is a task's position.
class TFFmpegList {
 public:
  int Add(std::unique_ptr<TFFmpegTask> task);  // the new index
  void Delete(int index);                      // frees the task; false index: std::out_of_range
  void Clear();
  TFFmpegTask& Item(int index);  // std::out_of_range for a false index
  const TFFmpegTask& Item(int index) const;
  int IndexOf(const TCustomFFmpeg* task) const;  // -1 when not listed
  int Count() const { return int(items_.size()); }

  void PauseAll();
  void ResumeAll();
  void SetPreview(bool on);        // preview window flag of every task
  void SetPreviewBitmap(bool on);  // preview event flag of every task

 private:
  std::vector<std::unique_ptr<TFFmpegTask>> items_;
};

class TCustomDOdiduZER : public TFFBaseComponent {
 public:
  TCustomDOdiduZER();
  ~TCustomDOdiduZER() override;  // stops a run, waits for its notices, frees the tasks
  TCustomDOdiduZER(const TCustomDOdiduZER&) = delete;
  TCustomDOdiduZER& operator=(const TCustomDOdiduZER&) = delete;

  // Sets the loader's library directory and loads the converter libraries;
  // false with the loader's text in LastErrMsg.
  bool LoadLibraries(const std::string& dir);

  // --- the list (refused while a run is under way: CheckNotWorking) ---
  // Opens the input of a new task and probes it: the task's index, or -1 with
  // LastErrMsg. An options record with an empty FileName takes fileName.
  int AddTask(const std::string& fileName, const std::optional<TInputOptions>& options = std::nullopt);
  // Opens a further input of a task not yet run (a subtitle file beside the
  // source); false with LastErrMsg.
  bool AddTaskInput(int taskIndex, const TInputOptions& options);
  // Adds an output to a task; false with LastErrMsg (at most 20 outputs).
  // With a claim, the output is written into the claimed file and takes the
  // name the claim settles on when the task finishes.
  bool SetOutputFile(int taskIndex, const std::string& fileName,
                     const std::optional<TOutputOptions>& options = std::nullopt,
                     std::shared_ptr<TPartialOutput> claim = nullptr);
  // A task whose input is opened and outputs added only once the run has
  // started, by `prepare` on a thread of its own (a few tasks at a time; in
  // a run on the caller's thread, just before the task runs). A source that
  // is slow to open, or stalls, holds up only its own task: the others start
  // meanwhile, and it takes its turn once it is ready. Stopping the run
  // interrupts a preparation that waits for its source. -1 with LastErrMsg.
  int AddTaskLater(TTaskPreparation prepare);
  // AddTask's and SetOutputFile's work on a task being prepared; false with
  // the reason in error.
  bool OpenTaskInput(TFFmpegTask& task, const std::string& fileName, const std::optional<TInputOptions>& options,
                     std::string& error);
  bool AddTaskOutput(TFFmpegTask& task, const std::string& fileName, const std::optional<TOutputOptions>& options,
                     std::shared_ptr<TPartialOutput> claim, std::string& error);
  bool RemoveTask(int index);  // false, with LastErrMsg, when there is no such task
  // Frees every task and makes the component idle again; raises while a run
  // has tasks that have not ended.
  void ClearTasks();
  int TaskCount() const { return tasks_.Count(); }
  TAVProbe* AVProbes(int taskIndex, int inputIndex) const;  // null when none
  const TFFmpegList& Tasks() const { return tasks_; }
  TAVProbe& AVProbe() { return avProbe_; }  // for looking at a file without adding it

  // --- the run ---
  // parallelCount > 0: that many tasks at once on worker threads, each later
  // one as an earlier one ends; otherwise every task in turn on this thread
  // before returning. With no task, the run's end is reported at once and the
  // component stays idle.
  void StartTask(int parallelCount);
  // Several at once, filling cores rather than a count: a task starts while
  // the cores the running ones keep busy (JobCores, known once a task is set
  // up) leave room for it, and always when none runs. 0: StartTask's count
  // holds. Set before StartTask.
  void SetAutomaticCores(int cores) { automaticCores_ = cores; }
  void PauseTasks();   // also holds tasks that start while paused
  void ResumeTasks();
  // No further task starts; running tasks stop (with wait: this returns when
  // they have ended), tasks that never started report their end.
  void StopTasks(bool wait);
  // What the next stop does with the parts the running tasks have written:
  // kept as "name.part.ext" (true) or left nothing (false, the default).
  void KeepStoppedParts(bool keep);
  // Raises "Cannot <operation> while working." during a run.
  void CheckNotWorking(const std::string& operation) const;

  bool Working() const;
  bool AllDone() const;
  bool ThreadMode() const;
  int FinishedCount() const;
  int NextTaskIndex() const;  // -1 when idle
  // Whether the run under way has started the task (claimed, running or ended).
  bool TaskStarted(int index) const;
  int Remaining() const;

  // --- properties ---
  std::string LastErrMsg() const;
  bool Preview() const { return preview_; }  // the floating preview window
  void SetPreview(bool on);
  bool PreviewBitmap() const { return previewBitmap_; }  // OnPreviewBitmap pictures
  void SetPreviewBitmap(bool on);
  int ProgressInterval() const { return progressInterval_; }  // milliseconds
  void SetProgressInterval(int ms);  // at least 100
  TThreadPriority ThreadPriority() const { return threadPriority_; }
  void SetThreadPriority(TThreadPriority priority) { threadPriority_ = priority; }
  // Progress, preview and termination handlers run on the main thread, from
  // copies posted there (the workers never wait for it); the custom hook
  // never moves.
  bool TriggerEventInMainThread() const { return triggerInMainThread_; }
  void SetTriggerEventInMainThread(bool on) { triggerInMainThread_ = on; }
  int Verbosity() const { return verbosity_; }  // given to each new task
  void SetVerbosity(int verbosity) { verbosity_ = verbosity; }
  // Makes the floating preview window of tasks added from now on.
  TPreviewWindowFactory PreviewWindowFactory;

  // --- events ---
  // Always on the task's worker thread, with the bitmap locked; tasks side
  // by side call it at the same time, each with a record of its own.
  TGuardedEvent<TCustomHookEvent> OnCustomHook;
  // On the main thread, in the order they happened, each task's newest only
  // when the main thread is slower than the reports (the worker never waits
  // for it); the picture is a copy, valid while the handler runs. With
  // TriggerEventInMainThread off: on the worker's thread, one at a time, and
  // the worker waits for the handler.
  TGuardedEvent<TPreviewBitmapEvent> OnPreviewBitmap;
  TGuardedEvent<TProgressEvent> OnProgress;
  // Once per task, after the task's last progress, then once with TaskIndex
  // -1 when the run has ended, in that order. Posted to the main thread when
  // TriggerEventInMainThread is on (a run on the main thread delivers them
  // before StartTask returns); otherwise in a threaded run each on a
  // short-lived thread of its own, and on the thread of StartTask in a run on
  // the calling thread. The worker never waits for it.
  TGuardedEvent<TTerminateEvent> OnTerminate;

 protected:
  // The callbacks each task calls from its run.
  virtual void DoCustomHook(TCustomFFmpeg& task, FrameBitmap& bitmap, bool& stopHook, bool& update, int64_t pts,
                            int frameNumber);
  virtual void DoPreviewBitmap(TCustomFFmpeg& task, FrameBitmap& bitmap, int64_t pts, int frameNumber);
  virtual void DoProgress(TCustomFFmpeg& task, int fileIndex, int frameNumber, int fps, float quality, float bitRate,
                          int64_t totalSize, int64_t currentDuration, int64_t totalDuration);
  virtual void DoTerminate(TCustomFFmpeg& task);
  // Threaded run: starts queued tasks while starts are owed (one per parallel
  // slot at first, one per task that ends after).
  void StartNext();

 private:
  enum class TTaskState { Queued, Claimed, Running, Ended };

  void Log(TLogLevel level, const std::string& text) const;
  int Fail(const std::string& text);
  void SetLastErrMsg(const std::string& text);
  bool ValidIndex(int index, const char* operation);
  int PreviewFlagBits() const;
  void BindCallbacks(TFFmpegTask& task);
  std::unique_ptr<TFFmpegTask> NewTask();

  // Under terminateLock_: the next queued task, marked claimed; -1 when none is due.
  int ClaimNext(bool threaded);
  void LaunchTask(int index, bool threaded);
  void StopRunningTask(int index, bool wait, bool threaded);
  // A task's end (failure: a text that replaces the task's own outcome).
  // heldSlot: it ran in one of the run's slots, which another may now take.
  void TaskEnded(int index, const std::string* failure, bool heldSlot = true);
  // A preparing thread: sets up waiting tasks of the run until none is left.
  void PrepareTasks(uint64_t run);
  // A task's preparation on this thread; false with the reason.
  bool Prepare(TFFmpegTask& task, std::string& error);
  // Interrupts the preparations under way and waits for their threads.
  void StopPreparers();
  bool RunEndDue() const;  // under terminateLock_
  // A notice, when handlers do not run on the main thread.
  void DeliverTermination(uint64_t ticket, TTerminateInfo info, bool threaded);
  // Runs an event handler here; an error it raises is logged, never passed
  // into the engine.
  void Fire(const char* event, const std::function<void()>& call);
  void DeliverEvent(TTaskEvent& event);  // main thread
  // This thread runs one of this component's handlers for a worker that
  // waits for it.
  bool InsideEventHandler() const;

  mutable std::mutex errorLock_;
  std::string lastErrMsg_;
  std::atomic<bool> preview_{false};
  std::atomic<bool> previewBitmap_{false};
  std::atomic<int> progressInterval_{500};
  std::atomic<TThreadPriority> threadPriority_{tpNormal};
  std::atomic<bool> triggerInMainThread_{true};
  std::atomic<int> verbosity_{1};

  // The records being delivered on the workers' threads (handlers off the
  // main thread), one slot each, guarded by their lock, which is held for the
  // whole event.
  std::mutex previewLock_;
  TPreviewInfo previewInfo_;
  std::mutex progressLock_;
  TProgressInfo progressInfo_;
  // Guards the run state below and the task states.
  mutable std::mutex terminateLock_;
  TTerminateInfo terminateInfo_;
  // Held around a threaded task's start, so that pausing and stopping never
  // meet a task half started.
  std::mutex startLock_;

  // Run state.
  int finishedCount_ = 0;
  int nextTaskIndex_ = -1;
  int remaining_ = 0;  // tasks not yet started
  bool allDone_ = false;
  bool threadMode_ = false;
  bool working_ = false;
  int startsOwed_ = 0;            // starts due and not yet made
  bool launching_ = false;        // a thread is making them
  bool syncRun_ = false;          // StartTask is running tasks on its thread
  std::thread::id syncThread_{};  // that thread
  bool stopping_ = false;         // StopTasks: nothing more starts
  uint64_t run_ = 0;              // counts runs, so a late thread knows its run has gone
  std::atomic<bool> paused_{false};  // written under startLock_
  std::vector<TTaskState> states_;
  // Per task: kWaiting for its preparation, kPreparing, or kReady to start.
  enum : uint8_t { kWaiting, kPreparing, kReady };
  std::vector<uint8_t> ready_;
  // When each task's preparation began; one taking longer than this lets the
  // tasks after it start first.
  static constexpr std::chrono::milliseconds kSlowSource{300};
  std::vector<std::chrono::steady_clock::time_point> preparedSince_;
  bool SlowToOpen(size_t index) const;  // under terminateLock_
  std::vector<int> taskCores_;  // the cores each ready task keeps busy
  std::atomic<int> automaticCores_{0};
  std::vector<std::thread> preparers_;  // started and joined on the list's thread
  std::atomic<int> preparing_{0};       // preparer threads still working

  TAVProbe avProbe_;
  TNoticeLine notices_;
  std::unique_ptr<TTaskEventLine> events_;  // to the main thread
  TFFmpegList tasks_;
};

class TDOdiduZER : public TCustomDOdiduZER {};

}  // namespace tavo

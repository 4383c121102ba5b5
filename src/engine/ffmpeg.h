#pragma once
// One conversion job: inputs and outputs described by named options, the way a
// command line describes them, then converted (run control comes with the
// transcoding code).
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/ffmpeg_exception.h"
#include "engine/job_files.h"
#include "engine/option_state.h"
#include "engine/path_job.h"
#include "engine/run_tables.h"
#include "media/component.h"
#include "media/ff_ptr.h"
#include "media/frame_bitmap.h"
#include "media/logger.h"
#include "media/thread_priority.h"

namespace tavo {

inline constexpr int kMediaTypeCount = 5;  // video, audio, data, subtitle, attachment

class TCustomFFmpeg;
class TFramePreparer;

// Called once per job when its run has ended (or a job that never ran is stopped).
using TTerminateCallback = std::function<void(TCustomFFmpeg& sender)>;
// fileIndex: the input being read, -1 for the last report; frame number, fps
// and quality are -1 without video; bit rate in kbit/s; size in bytes; the
// times in microseconds (totalDuration -1 when unknown).
using TProgressCallback = std::function<void(TCustomFFmpeg& sender, int fileIndex, int frameNumber, int fps,
                                             float quality, float bitRate, int64_t size, int64_t timeUs,
                                             int64_t totalDuration)>;
// Lets the application draw on every frame of an output that asked for it.
// Clearing update drops the drawing; setting stopHooking ends hooking for the job.
using TCustomHookCallback = std::function<void(TCustomFFmpeg& sender, FrameBitmap& bitmap, bool& stopHooking,
                                               bool& update, int64_t ptsUs, int frameNumber)>;
// A live picture of what is being encoded, at most one per preview interval.
using TPreviewCallback =
    std::function<void(TCustomFFmpeg& sender, FrameBitmap& bitmap, int64_t ptsUs, int frameNumber)>;

// The floating window that shows a job's pictures while it runs; supplied by
// the windows, called on the worker thread. Show returns false once the user
// has closed it.
class IPreviewWindow {
 public:
  virtual ~IPreviewWindow() = default;
  virtual bool Show(FrameBitmap& bitmap, int frameNumber, int64_t ptsUs) = 0;
};
using TPreviewWindowFactory = std::function<std::unique_ptr<IPreviewWindow>()>;

inline constexpr int kPreviewWindow = 1;  // preview flag bits
inline constexpr int kPreviewEvent = 2;

// The audio and video paths of its outputs reach it only through IPathJob.
class TCustomFFmpeg : public TFFBaseComponent, private IPathJob {
 public:
  TCustomFFmpeg();
  ~TCustomFFmpeg() override;
  TCustomFFmpeg(const TCustomFFmpeg&) = delete;
  TCustomFFmpeg& operator=(const TCustomFFmpeg&) = delete;

  // Back to a new job: frees inputs and outputs, restores every option and
  // recreates the generic option sets. Does nothing without the libraries.
  void Reset();

  // --- options (throw FFmpegException) ---
  void ParseOption(const std::string& name, const std::string& value);
  bool SetGenericOption(const std::string& name, const std::string& value);
  bool SetIntOption(const std::string& name, int64_t value);
  void AddMetadata(const std::string& key, const std::string& value);
  void ApplyPreset(const std::string& kind, const std::string& value);
  void ApplyTarget(const std::string& type, const std::string& norm, const std::string& fallbackNorm);
  void SetVerbosity(int verbosity) { opt_.Verbose = verbosity; }

  // Direct setters: the checks and effects of the option of the same name.
  void SetFormat(const std::string& format);
  void SetFrameRate(const std::string& rate);
  void SetFrameSize(const std::string& size);
  void SetAspectRatio(const std::string& aspect);
  void SetCropTop(int value);
  void SetCropBottom(int value);
  void SetCropLeft(int value);
  void SetCropRight(int value);
  void SetAudioChannels(int channels);
  void SetAudioSampleRate(int rate);
  void SetAudioCodec(const std::string& name);
  void SetVideoCodec(const std::string& name);
  void SetSubtitleCodec(const std::string& name);
  void SetAudioTag(const std::string& tag);
  void SetVideoTag(const std::string& tag);
  void SetVideoFilters(const std::string& filters);
  void SetStartTime(int64_t us);
  void SetRecordingTime(int64_t us);
  void SetProgramId(int id);
  void SetVolume(int volume);         // >= 0 only
  void SetAudioSyncMethod(int method);
  void SetVideoSyncMethod(int method);
  void SetMuxDelay(float seconds);    // > 0 only
  void SetMuxPreload(float seconds);  // > 0 only
  // Frames of outputs created while this is set go to the custom hook.
  void SetCustomHook(bool enabled) { customHook_ = enabled; }
  bool CustomHook() const { return customHook_; }

  // --- files and streams ---
  bool AddInputFile(const std::string& fileName);
  // A local file output is written under a partial name and replaces what
  // has its name only once whole; other outputs are written in place.
  int AddOutputFile(const std::string& fileName, bool join = false);
  // The next output added is written into this claimed file (and given the
  // name the claim settles on) instead.
  void SetOutputClaim(std::shared_ptr<TPartialOutput> claim) { nextClaim_ = std::move(claim); }
  // The names of the files the last run finished, in output order.
  const std::vector<std::string>& FinishedFiles() const { return finishedFiles_; }
  // A run stopped part way keeps what it wrote as "name.part.ext" beside the
  // final name (see media/stopped_part.h) instead of leaving nothing. Set it
  // before the stop; any thread.
  void SetKeepStoppedPart(bool keep) { keepStoppedPart_ = keep; }
  // The parts the last stopped run kept, in output order.
  const std::vector<std::string>& KeptParts() const { return keptParts_; }
  // What the job left out to convert the rest (a stream that cannot be
  // decoded), since it was reset; each also went to the log as a warning.
  std::vector<std::string> Warnings() const;
  void NewVideoStream(TOutputFile& output);
  void NewAudioStream(TOutputFile& output);
  void NewSubtitleStream(TOutputFile& output);
  bool FindCodec(const std::string& name, int mediaType, bool encoder, int strictness, AVCodecID& id);

  const std::string& LastErrMsg() const { return lastErrMsg_; }
  int64_t TotalDuration() const { return totalDuration_; }
  // Streams of the inputs left out of the outputs because they could not be
  // written there, one line each ("subtitle #0.3 (hdmv_pgs_subtitle): ...").
  const std::vector<std::string>& DroppedStreams() const { return droppedStreams_; }

  // --- run control ---
  // Runs the job on this thread, or on a worker thread with the priority
  // (suspended: it waits for Resume before reading anything). False when it
  // is running or terminated already, or when it cannot start (then the
  // error is set and the termination notice delivered).
  bool Start(bool threaded = false, TThreadPriority priority = tpNormal, bool suspended = false);
  // Asks the run to end; with wait, returns when it has ended, running the
  // main thread's queued calls meanwhile when called there.
  void Stop(bool wait);
  // Stop when running; else delivers the termination notice once.
  void Terminate(bool wait);
  void Pause();   // the run holds at its next pause point
  void Resume();
  bool Paused() const { return paused_; }
  bool Running() const { return running_; }
  bool Completed() const { return completed_; }
  bool StopRequested() const override { return stopRequested_; }
  // The libraries' interrupt callback over a job: non-zero once it is asked to stop.
  static int StopAsked(void* job) { return static_cast<const TCustomFFmpeg*>(job)->stopRequested_.load() ? 1 : 0; }
  bool Terminated() const { return terminated_; }
  bool HasError() const;
  std::string ErrorText() const;
  void SetPreviewFlags(int flags);
  int PreviewFlags() const;

  TTerminateCallback OnTerminate;
  TProgressCallback OnProgress;
  TCustomHookCallback OnCustomHook;
  TPreviewCallback OnPreview;
  TPreviewWindowFactory PreviewWindowFactory;
  int64_t ProgressInterval = 500000;
  int64_t PreviewInterval = 100000;

  // The state the options wrote, and what the job has opened so far.
  TOptionState& OptionState() { return opt_; }
  const TOptionState& OptionState() const { return opt_; }
  const std::vector<std::unique_ptr<TInputFile>>& Inputs() const { return inputs_; }
  // One entry per output slot; a joined output fills one slot per input.
  const std::vector<std::shared_ptr<TOutputFile>>& Outputs() const { return outputs_; }
  bool Joined() const { return joined_; }
  const std::vector<std::string>& SetOptionNames() const { return setOptionNames_; }
  AVCodecContext* CodecOptionSet(int mediaType) const { return codecOptSets_[mediaType].get(); }
  AVFormatContext* FormatOptionSet() const { return formatOptSet_.get(); }

 protected:
  // Closes inputs and outputs. A run that completed gives its outputs their
  // names; outputs left empty, every output of a failed or stopped run (with
  // removeOutputs) and what no run finished are removed.
  void FreeFiles(bool removeOutputs = false, bool runEnded = false);

 public:
  void Log(TLogLevel level, const std::string& text) override;
  void Warn(const std::string& text);  // logged and kept in Warnings()
  // An output asked for the custom hook (the frame preparer runs it).
  bool HookRequested() const { return hookRequested_; }

 private:
  // What the audio and video paths see of the job (IPathJob).
  IPathJob& PathSide() { return *this; }
  const TOptionState& Options() const override { return opt_; }
  const AVCodecContext* CodecOptions(int mediaType) const override { return codecOptSets_[size_t(mediaType)].get(); }
  int64_t ScalerFlags() const override;
  bool FiltersInUse() const override { return filtersInUse_; }
  void CountEncodedBytes(int mediaType, int64_t bytes) override;
  void CountDroppedPicture() override;
  void CountDuplicatedPictures(int copies) override;
  int64_t EncodedVideoBytes() const override { return videoBytes_; }
  FILE* VideoStatsFile() override;
  TFramePreparer& Preparer() override { return *preparer_; }

  // Run (transcode_*.cpp).
  void Run();
  void Transcode();
  void SetupTranscode();
  void SetupStreamCodecs(TOutputStreamRun& ost);
  void KeepTurn(TOutputStreamRun& ost);
  void MakeHeadFilter(TInputStream& ist, const TOutputStreamRun& ost);
  const TColourDescription* KeptHdr(TOutputStreamRun& ost);
  void OpenCodecs();
  void FinishSetup();
  void PairStreams();
  void ProcessPacket(TInputStreamRun& ist, AVPacket* pkt);
  void DecodeAndDistribute(TInputStreamRun& ist, AVPacket* pkt);
  void DistributeFrame(TInputStreamRun& ist, AVFrame* frame);
  void CopyPacket(TOutputStreamRun& ost, TInputStreamRun& ist, const AVPacket* pkt);
  void WritePacket(TOutputStreamRun& ost, AVPacket* pkt) override;
  void RequireEncodedFrames();  // raises for a stream that got nothing
  void SetupPassLog(TOutputStreamRun& ost);
  void FinishPassLogs();  // raises when a first pass's statistics could not be written
  void EndPassLogs();     // removes the statistics no pass needs any more
  void EncodeSubtitle(TOutputStreamRun& ost, TInputStreamRun& ist, AVSubtitle* sub, int64_t pts);
  bool JoinSwitch();
  void Report(bool last, int fileIndex);
  void DumpOutputs();
  void CloseCodecs();
  void FreeRunTables();
  void CleanupRun();
  void DeliverTermination();
  void PausePoint();
  void FailRun(const std::string& text);
  double OutputTime(const TOutputStreamRun& ost) const;
  int ChooseInput();
  // Silent tracks and padded sound follow their output's video.
  double VideoEnd(const TOutputFile* file) const override;
  void TopUpAudio(bool atEnd);
  // The part of a decoded frame inside the job's start and end: the frame,
  // a trimmed copy of its sound, or none.
  AVFrame* FrameInWindow(TInputStreamRun& ist, AVFrame* frame);
  // Timestamp repairs: how far ahead (output seconds) a stream may be filled
  // with repeated pictures or silence before a jump counts as a gap to drop;
  // telling that a gap was dropped; packets whose times would go back.
  double FillLimit(const TOutputStreamRun& ost) const override;
  void GapDropped(TOutputStreamRun& ost, double seconds) override;
  void RepairPacketTimes(TOutputStreamRun& ost, AVPacket* pkt);

 private:
  // Options that exist only as private options of some encoder or muxer:
  // kept by name and given to the context that knows them.
  bool SetPrivateOption(const std::string& name, const std::string& value);
  void CopySetOptions(const void* fromSet, void* target, int flags) const;
  void CopyPrivateCodecOptions(int mediaType, AVCodecContext* target) const;
  void SetCodecName(int mediaType, const std::string& value);
  void SetFourCC(int mediaType, const std::string& value);
  void SetCrop(int& band, bool vertical, int value);
  void SetBitRate(const std::string& name, const std::string& value);
  void SetMatrix(std::vector<uint16_t>& matrix, const std::string& value);
  void AddBitstreamFilter(const std::string& name, const std::string& value);
  void AddStreamMap(const std::string& value);
  void AddMetaDataMap(const std::string& value);
  void SetTsScale(const std::string& value);
  void SetStreamId(const std::string& name, const std::string& value);
  void ListFormats(bool pixel);
  int64_t ParseTime(const std::string& name, const std::string& value, bool duration) const;
  void ApplyTargetSettings(const std::string& type, int norm);
  TOutputStream& NewStream(TOutputFile& output, int mediaType, std::vector<std::string>& pendingFilters,
                           uint32_t tag);
  void ChooseEncoder(TOutputFile& output, TOutputStream& ost, const std::string& codecName, int mediaType);
  // Index of the input or output slot that opens the same file, or -1.
  int InputNamed(const std::string& fileName) const;
  int OutputNamed(const std::string& fileName) const;
  // Adding an input, step by step (inputs.cpp); refusals are thrown as
  // TJobRefusal and told by AddInputFile.
  AVCodecID CodecByName(const std::string& name, int mediaType, bool encoder, int strictness) const;
  void OpenInputFile(const std::string& fileName);
  const AVInputFormat* TakeForcedInputFormat();
  TInputContextPtr NewInputContext();
  TDictionary InputParameters() const;
  void ForceInputDecoders(AVFormatContext* ic) const;
  void KeepChosenProgram(AVFormatContext* ic);
  void FindStreamParameters(AVFormatContext* ic, const std::string& fileName);
  void DescribeInputStreams(AVFormatContext* ic, TInputFile& input);
  TInputStream NewInputStream(const AVStream* st) const;
  void TakeVideoStream(AVStream* st, int index, TInputStream& ist, bool autoRotate);
  void TakeAudioStream(AVStream* st, TInputStream& ist);
  void SeekInputToStart(AVFormatContext* ic, TInputFile& input, const std::string& fileName);
  // Adding an output, step by step (outputs.cpp); refusals as for inputs.
  struct TOutputPlan;
  void CheckOutputAllowed(const std::string& fileName) const;
  void CreateOutputFile(const std::string& fileName, bool join, std::shared_ptr<TPartialOutput>& claim);
  const AVOutputFormat* ChooseOutputFormat(const std::string& fileName);
  TOutputPlan PlanOutputStreams(TOutputFile& output, const AVOutputFormat* ofmt, bool join);
  void PickOptionalStreams(const TOutputFile& output, bool join, TOutputPlan& plan);
  void CreateOutputStreams(TOutputFile& output, const TOutputPlan& plan, int slot);
  void SetOutputMetadata(AVFormatContext* oc);
  void OpenOutputTarget(TOutputFile& output, const std::string& url, std::shared_ptr<TPartialOutput>& claim);
  void SetMuxerOptions(TOutputFile& output);
  // The named options, in tables by what they set (option_table.cpp).
  struct TOptionEntry {
    std::string_view Name;
    void (*Apply)(TCustomFFmpeg& job, const std::string& name, const std::string& value);
  };
  static std::span<const TOptionEntry> JobOptions();
  static std::span<const TOptionEntry> VideoOptions();
  static std::span<const TOptionEntry> AudioOptions();
  static std::span<const TOptionEntry> StreamOptions();
  static void IgnoreOption(TCustomFFmpeg& job, const std::string& name, const std::string& value);
  static void NewStreamOption(TCustomFFmpeg& job, const std::string& name, const std::string& value);
  // The input subtitle streams the output takes: those listed (else the
  // first) that it can hold; each one it cannot is dropped with a line in the
  // log. The cover picture it can keep. The sound tracks listed.
  std::vector<TStreamPick> PickSubtitles(const TOutputFile& output, bool join, bool encoderKnown);
  bool PickCover(const TOutputFile& output, bool join, TStreamPick& pick);
  // The picture subtitle stream to draw into the output's pictures (no pick
  // when it cannot be: said as a dropped stream); raises for a stream that
  // does not exist.
  TStreamPick PickBurnedSubtitle(bool pictureEncoded, bool join);
  // Opens the decoders of the subtitles the video outputs draw; one that
  // cannot be opened is left out and said.
  void SetupBurnedSubtitles();
  // A stream left out of an output: in the log and DroppedStreams().
  void TellDropped(int output, const std::string& line) override;
  std::vector<TStreamPick> ListedStreams(const std::string& list, int mediaType) const;

  TOptionState opt_;
  std::array<TCodecContextPtr, kMediaTypeCount> codecOptSets_;
  TFormatContextPtr formatOptSet_;
  struct TSwsFree {
    void operator()(SwsContext* c) const;
  };
  std::unique_ptr<SwsContext, TSwsFree> swsOptSet_;
  std::vector<std::string> setOptionNames_;
  // What each successful generic option wrote, as given, and into which sets
  // (bit t: codec set of media type t; format and scaler sets above them).
  struct TSetOption {
    std::string Name;
    std::string Value;
    unsigned Sets = 0;
  };
  std::vector<TSetOption> setOptions_;
  std::array<TDictionary, kMediaTypeCount> privateCodecOptions_;
  TDictionary privateFormatOptions_;

  std::vector<std::unique_ptr<TInputFile>> inputs_;
  std::vector<std::shared_ptr<TOutputFile>> outputs_;
  std::shared_ptr<TPartialOutput> nextClaim_;
  std::vector<std::string> finishedFiles_;
  std::vector<std::string> keptParts_;
  std::atomic<bool> keepStoppedPart_{false};
  std::vector<std::string> warnings_;  // under runMutex_
  bool joined_ = false;
  bool filtersInUse_ = false;
  bool customHook_ = false;
  int64_t totalDuration_ = -1;
  std::string lastErrMsg_;
  std::vector<std::string> droppedStreams_;

  // Run state.
  std::vector<TInputFileRun> runFiles_;
  std::vector<std::unique_ptr<TInputStreamRun>> runInputs_;
  std::vector<std::unique_ptr<TOutputStreamRun>> runOutputs_;
  std::unique_ptr<TFramePreparer> preparer_;
  TFramePtr decoded_;
  TFramePtr filtered_;
  TFramePtr trimmed_;
  TPacketPtr encoded_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> completed_{false};
  std::atomic<bool> terminated_{false};
  std::atomic<bool> paused_{false};
  std::atomic<bool> noticeGiven_{false};
  mutable std::mutex runMutex_;  // guards the error text and the pause wait
  std::condition_variable runChanged_;
  bool hasError_ = false;
  std::string errorText_;
  std::thread worker_;
  std::atomic<bool> runDone_{true};
  int64_t runStartTime_ = 0;
  int64_t lastReportTime_ = 0;
  int currentJoinedInput_ = 0;
  int streamsPerOutput_ = 0;
  int64_t videoBytes_ = 0, audioBytes_ = 0, headerBytes_ = 0;
  std::atomic<int> dupCount_{0}, dropCount_{0};
  bool dupDropChanged_ = false;
  bool generatedAudio_ = false;  // some output has a silent track or padded sound
  FILE* vstatsFile_ = nullptr;
  struct TPassLogFiles {
    bool FirstPass = false;
    std::vector<std::string> Files;  // the log and what its encoder adds to it
  };
  std::vector<TPassLogFiles> passLogs_;
  bool hookRequested_ = false;
};

class TFFmpeg : public TCustomFFmpeg {};

// Why an output name is refused: it opens input #input.
std::string SameAsInputMessage(const std::string& outputName, int input);

}  // namespace tavo

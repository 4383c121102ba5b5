#pragma once
// One conversion job: inputs and outputs described by named options, the way a
// command line describes them, then converted (run control comes with the
// transcoding code).
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/ffmpeg_exception.h"
#include "engine/job_files.h"
#include "engine/option_state.h"
#include "media/component.h"
#include "media/ff_ptr.h"
#include "media/logger.h"

namespace tavo {

inline constexpr int kMediaTypeCount = 5;  // video, audio, data, subtitle, attachment

class TCustomFFmpeg : public TFFBaseComponent {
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
  int AddOutputFile(const std::string& fileName, bool join = false);
  void NewVideoStream(TOutputFile& output);
  void NewAudioStream(TOutputFile& output);
  void NewSubtitleStream(TOutputFile& output);
  bool FindCodec(const std::string& name, int mediaType, bool encoder, int strictness, AVCodecID& id);

  const std::string& LastErrMsg() const { return lastErrMsg_; }
  int64_t TotalDuration() const { return totalDuration_; }

  // The state the options wrote, and what the job has opened so far.
  TOptionState& OptionState() { return opt_; }
  const TOptionState& OptionState() const { return opt_; }
  const std::vector<std::unique_ptr<TInputFile>>& Inputs() const { return inputs_; }
  // One entry per output slot; a joined output fills one slot per input.
  const std::vector<std::shared_ptr<TOutputFile>>& Outputs() const { return outputs_; }
  bool Joined() const { return joined_; }
  bool FiltersInUse() const { return filtersInUse_; }
  const std::vector<std::string>& SetOptionNames() const { return setOptionNames_; }
  AVCodecContext* CodecOptionSet(int mediaType) const { return codecOptSets_[mediaType].get(); }
  AVFormatContext* FormatOptionSet() const { return formatOptSet_.get(); }

 protected:
  void Log(TLogLevel level, const std::string& text);
  void FreeFiles();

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
  bool OutputIsAnInput(const std::string& fileName) const;
  int FailOutput(std::shared_ptr<TOutputFile>& output, size_t slotsBefore, const std::string& error);

  TOptionState opt_;
  std::array<TCodecContextPtr, kMediaTypeCount> codecOptSets_;
  TFormatContextPtr formatOptSet_;
  struct TSwsFree {
    void operator()(SwsContext* c) const;
  };
  std::unique_ptr<SwsContext, TSwsFree> swsOptSet_;
  std::vector<std::string> setOptionNames_;
  std::array<TDictionary, kMediaTypeCount> privateCodecOptions_;
  TDictionary privateFormatOptions_;

  std::vector<std::unique_ptr<TInputFile>> inputs_;
  std::vector<std::shared_ptr<TOutputFile>> outputs_;
  bool joined_ = false;
  bool filtersInUse_ = false;
  bool customHook_ = false;
  int64_t totalDuration_ = -1;
  std::string lastErrMsg_;
};

class TFFmpeg : public TCustomFFmpeg {};

// "%d" etc. into an FFmpegException.
[[noreturn]] void Raise(const std::string& text);

}  // namespace tavo

#pragma once
// Everything the named options of a job write, with the defaults a new job
// starts from. Files and streams added later read (and partly clear) it.
#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tavo {

inline constexpr int kMaxFiles = 20;          // input files, output slots
inline constexpr int kMaxStreams = 20;        // streams per file
inline constexpr int kMaxStreamMaps = 400;
inline constexpr int kMaxMetaDataMaps = 20;
inline constexpr int64_t kNoTime = INT64_MIN;  // the libraries' AV_NOPTS_VALUE

struct TStreamMap {
  int File = 0;
  int Stream = 0;
  int SyncFile = 0;
  int SyncStream = 0;
};

struct TMetaDataMap {
  int OutFile = 0;
  int InFile = 0;
};

struct TRational {
  int Num = 0;
  int Den = 0;
  bool operator==(const TRational&) const = default;
};

struct TOptionState {
  std::string ForcedFormat;
  bool PgmyuvCompat = false;
  std::vector<TStreamMap> StreamMaps;
  std::vector<TMetaDataMap> MetaDataMaps;
  std::array<int, kMaxStreams> StreamIdMap{};
  // Timestamp scale of each stream of the input opened next (0 = none).
  std::array<std::array<double, kMaxStreams>, kMaxFiles> TsScale{};

  int FrameWidth = 0;
  int FrameHeight = 0;
  float FrameAspectRatio = 0;
  int FramePixFmt = -1;
  int AudioSampleFmt = -1;
  int CropTop = 0, CropBottom = 0, CropLeft = 0, CropRight = 0;
  // Frame limits per media type: video, audio, data, subtitle.
  std::array<int, 4> MaxFrames{INT_MAX, INT_MAX, INT_MAX, INT_MAX};
  TRational FrameRate;
  float VideoQScale = 0;
  std::vector<uint16_t> IntraMatrix;  // 64 coefficients when set
  std::vector<uint16_t> InterMatrix;
  std::string RcOverride;

  bool VideoDisable = false;
  int VideoDiscard = 0;
  std::string VideoCodecName;
  bool VideoStreamCopy = false;
  uint32_t VideoCodecTag = 0;
  std::string VideoLanguage;
  bool SameQuality = false;
  bool DoDeinterlace = false;
  int TopFieldFirst = -1;
  int MeThreshold = 0;
  int IntraDcPrecision = 8;
  bool LoopInput = false;
  bool AutoRotate = true;  // for the next input: pictures turned as displayed
  int LoopOutput = -1;
  bool QpHist = false;
  std::string VFilters;
  bool IntraOnly = false;

  int AudioSampleRate = 44100;
  uint64_t ChannelLayout = 0;
  float AudioQScale = -99999;
  bool AudioDisable = false;
  int AudioChannels = 2;
  std::string AudioCodecName;
  bool AudioStreamCopy = false;
  uint32_t AudioCodecTag = 0;
  std::string AudioLanguage;
  // For the next output: its sound goes on with silence to the end of its
  // video; an output whose inputs have no sound gets a silent track.
  bool AudioPad = false;
  bool SilentAudio = false;
  // For the next output: a cover picture of the inputs is copied into it
  // when it has no picture track and its container holds one.
  bool KeepCover = false;
  // For the next output: the input streams ("file:stream") it takes as its
  // sound tracks and its subtitle tracks, in order, instead of the usual one
  // of each. Subtitles it cannot hold are dropped (said in the log).
  std::string AudioSources;
  std::string SubtitleSources;
  // For the next output: a picture subtitle stream ("file:stream") drawn
  // into its pictures.
  std::string BurnSubtitle;

  bool SubtitleDisable = false;
  std::string SubtitleCodecName;
  bool SubtitleStreamCopy = false;
  std::string SubtitleLanguage;
  uint32_t SubtitleCodecTag = 0;

  float MuxPreload = 0.5f;
  float MuxMaxDelay = 0.7f;
  int64_t RecordingTime = INT64_MAX;
  int64_t StartTime = 0;
  int64_t RecTimestamp = 0;  // seconds since 1970
  int64_t InputTsOffset = 0;
  std::vector<std::pair<std::string, std::string>> Metadata;

  bool DoHexDump = false;
  bool DoPktDump = false;
  bool DoPSNR = false;
  int DoPass = 0;
  std::string PassLogFileName;
  int VideoSyncMethod = -1;
  int AudioSyncMethod = 0;
  float AudioDriftThreshold = 0.1f;
  bool CopyTs = false;
  bool OptShortest = false;
  int VideoGlobalHeader = 0;
  std::string VStatsFileName;
  int OptProgramId = 0;
  int CopyInitialNonkeyFrames = 0;
  bool RateEmu = false;
  int VideoChannel = 0;
  std::string VideoStandard;
  int AudioVolume = 256;
  bool ExitOnError = false;
  int Verbose = 1;
  int ThreadCount = 0;  // 0: one per core
  bool InputSync = false;
  int64_t LimitFileSize = 0;
  bool ForceFps = false;
  float DtsDeltaThreshold = 10;
  int SwsFlags = 4;  // bicubic
  // Bitstream filters waiting for the next stream of each kind.
  std::vector<std::string> VideoBitstreamFilters;
  std::vector<std::string> AudioBitstreamFilters;
  std::vector<std::string> SubtitleBitstreamFilters;
  std::vector<std::string> VideoHooks;
};

}  // namespace tavo

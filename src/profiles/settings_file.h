#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "media/thread_priority.h"
#include "profiles/ini_file.h"

namespace tavo {

// ---- schema of the settings file -------------------------------------------

inline constexpr char kSectionSettings[] = "settings";
inline constexpr char kKeyOutPutDir[] = "OutPutDir";
inline constexpr char kKeyFormatCode[] = "FormatCode";
inline constexpr char kKeyFormatName[] = "FormatName";
inline constexpr char kKeyOutPutFormat[] = "OutPutFormat";
inline constexpr char kKeySkinIndex[] = "skinIndex";
inline constexpr char kKeyVolume[] = "volume";
inline constexpr char kKeyMute[] = "mute";
inline constexpr char kKeySnapOutPutDir[] = "SnapOutPutDir";
inline constexpr char kKeySnapFullSize[] = "snapFullSize";
inline constexpr char kKeySnapSmallSize[] = "snapSmallSize";
inline constexpr char kKeySnapBmp[] = "snapBmp";
inline constexpr char kKeySnapJpg[] = "snapJpg";
inline constexpr char kKeyJpgCmp[] = "jpgCmp";
inline constexpr char kKeyPriority[] = "priority";
// How many files a run converts at once: 0 Automatic, else that number.
inline constexpr char kKeyFilesAtOnce[] = "filesAtOnce";

// One boolean per profile category, keyed by the category number; true = collapsed.
inline constexpr char kSectionLstFormat[] = "lstformat";

// Per-profile sections are this prefix followed by the profile number.
inline constexpr char kSectionFormatInfoPrefix[] = "formatInfo";
inline constexpr char kKeyParaVideoSize[] = "paraVideoSize";
inline constexpr char kKeyParaVideoBitRate[] = "paraVideoBitRate";
inline constexpr char kKeyParaFrameRate[] = "paraFrameRate";
inline constexpr char kKeyParaVideoEncoder[] = "paraVideoEncoder";
inline constexpr char kKeyParaZoom[] = "paraZoom";
inline constexpr char kKeyParaSampleRate[] = "paraSampleRate";
inline constexpr char kKeyParaAudioBitRate[] = "paraAudioBitRate";
inline constexpr char kKeyParaAudioEncoder[] = "paraAudioEncoder";
inline constexpr char kKeyParaChannel[] = "paraChannel";
inline constexpr char kKeyParaVolume[] = "paraVolume";
inline constexpr char kKeyIVideoSize[] = "iVideoSize";
inline constexpr char kKeyIVideoBitRate[] = "iVideoBitRate";
inline constexpr char kKeyIFrameRate[] = "iFrameRate";
inline constexpr char kKeyIVideoEncoder[] = "iVideoEncoder";
inline constexpr char kKeyISampleRate[] = "iSampleRate";
inline constexpr char kKeyIAudioBitRate[] = "iAudioBitRate";
inline constexpr char kKeyIAudioEncoder[] = "iAudioEncoder";
inline constexpr char kKeyIChannel[] = "iChannel";
inline constexpr char kKeyIVolume[] = "iVolume";
inline constexpr char kKeyParaBitExact[] = "paraBitExact";
inline constexpr char kKeyParaMaxBitrate[] = "paraMaxBitrate";
inline constexpr char kKeyParaBufferSize[] = "paraBufferSize";
inline constexpr char kKeyParaLevel[] = "paraLevel";
inline constexpr char kKeyParaQscale[] = "paraQscale";
inline constexpr char kKeyParaGop[] = "paraGop";
inline constexpr char kKeyParaCoder[] = "paraCoder";
inline constexpr char kKeyDescription[] = "Description";

inline constexpr std::array<std::string_view, 27> kFormatInfoKeys = {
    kKeyParaVideoSize,  kKeyParaVideoBitRate, kKeyParaFrameRate,    kKeyParaVideoEncoder,
    kKeyParaZoom,       kKeyParaSampleRate,   kKeyParaAudioBitRate, kKeyParaAudioEncoder,
    kKeyParaChannel,    kKeyParaVolume,       kKeyIVideoSize,       kKeyIVideoBitRate,
    kKeyIFrameRate,     kKeyIVideoEncoder,    kKeyISampleRate,      kKeyIAudioBitRate,
    kKeyIAudioEncoder,  kKeyIChannel,         kKeyIVolume,          kKeyParaBitExact,
    kKeyParaMaxBitrate, kKeyParaBufferSize,   kKeyParaLevel,        kKeyParaQscale,
    kKeyParaGop,        kKeyParaCoder,        kKeyDescription};

// ---- defaults ----------------------------------------------------------------

inline constexpr int kDefaultFormatCode = 1;
inline constexpr char kDefaultFormatCodeText[] = "1";
// "FormatName" as the main window reads it, and as the profile list reads it.
inline constexpr char kDefaultFormatName[] = "iPod Video MPEG-4";
inline constexpr char kDefaultFormatNameInList[] = "Apple iPod Video MPEG-4 Movie (*.mp4)";
inline constexpr int kDefaultOutPutFormat = 0;
inline constexpr int kDefaultSkinIndex = 0;
inline constexpr int kSkinCount = 7;
inline constexpr int kDefaultVolume = 0;
inline constexpr int kMaxVolume = 128;
inline constexpr int kVolumeOutOfRange = 64;  // what a stored volume outside 0..128 reads as
inline constexpr int kDefaultJpgCmp = 30;
inline constexpr int kDefaultPriority = 1;
inline constexpr int kFilesAtOnceAutomatic = 0;
inline constexpr char kOutputDirName[] = "videoconverter";

// ---- environment -------------------------------------------------------------

// Looks up an environment variable; empty when it is not set.
using TEnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// getenv of this process.
TEnvLookup ProcessEnvironment();

// $HOME when set and not empty, else the home directory of the user's passwd
// entry, else "/tmp". Without a trailing '/'.
std::string HomeDir(const TEnvLookup& env);

// The default output and snapshot folder: ~/videoconverter.
std::string DefaultOutputDir(const TEnvLookup& env);
std::string DefaultOutputDir();

// ---- conversion thread priority ------------------------------------------------

// Declared from lowest to highest priority.

// Stored "priority": 0 idle, 1 normal, 2 lower, 3 lowest; anything else means
// "leave the priority as it was".
std::optional<TThreadPriority> PriorityFromStored(int stored);
int StoredFromPriority(TThreadPriority priority);

// "formatInfo" + profile number.
std::string FormatInfoSection(int profileNumber);

// ---- typed access ---------------------------------------------------------------

// The settings file read and written through its documented keys, with the
// defaults and range rules of each. Every call goes to the file.
class TSettingsFile {
 public:
  explicit TSettingsFile(std::string fileName);
  TSettingsFile(std::string fileName, TEnvLookup env);

  TIniFile& Ini() { return FIni; }
  const TIniFile& Ini() const { return FIni; }
  std::string LastErrMsg() const { return FIni.LastErrMsg(); }

  std::string OutPutDir() const;
  bool SetOutPutDir(std::string_view dir);
  // The folder used when the stored one is missing or unusable.
  std::string DefaultDir() const { return DefaultOutputDir(FEnv); }
  int FormatCode() const;
  std::string FormatCodeText() const;
  bool SetFormatCode(int profileNumber);
  std::string FormatName(std::string_view def = kDefaultFormatName) const;
  bool SetFormatName(std::string_view name);
  int OutPutFormat() const;
  bool SetOutPutFormat(int index);
  // The stored value as is; a theme index outside 0..kSkinCount-1 is the caller's to refuse.
  int SkinIndex() const;
  bool SetSkinIndex(int index);
  // 0..128; a stored value outside that range reads as 64.
  int Volume() const;
  bool SetVolume(int volume);
  bool Mute() const;
  bool SetMute(bool mute);

  std::string SnapOutPutDir() const;
  bool SetSnapOutPutDir(std::string_view dir);
  bool SnapFullSize() const;
  bool SetSnapFullSize(bool on);
  bool SnapSmallSize() const;
  bool SetSnapSmallSize(bool on);
  bool SnapBmp() const;
  bool SetSnapBmp(bool on);
  bool SnapJpg() const;
  bool SetSnapJpg(bool on);
  // JPEG quality 1..100; anything else reads as the default.
  int JpgCmp() const;
  bool SetJpgCmp(int quality);

  int Priority() const;
  bool SetPriority(int stored);
  std::optional<TThreadPriority> ThreadPriority() const;
  bool SetThreadPriority(TThreadPriority priority);

  // Files converted at once: kFilesAtOnceAutomatic, or a count of 1 or more;
  // a stored value below 0 or not a number reads as Automatic.
  int FilesAtOnce() const;
  bool SetFilesAtOnce(int count);

  bool CategoryCollapsed(int category) const;
  bool SetCategoryCollapsed(int category, bool collapsed);

  std::string ReadFormatInfo(int profileNumber, std::string_view key, std::string_view def) const;
  bool WriteFormatInfo(int profileNumber, std::string_view key, std::string_view value);

 private:
  TIniFile FIni;
  TEnvLookup FEnv;
};

}  // namespace tavo

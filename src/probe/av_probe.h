#pragma once
// Opens a media file (or describes one another component opened) and tells its
// size, duration, tags, streams and codec parameters, and a readable summary.
#include <cstdint>
#include <functional>
#include <string>

#include "media/component.h"
#include "probe/stream_info.h"

struct AVFormatContext;

namespace tavo {

class TCustomAVProbe : public TFFBaseComponent {
 public:
  TCustomAVProbe();
  ~TCustomAVProbe() override;
  TCustomAVProbe(const TCustomAVProbe&) = delete;
  TCustomAVProbe& operator=(const TCustomAVProbe&) = delete;

  // Throws std::runtime_error ("LibAVCodec not loaded." ...) without libraries.
  bool LoadFile(const std::string& fileName, const std::string& inputFormatName = {});
  // Asked while LoadFile waits for a source that stalls (a pipe): true gives up.
  void SetInterrupt(std::function<bool()> interrupt) { interrupt_ = std::move(interrupt); }
  virtual void CloseFile();
  // Describes a context opened by someone else; it is never closed here.
  virtual void AttachContext(AVFormatContext* context);
  void CheckLibraries() const;

  void GetFileStreamInfo(TFileStreamInfo& info);
  void GetAudioStreamInfo(int streamIndex, TAudioStreamInfo& info);
  void GetVideoStreamInfo(int streamIndex, TVideoStreamInfo& info);
  std::string GetInfoText();

  std::string FileName() const;
  std::string FormatName() const;
  bool IsAudioStream(int index) const;
  bool IsVideoStream(int index) const;

  AVFormatContext* FormatContext() const { return formatContext_; }
  bool OwnsContext() const { return ownsContext_; }
  const std::string& LastErrMsg() const { return lastErrMsg_; }
  const std::string& InputFormatName() const { return inputFormatName_; }
  int64_t FileSize() const { return fileSize_; }
  int StreamCount() const { return streamCount_; }
  int ProgramCount() const { return programCount_; }
  int AudioStreamCount() const { return audioStreamCount_; }
  int VideoStreamCount() const { return videoStreamCount_; }
  int SubtitleStreamCount() const { return subtitleStreamCount_; }
  int FirstAudioStreamIndex() const { return firstAudioStreamIndex_; }
  int FirstVideoStreamIndex() const { return firstVideoStreamIndex_; }
  int FirstSubtitleStreamIndex() const { return firstSubtitleStreamIndex_; }

 protected:
  virtual void UpdateInfo();
  void ReportError(int libraryLevel, const std::string& text);

 private:
  // Checks the index for a query of the given media type; fills LastErrMsg.
  bool CheckStream(int& index, int mediaType);
  std::string StreamLine(int index) const;

  static int Interrupted(void* probe);

  std::function<bool()> interrupt_;
  AVFormatContext* formatContext_ = nullptr;
  bool ownsContext_ = false;
  std::string lastErrMsg_;
  std::string inputFormatName_;
  int64_t fileSize_ = -1;
  int streamCount_ = -1;
  int programCount_ = -1;
  int audioStreamCount_ = -1;
  int videoStreamCount_ = -1;
  int subtitleStreamCount_ = -1;
  int firstAudioStreamIndex_ = -1;
  int firstVideoStreamIndex_ = -1;
  int firstSubtitleStreamIndex_ = -1;
};

class TAVProbe : public TCustomAVProbe {};

}  // namespace tavo

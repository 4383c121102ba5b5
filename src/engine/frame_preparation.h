#pragma once
// What a decoded picture goes through before it is encoded (deinterlacing,
// video hook plug-ins, the application's custom hook on a bitmap), and the
// live preview of encoded pictures. One per job; runs on the job's thread,
// except the preview flags, which other threads may change.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/ff_ptr.h"
#include "media/frame_bitmap.h"

namespace tavo {

class TCustomFFmpeg;
class THeadFilter;
class IPreviewWindow;
struct TVideoHook;

class TFramePreparer {
 public:
  explicit TFramePreparer(TCustomFFmpeg& job);
  ~TFramePreparer();
  TFramePreparer(const TFramePreparer&) = delete;
  TFramePreparer& operator=(const TFramePreparer&) = delete;

  // Loads the plug-ins of "vhook" texts ("module|arg|arg" or "module arg arg").
  // Throws FFmpegException("Failed to add video hook function: " + text).
  void AddVideoHooks(const std::vector<std::string>& texts);

  // True when Prepare has anything to do: deinterlacing is set, the job has a
  // custom hook handler and an output that asked for it, or hooks are loaded.
  bool Active() const;

  // Counts the picture and runs deinterlacing, the input's head filters (when
  // given) and puts the colour tags of the head's pictures on it (when
  // given), then the custom hook or else the video hooks. The frame may come
  // back holding another picture or a writable copy of its own.
  // ptsUs: the picture's decode timestamp.
  void Prepare(AVFrame* frame, int64_t ptsUs, THeadFilter* head = nullptr, const TColourTags* tags = nullptr);
  int DecodedPictures() const { return decodedPictures_; }

  // Preview flags: bit 0 the preview window, bit 1 the preview callback.
  void SetPreviewFlags(int flags);
  int PreviewFlags() const;
  // Offers a picture handed to an encoder (ptsUs: its timestamp) to the preview.
  void Preview(const AVFrame* picture, int64_t ptsUs);

 private:
  bool CustomHookActive() const;
  bool MakeWritable(AVFrame* frame);
  bool Deinterlace(AVFrame* frame);
  void RunCustomHook(AVFrame* frame, int64_t ptsUs);
  bool WriteBack(AVFrame* frame);
  void RunVideoHooks(AVFrame* frame, int64_t ptsUs);
  bool ConvertForPreview(const AVFrame* picture);

  TCustomFFmpeg& job_;
  int decodedPictures_ = 0;
  std::vector<uint8_t> planeCopy_;  // deinterlacing reads the original lines from here
  std::vector<uint8_t> writeBackRGB_;  // the hooked bitmap, padded for the scaler
  TFrameConverter hookConverter_;
  TFrameConverter previewConverter_;
  std::vector<std::unique_ptr<TVideoHook>> hooks_;
  bool hooksInUse_ = false;
  bool customHookStopped_ = false;
  mutable std::mutex previewLock_;
  int previewFlags_ = 0;
  int64_t lastPreview_ = INT64_MIN;  // none yet: the first picture is always shown
  std::unique_ptr<IPreviewWindow> previewer_;
};

}  // namespace tavo

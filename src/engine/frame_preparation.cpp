// Frame preparation (deinterlacing, video hook plug-ins, the custom hook) and
// the live preview of encoded pictures.
#include "engine/frame_preparation.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "engine/ffmpeg.h"
#include "media/ffapi.h"

namespace tavo {

// Plug-in ABI: the picture handed to "Process" is laid out as the libraries'
// former picture record, four plane pointers then four line sizes.
struct TVideoHookPicture {
  uint8_t* data[4];
  int linesize[4];
};

using TConfigureEntry = int (*)(void** ctx, int argc, char* argv[]);
using TProcessEntry = void (*)(void* ctx, TVideoHookPicture* picture, int pixFmt, int width, int height,
                               int64_t pts);
using TReleaseEntry = void (*)(void* ctx);

struct TVideoHook {
  void* Ctx = nullptr;
  TProcessEntry Process = nullptr;
  TReleaseEntry Release = nullptr;
  // A plug-in may keep pointers into its argument list: it lives as long as the hook.
  std::vector<std::string> Args;
  std::vector<char*> Argv;
};

namespace {

// Plug-in modules by file name, for the whole process, so that a module added
// twice is loaded once. They are never closed: a module's code has to outlive
// every context it made, whichever job made it.
struct TModuleRegistry {
  std::mutex Lock;
  std::map<std::string, void*> Modules;
};

TModuleRegistry& LoadedModules() {
  static TModuleRegistry registry;
  return registry;
}

void* LoadModule(const std::string& fileName) {
  TModuleRegistry& registry = LoadedModules();
  std::lock_guard lock(registry.Lock);
  auto& modules = registry.Modules;
  if (auto it = modules.find(fileName); it != modules.end()) return it->second;
  // A name with a '/' is that file; a bare name goes through the system's search path.
  void* module = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* error = dlerror();
    ff::av_log(nullptr, AV_LOG_ERROR, "%s\n", error ? error : fileName.c_str());
    return nullptr;
  }
  modules.emplace(fileName, module);
  return module;
}

// "module|arg|arg" keeps spaces inside its items; without '|' every space separates.
std::vector<std::string> SplitHookText(const std::string& text) {
  const char separator = text.find('|') != std::string::npos ? '|' : ' ';
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) items.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

std::unique_ptr<TVideoHook> LoadVideoHook(const std::string& text) {
  auto hook = std::make_unique<TVideoHook>();
  hook->Args = SplitHookText(text);
  if (hook->Args.empty()) return nullptr;
  const char* name = hook->Args[0].c_str();
  void* module = LoadModule(hook->Args[0]);
  if (!module) return nullptr;

  auto configure = reinterpret_cast<TConfigureEntry>(dlsym(module, "Configure"));
  hook->Process = reinterpret_cast<TProcessEntry>(dlsym(module, "Process"));
  hook->Release = reinterpret_cast<TReleaseEntry>(dlsym(module, "Release"));
  if (!hook->Process) {
    ff::av_log(nullptr, AV_LOG_ERROR, "Failed to find Process entrypoint in %s\n", name);
    return nullptr;
  }
  if (!configure && hook->Args.size() > 1) {
    ff::av_log(nullptr, AV_LOG_ERROR, "Failed to find Configure entrypoint in %s\n", name);
    return nullptr;
  }
  if (configure) {
    for (auto& arg : hook->Args) hook->Argv.push_back(arg.data());
    hook->Argv.push_back(nullptr);
    if (configure(&hook->Ctx, int(hook->Args.size()), hook->Argv.data()) != 0) {
      // Whatever a failed Configure left in the context is not released.
      ff::av_log(nullptr, AV_LOG_ERROR, "Failed to Configure %s\n", name);
      return nullptr;
    }
  }
  return hook;
}

// Every component 8 bits deep in a plane of its own: the formats the line
// filter below can work on.
bool IsPlanar8Bit(const AVPixFmtDescriptor* desc) {
  constexpr uint64_t kExcluded = AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                                 AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BAYER | AV_PIX_FMT_FLAG_FLOAT;
  if (!desc || (desc->flags & kExcluded) || desc->nb_components == 0) return false;
  for (int c = 0; c < desc->nb_components; ++c) {
    const AVComponentDescriptor& comp = desc->comp[c];
    if (comp.depth != 8 || comp.step != 1 || comp.shift != 0 || comp.offset != 0) return false;
    for (int other = 0; other < c; ++other)
      if (desc->comp[other].plane == comp.plane) return false;
  }
  return true;
}

// Keeps the even lines and rebuilds each odd line from its neighbours with the
// (-1 4 2 4 -1)/8 filter; lines beyond the picture repeat its edge lines.
void DeinterlacePlane(uint8_t* data, int linesize, int width, int height, std::vector<uint8_t>& copy) {
  if (width <= 0 || height < 2) return;
  const size_t rowBytes = size_t(width);
  copy.resize(rowBytes * size_t(height));
  for (int y = 0; y < height; ++y)
    std::memcpy(copy.data() + rowBytes * size_t(y), data + ptrdiff_t(y) * linesize, rowBytes);
  auto row = [&](int y) { return copy.data() + rowBytes * size_t(std::clamp(y, 0, height - 1)); };
  for (int y = 1; y < height; y += 2) {
    const uint8_t *m2 = row(y - 2), *m1 = row(y - 1), *c = row(y), *p1 = row(y + 1), *p2 = row(y + 2);
    uint8_t* dst = data + ptrdiff_t(y) * linesize;
    for (int x = 0; x < width; ++x) {
      const int sum = -m2[x] + 4 * m1[x] + 2 * c[x] + 4 * p1[x] - p2[x];
      dst[x] = uint8_t(std::clamp((sum + 4) >> 3, 0, 255));
    }
  }
}

// Height of a plane of a picture in a format with that descriptor.
int PlaneHeight(const AVPixFmtDescriptor* desc, int plane, int height) {
  return (plane == 1 || plane == 2) ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height;
}

}  // namespace

TFramePreparer::TFramePreparer(TCustomFFmpeg& job) : job_(job) {}

TFramePreparer::~TFramePreparer() {
  for (auto& hook : hooks_)
    if (hook->Release) hook->Release(hook->Ctx);
}

void TFramePreparer::AddVideoHooks(const std::vector<std::string>& texts) {
  for (const auto& text : texts) {
    auto hook = LoadVideoHook(text);
    if (!hook) Raise("Failed to add video hook function: " + text);
    hooks_.push_back(std::move(hook));
    hooksInUse_ = true;
  }
}

bool TFramePreparer::CustomHookActive() const {
  return !customHookStopped_ && job_.HookRequested() && job_.OnCustomHook;
}

bool TFramePreparer::Active() const {
  return job_.OptionState().DoDeinterlace || CustomHookActive() || hooksInUse_;
}

void TFramePreparer::Prepare(AVFrame* frame, int64_t ptsUs, THeadFilter* head, const TColourTags* tags) {
  if (!frame) return;
  ++decodedPictures_;
  const bool deinterlace = job_.OptionState().DoDeinterlace;
  const bool customHook = CustomHookActive();
  // Everything after the head reads the picture's colour from its tags.
  auto applyHead = [&] {
    if (head) head->Apply(frame);
    if (tags) tags->Stamp(frame);
  };
  if (!deinterlace && !customHook && !hooksInUse_) {
    applyHead();
    return;
  }
  if (!MakeWritable(frame)) {
    job_.Log(llError, "hook buf malloc error.");
    applyHead();
    return;
  }
  // Fields are rows of the stored picture: they are joined before it turns.
  if (deinterlace && !Deinterlace(frame)) job_.Log(llError, "Deinterlacing failed.");
  applyHead();
  if (head && (customHook || hooksInUse_) && !MakeWritable(frame)) {
    job_.Log(llError, "hook buf malloc error.");
    return;
  }
  if (customHook)
    RunCustomHook(frame, ptsUs);
  else if (hooksInUse_)
    RunVideoHooks(frame, ptsUs);
}

// The decoder may still read the picture (reference frames): the frame gets
// buffers of its own before anything is written.
bool TFramePreparer::MakeWritable(AVFrame* frame) {
  if (frame->width <= 0 || frame->height <= 0 || !frame->data[0]) return false;
  const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(AVPixelFormat(frame->format));
  if (!desc || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL)) return false;
  if (frame->buf[0]) return ff::av_frame_make_writable(frame) >= 0;
  // Memory the frame does not own is left alone: referencing it copies it.
  TFramePtr copy(ff::av_frame_alloc());
  if (!copy || ff::av_frame_ref(copy.get(), frame) < 0) return false;
  ff::av_frame_unref(frame);
  ff::av_frame_move_ref(frame, copy.get());
  return true;
}

bool TFramePreparer::Deinterlace(AVFrame* frame) {
  const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(AVPixelFormat(frame->format));
  if (!IsPlanar8Bit(desc)) return false;
  for (int c = 0; c < desc->nb_components; ++c)
    if (!frame->data[desc->comp[c].plane]) return false;
  for (int c = 0; c < desc->nb_components; ++c) {
    const int plane = desc->comp[c].plane;
    const bool chroma = c == 1 || c == 2;
    const int width = chroma ? AV_CEIL_RSHIFT(frame->width, desc->log2_chroma_w) : frame->width;
    const int height = chroma ? AV_CEIL_RSHIFT(frame->height, desc->log2_chroma_h) : frame->height;
    DeinterlacePlane(frame->data[plane], frame->linesize[plane], width, height, planeCopy_);
  }
  return true;
}

void TFramePreparer::RunCustomHook(AVFrame* frame, int64_t ptsUs) {
  bool stop = false;
  bool update = true;
  if (!FrameToBitmap(hookConverter_, frame)) {
    job_.Log(llError, "Cannot initialize the toRGB conversion context");
    stop = true;
  } else {
    FrameBitmap& bitmap = *hookConverter_.Bitmap;
    {
      std::lock_guard lock(bitmap.Lock());
      try {
        job_.OnCustomHook(job_, bitmap, stop, update, ptsUs, decodedPictures_);
      } catch (const std::exception& e) {
        job_.Log(llError, std::string("Error occurs OnCustomHook: ") + e.what());
        update = false;
      } catch (...) {
        job_.Log(llError, "Error occurs OnCustomHook: unknown exception");
        update = false;
      }
    }
    if (update && !WriteBack(frame)) stop = true;
  }
  if (stop) {
    customHookStopped_ = true;
    hooksInUse_ = false;
  }
}

bool TFramePreparer::WriteBack(AVFrame* frame) {
  const FrameBitmap& bitmap = *hookConverter_.Bitmap;
  if (bitmap.Width() != frame->width || bitmap.Height() != frame->height) {
    // Copying a resized bitmap would run past the picture's lines.
    job_.Log(llWarning, "The custom hook resized its bitmap: the frame is left as it was.");
    return true;
  }
  if (!BitmapToFrame(hookConverter_, bitmap, frame->data, frame->linesize, AVPixelFormat(frame->format),
                     FrameColour(frame), writeBackRGB_)) {
    job_.Log(llError, "Cannot initialize the fromRGB conversion context");
    return false;
  }
  return true;
}

void TFramePreparer::RunVideoHooks(AVFrame* frame, int64_t ptsUs) {
  const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(AVPixelFormat(frame->format));
  int rowBytes[4] = {};
  if (ff::av_image_fill_linesizes(rowBytes, AVPixelFormat(frame->format), frame->width) < 0) return;
  for (auto& hook : hooks_) {
    TVideoHookPicture picture{};
    for (int i = 0; i < 4; ++i) {
      picture.data[i] = frame->data[i];
      picture.linesize[i] = frame->linesize[i];
    }
    hook->Process(hook->Ctx, &picture, frame->format, frame->width, frame->height, ptsUs);
    // A plug-in may leave its result in planes of its own: those are what the
    // outputs have to see.
    for (int i = 0; i < 4; ++i) {
      if (picture.data[i] == frame->data[i] && picture.linesize[i] == frame->linesize[i]) continue;
      if (!picture.data[i] || !frame->data[i] || rowBytes[i] <= 0) continue;
      const int lines = PlaneHeight(desc, i, frame->height);
      for (int y = 0; y < lines; ++y)
        std::memmove(frame->data[i] + ptrdiff_t(y) * frame->linesize[i],
                     picture.data[i] + ptrdiff_t(y) * picture.linesize[i], size_t(rowBytes[i]));
    }
  }
}

void TFramePreparer::SetPreviewFlags(int flags) {
  std::unique_ptr<IPreviewWindow> closing;
  std::lock_guard lock(previewLock_);
  previewFlags_ = flags;
  if (!(flags & kPreviewWindow)) closing = std::move(previewer_);
  // closing is destroyed after the lock is released: a window may wait for
  // the main thread, which may be waiting for this lock.
}

int TFramePreparer::PreviewFlags() const {
  std::lock_guard lock(previewLock_);
  return previewFlags_;
}

bool TFramePreparer::ConvertForPreview(const AVFrame* picture) {
  if (FrameToBitmap(previewConverter_, picture)) return true;
  job_.Log(llError, "Cannot initialize the toRGB conversion context");
  return false;
}

// The lock covers the flags, the time and the previewer, never a callback: a
// window's Show waits for the main thread, which may be changing the flags.
void TFramePreparer::Preview(const AVFrame* picture, int64_t ptsUs) {
  if (!picture) return;
  bool toEvent = false;
  std::unique_ptr<IPreviewWindow> window;
  {
    std::lock_guard lock(previewLock_);
    toEvent = (previewFlags_ & kPreviewEvent) && job_.OnPreview;
    if (!toEvent && !(previewFlags_ & kPreviewWindow)) return;
    const int64_t now = ff::av_gettime_relative();
    if (lastPreview_ != INT64_MIN && now - lastPreview_ <= job_.PreviewInterval) return;
    lastPreview_ = now;
    if (!toEvent) window = std::move(previewer_);
  }

  if (toEvent) {
    if (!ConvertForPreview(picture)) {
      std::lock_guard lock(previewLock_);
      previewFlags_ &= ~kPreviewEvent;
      return;
    }
    try {
      job_.OnPreview(job_, *previewConverter_.Bitmap, ptsUs, decodedPictures_);
    } catch (const std::exception& e) {
      job_.Log(llError, std::string("Error occurs OnPreview: ") + e.what());
    } catch (...) {
      job_.Log(llError, "Error occurs OnPreview: unknown exception");
    }
    return;
  }

  if (!window && job_.PreviewWindowFactory) {
    try {
      window = job_.PreviewWindowFactory();
    } catch (...) {
      window.reset();
    }
  }
  bool shown = false;
  if (window && ConvertForPreview(picture)) {
    try {
      shown = window->Show(*previewConverter_.Bitmap, decodedPictures_, ptsUs);
    } catch (...) {
      shown = false;
    }
  }
  std::unique_ptr<IPreviewWindow> closing;
  std::lock_guard lock(previewLock_);
  if (!shown) {
    previewFlags_ &= ~kPreviewWindow;
    closing = std::move(window);
  } else if ((previewFlags_ & kPreviewWindow) && !previewer_) {
    previewer_ = std::move(window);
  } else {
    closing = std::move(window);  // the preview was turned off meanwhile
  }
}

}  // namespace tavo

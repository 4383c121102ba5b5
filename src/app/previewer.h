#pragma once
// The floating window in which a conversion task shows its pictures while it
// runs (the task component's Preview property). Show is called on the task's
// worker thread and returns once the main thread has painted.
#include <QImage>
#include <memory>
#include <mutex>

#include "engine/ffmpeg.h"

namespace tavo {

class TPreviewWindowWidget;

class TPreviewer : public IPreviewWindow {
 public:
  TPreviewer();
  ~TPreviewer() override;  // the window goes on the main thread
  TPreviewer(const TPreviewer&) = delete;
  TPreviewer& operator=(const TPreviewer&) = delete;

  // False once the user has closed the window.
  bool Show(FrameBitmap& bitmap, int frameNumber, int64_t ptsUs) override;

  bool Closed() const;
  // The window, once the first picture made it (main thread only).
  QWidget* Window() const;

 private:
  void Paint();  // main thread

  mutable std::mutex lock_;  // guards the fields below
  bool closed_ = false;
  QImage picture_;
  int frameNumber_ = 0;
  int64_t pts_ = -1;
  std::unique_ptr<TPreviewWindowWidget> window_;  // main thread only
};

// Makes previewers for the task component's PreviewWindowFactory.
TPreviewWindowFactory PreviewerFactory();

}  // namespace tavo

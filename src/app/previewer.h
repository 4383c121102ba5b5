#pragma once
// The floating window in which a conversion task shows its pictures while it
// runs (the task component's Preview property). Show is called on the task's
// worker thread and returns at once; the main thread paints the newest picture.
#include <QImage>
#include <memory>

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
  struct TState;
  std::shared_ptr<TState> state_;
};

// Makes previewers for the task component's PreviewWindowFactory.
TPreviewWindowFactory PreviewerFactory();

}  // namespace tavo

#pragma once
// The crop window: a rectangle dragged over a still of one row's video, or
// stepped with four spin edits, becomes the row's crop in preview pixels and
// in even source pixels. A new window per opening.
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <mutex>

#include "context/global_object.h"
#include "widgets/video_widget.h"
#include "player/player.h"
#include "profiles/file_record.h"
#include "tools/crop_geometry.h"
#include "tools/picture_box.h"
#include "tools/preview_decoration.h"
#include "widgets/preview_slider.h"
#include "tools/rect_tracker.h"

class QLabel;

namespace tavo {

class TfrmCrop : public QDialog {
  Q_OBJECT
 public:
  TfrmCrop(TGlobalObject& global, TlvFilesRecord& row, QWidget* parent = nullptr);
  ~TfrmCrop() override;

  bool Stored() const { return stored_; }
  // The fitted picture the tracker moves over (window coordinates).
  QRect PictureArea() const { return QRect(baseLeft_, baseTop_, fullWidth_, fullHeight_); }
  TViewCrop SpinValues() const;
  TRectTracker& Tracker() { return *RectTracker; }
  TDUVuveru& Player() { return player_; }
  bool Paused() const { return paused_; }
  bool Stopped() const { return stopped_; }

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void OpenRow();
  bool OpenFile();
  void PlaceTrackerOnPicture();

  void PlayerFileOpen(int64_t duration, int frameWidth, int frameHeight, int& screenWidth, int& screenHeight);
  void PlayerPosition(int64_t pts);
  void PlayerState(TPlayState state);
  void PlayerHook(FrameBitmap& frame);
  void DrawPreviewCopy();

  void TrackerMouseDown();
  void TrackerMouseMove(int x, int y);
  void spedVerticalChange(QSpinBox* edited);
  void spedHorizontalChange(QSpinBox* edited);
  // Lowers a typed value so that the rectangle keeps its least size.
  void KeepInPicture(QSpinBox* edited, const QSpinBox* opposite, int full);
  void SaveSpins();

  void btnPlayClick();
  void btnPauseClick();
  void btnResetClick();
  void btnOkClick();
  void trcPreviewChange(int position);
  void trcPreviewReleased();
  void SeekToSlider();

  TGlobalObject& global_;
  TlvFilesRecord& row_;
  bool stored_ = false;
  bool started_ = false;

  int baseLeft_ = 0, baseTop_ = 0, fullWidth_ = 0, fullHeight_ = 0;
  int sourceWidth_ = 0, sourceHeight_ = 0;
  int openedFrameWidth_ = -1, openedFrameHeight_ = -1;
  std::atomic<bool> paused_{true};
  std::atomic<bool> stopped_{true};
  bool busy_ = false;
  int dragTop_ = 0, dragLeft_ = 0;
  TViewCrop saved_;
  int64_t duration_ = 0;

  std::mutex previewLock_;
  QImage previewCopy_;  // last decorated frame, guarded by previewLock_
  bool previewFresh_ = false;

  QTimer previewTimer_;
  TPreviewDecoration decoration_;
  TDUVuveru player_;

  TPictureBox* imgPreview = nullptr;
  TRectTracker* RectTracker = nullptr;
  TVideoWidget* pan1 = nullptr;
  QSpinBox* spedUp = nullptr;
  QSpinBox* spedDown = nullptr;
  QSpinBox* spedLeft = nullptr;
  QSpinBox* spedRight = nullptr;
  QPushButton* btnReset = nullptr;
  QComboBox* cmbZoom = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnDefault = nullptr;
  QToolButton* imgbtnPlay = nullptr;
  QToolButton* imgbtnpause = nullptr;
  TPreviewSlider* trcPreview = nullptr;
  QLabel* lblSourceName = nullptr;
  QLabel* lblPTS = nullptr;
  QLabel* lblLength = nullptr;
};

}  // namespace tavo

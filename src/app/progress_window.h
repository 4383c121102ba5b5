#pragma once
// The conversion progress window: the picture being encoded, times, size, the
// file counter and name, a bar, pause/resume/cancel, a snapshot button and
// what to do after the last file.
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace tavo {

// Where a picture of `picture` size goes in an `area`, proportions kept and
// centred (margins rounded to the nearest integer, halves to even).
QRect FitPictureRect(QSize picture, QSize area);

class TPreviewCanvas : public QWidget {
 public:
  explicit TPreviewCanvas(QWidget* parent);
  QImage& Picture() { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

class TfrmProgress : public QDialog {
 public:
  static constexpr int kImageWidth = 372;
  static constexpr int kImageHeight = 210;
  static QColor Background() { return QColor(166, 202, 240); }

  explicit TfrmProgress(QWidget* parent);

  // The picture the timer shows (the main window's preview bitmap).
  void SetPreviewSource(const QImage* source) { source_ = source; }

  // Written by the main window's progress handler.
  void SetCurrentTime(const QString& text) { lblCurrentTime_.setText(text); }
  void SetLength(const QString& text) { lblLength_.setText(text); }
  void SetFileSize(const QString& text) { lblFileSize_.setText(text); }
  void SetProgressText(const QString& text) { lblProgress_.setText(text); }
  // Cut further in its middle when the label is too narrow (the extension
  // stays), with the full path as tool tip.
  void SetFileText(const QString& text, const QString& toolTip = {});
  void SetPercent(int percent) { pbProgress_.setValue(percent); }
  int Percent() const { return pbProgress_.value(); }

  bool ShutDownAfter() const { return ckShutDown_.isChecked(); }
  bool OpenFolderAfter() const { return ckOpenFolder_.isChecked(); }

  // The preview image's current picture (372 x 210).
  const QImage& PreviewPicture() { return canvas_.Picture(); }
  // Draws the source picture into the preview image (the timer's step).
  void RefreshPreview();

  // Closes the window at the end of a run (not a cancellation).
  void CloseAtRunEnd();

  std::function<void()> OnPause;
  std::function<void()> OnResume;
  // Called whenever the window closes; cancelled when the user closed it.
  std::function<void(bool cancelled)> OnClose;
  std::function<void()> OnSnapshot;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;  // Escape closes like the close button

 private:
  void FillBackground();

  TPreviewCanvas canvas_;
  QLabel lblCurrentTime_, lblLength_, lblFileSize_, lblProgress_, lblFile_;
  QProgressBar pbProgress_;
  QCheckBox ckShutDown_, ckOpenFolder_;
  QPushButton btnPause_, btnResume_, btnCancel_, btnSnapshot_;
  QTimer timer_;
  const QImage* source_ = nullptr;
  bool closingAtRunEnd_ = false;
};

}  // namespace tavo

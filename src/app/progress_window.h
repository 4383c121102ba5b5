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
#include <QTreeWidget>
#include <functional>
#include <vector>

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
  // Estimated time left for the file shown and for the whole run; empty
  // while there is none yet.
  void SetTimeLeft(const QString& file, const QString& run);

  // Several files at once: under the bar, every running file with its own
  // bar; choosing one shows its picture, times and name above. Set before
  // the window is shown; the list starts empty at every showing.
  void SetSeveralAtOnce(bool several);
  bool SeveralAtOnce() const { return several_; }
  void ShowRunningFile(int task, const QString& name, const QString& toolTip, int percent);
  void RemoveRunningFile(int task);
  std::vector<int> RunningTasks() const;  // in list order
  std::function<void(int task)> OnChooseFile;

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
  // Asked before the user's close (Escape, Cancel, the close button) goes on;
  // false keeps the window and the run going.
  std::function<bool()> ConfirmClose;
  // Called whenever the window closes; cancelled when the user closed it.
  std::function<void(bool cancelled)> OnClose;
  std::function<void()> OnSnapshot;
  std::function<void()> OnShowLog;  // "Activity Log"

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;  // Escape closes like the close button

 private:
  void FillBackground();

  // 420 x 460, taller by the running files' list when several run at once.
  static constexpr int kRunningListHeight = 96;
  QSize WindowSize() const;
  QTreeWidgetItem* RunningItem(int task) const;

  TPreviewCanvas canvas_;
  QLabel lblCurrentTime_, lblLength_, lblFileSize_, lblProgress_, lblFile_, lblTimeLeft_, lblRunTimeLeft_;
  QProgressBar pbProgress_;
  QTreeWidget lvRunning_;
  bool several_ = false;
  QCheckBox ckShutDown_, ckOpenFolder_;
  QPushButton btnPause_, btnResume_, btnCancel_, btnSnapshot_, btnLog_;
  QTimer timer_;
  const QImage* source_ = nullptr;
  bool closingAtRunEnd_ = false;
  bool asking_ = false;  // the stop question is open
};

}  // namespace tavo

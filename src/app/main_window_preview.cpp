// The main window's preview: play, pause, stop, seeking, the player's events,
// volume and mute, and capturing the picture on screen.
#include <QMenu>

#include "widgets/display_texts.h"
#include "app/main_window.h"
#include "app/snapshots.h"

namespace tavo {

// Without a player nothing is connected. Each player event is forwarded to the matching member,
// and the open event's screen size is passed by reference.
void TfrmMain::ConnectPlayer() {
  if (!player_) return;
  player_->OnFileOpen = [this](int64_t duration, int w, int h, int& sw, int& sh) {
    PreviewFileOpened(duration, w, h, sw, sh);
  };
  player_->OnPosition = [this](int64_t pts) { PreviewPosition(pts); };
  player_->OnState = [this](TPlayState state) { PreviewState(state); };
}

// Play takes one of three paths: resume when paused, open the focused row, or, when the list is
// empty, run Add with playAfterAdd_ set so that Add calls Play again.
void TfrmMain::Play() {
  if (!player_) return;
  if (paused_) {
    paused_ = stopped_ = false;
    btnPause_.setEnabled(true);
    btnCapture_.setEnabled(true);
    btnPlay_.setEnabled(false);
    player_->Resume();
    return;
  }
  // The libraries are loaded on first use only. A failure is logged and nothing plays.
  if (!player_->LibrariesLoaded() && !player_->LoadLibraries(global_->LibraryDir())) {
    AddLog(QString::fromStdString(player_->LastErrMsg()));
    return;
  }
  previewTarget_ = &pnlPreview_;
  if (lvFiles_.Count() == 0) {
    playAfterAdd_ = true;
    Add();
    return;
  }
  // With no current row, the first row is selected so there is something to open.
  if (!lvFiles_.currentItem()) {
    lvFiles_.SelectRow(0);
    lvFiles_.setFocus();
  }
  PlayFocusedRow();
}

void TfrmMain::PlayFocusedRow() {
  const QTreeWidgetItem* item = lvFiles_.currentItem();
  if (!item) return;
  // Playing from here: the positions the opening reports are shown.
  paused_ = stopped_ = false;
  // A failed open is logged. The controls below still switch to the playing state.
  if (!player_->Open(item->text(fcSource).toStdString(), previewTarget_))
    AddLog(QString::fromStdString(player_->LastErrMsg()));
  trcPosition_.setEnabled(true);
  btnStop_.setEnabled(true);
  btnPause_.setEnabled(true);
  btnCapture_.setEnabled(true);
  btnPlay_.setEnabled(false);
}

// Pause is sent only when not already paused, so repeated clicks send it once.
void TfrmMain::PausePreview() {
  if (!player_) return;
  if (!paused_) player_->Pause();
  paused_ = true;
  stopped_ = false;
  btnPlay_.setEnabled(true);
  btnStop_.setEnabled(true);
  btnCapture_.setEnabled(true);
  btnPause_.setEnabled(false);
}

void TfrmMain::StopPreview() {
  // Stop is sent once per stop. Later calls only reset the controls and repaint the panel.
  if (!stopped_ && player_) player_->Stop();
  stopped_ = true;
  paused_ = false;
  ResetPreviewControls();
  pnlPreview_.update();
}

void TfrmMain::ResetPreviewControls() {
  trcPosition_.SetPositionQuietly(0);
  trcPosition_.SetSelStart(0);
  trcPosition_.SetSelEnd(0);
  trcPosition_.setEnabled(false);
  btnPlay_.setEnabled(true);
  btnStop_.setEnabled(false);
  btnPause_.setEnabled(false);
  btnCapture_.setEnabled(false);
  lblPosition_.setText("00:00:00");
  lblDuration_.setText("00:00:00");
}

void TfrmMain::PreviewFileOpened(int64_t duration, int frameWidth, int frameHeight, int& screenWidth,
                                 int& screenHeight) {
  // The duration is in microseconds: 90,000,000 is logged as 90.000000 seconds.
  AddLog(QString::asprintf("duration: %f, frame size: %dx%d", double(duration) / 1000000.0, frameWidth, frameHeight));
  // The player's screen size is set to the preview target's size. Without a target, the values the
  // player passed in are left as they are.
  if (previewTarget_) {
    screenWidth = previewTarget_->width();
    screenHeight = previewTarget_->height();
  }
  duration_ = duration;
  lblDuration_.setText(FormatClock(duration));
  trcPosition_.setSingleStep(1);
  trcPosition_.ResetForFile(duration > 0);
}

void TfrmMain::PreviewPosition(int64_t pts) {
  // Once stopped (by Stop or at the end) the player still reports the rewind
  // it was asked for: both labels stay at 00:00:00 until the next Play.
  if (stopped_) return;
  lblPosition_.setText(FormatPlayPosition(pts));
}

void TfrmMain::PreviewState(TPlayState state) {
  // Only the end of the file is handled.
  if (state != psEnd || !player_) return;
  player_->Seek(4, 0);
  player_->Pause();
  // paused_ is cleared so that the next Play reopens the file rather than resuming it.
  paused_ = false;
  stopped_ = true;
  ResetPreviewControls();
}

void TfrmMain::SeekToSlider() {
  // A maximum of zero or less would divide by zero, so no seek is made.
  if (!player_ || stopped_ || trcPosition_.maximum() <= 0) return;
  // Slider value 250 of a maximum of 1000, with a duration of 8,000,000, seeks to 2,000,000.
  const double fraction = double(trcPosition_.value()) / trcPosition_.maximum();
  player_->Seek(0, int64_t(fraction * double(duration_)));
}

void TfrmMain::CaptureImage() {
  if (!player_) return;
  const QImage frame = player_->CurrentFrame();
  // An empty frame means nothing is on screen, so nothing is saved.
  if (frame.width() <= 0) return;
  // A second copy, stretched to the panel's size, is saved beside the full frame. The folder opens
  // only when SaveSnapshots returns one.
  const QImage small = frame.scaled(pnlPreview_.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const std::string dir = SaveSnapshots(frame, small, settings_, *prompt_);
  if (!dir.empty() && Desktop.OpenFolder) Desktop.OpenFolder(QString::fromStdString(dir));
}

// The preview's context menu: the text subtitle track drawn, or none.
void TfrmMain::ShowSubtitleMenu(const QPoint& at) {
  if (!player_) return;
  const std::vector<std::string> tracks = player_->TextSubtitleTracks();
  QMenu menu(this);
  menu.setObjectName("popSubtitles");
  // The off entry is checked when no track is drawn, and it is disabled when there are no text
  // tracks.
  QAction* off = menu.addAction(tracks.empty() ? "No Text Subtitles" : "Subtitles Off");
  off->setCheckable(true);
  off->setChecked(player_->TextSubtitleTrack() < 0);
  off->setEnabled(!tracks.empty());
  std::vector<QAction*> entries;
  for (size_t i = 0; i < tracks.size(); ++i) {
    QAction* entry = menu.addAction(QString::fromStdString("Subtitles " + tracks[i]));
    entry->setCheckable(true);
    // The entry's position in the list is the track number given to the player.
    entry->setChecked(player_->TextSubtitleTrack() == int(i));
    entries.push_back(entry);
  }
  // The menu runs modally and returns null when it is dismissed; then nothing changes.
  QAction* chosen = menu.exec(at);
  if (!chosen) return;
  if (chosen == off) player_->SetTextSubtitleTrack(-1);
  for (size_t i = 0; i < entries.size(); ++i)
    if (chosen == entries[i]) player_->SetTextSubtitleTrack(int(i));
}

}  // namespace tavo

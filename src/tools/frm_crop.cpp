/*
 * A dialog for cropping one row's source. The player plays the file into a small hidden widget, a
 * hook decorates and copies each frame, and a 100 ms timer paints the latest copy into the visible
 * preview. Opening waits for the first show: PlayerFileOpen records the frame size the player
 * reports, then PlaceTrackerOnPicture fits the preview, fixes the base point and the full preview
 * size, and loads the stored crop. The rect tracker and the four spin edits mirror each other,
 * with saved_ holding the last accepted values. Ok writes the crop into the row through StoreCrop.
 */
#include "tools/frm_crop.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <cmath>

#include "widgets/display_texts.h"
#include "tools/preview_transport.h"
#include "tools/tool_buttons.h"
#include "widgets/tool_texts.h"

namespace tavo {

namespace {

// Fills the preview before any frame is drawn.
const QColor kBackground(166, 202, 240);

QSpinBox* MakeSpin(QWidget* parent, const char* name, int x, int y) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(name);
  // The spin holds 0..9999; KeepInPicture narrows this to the picture on each edit.
  s->setRange(0, 9999);
  s->setSingleStep(1);
  s->setValue(0);
  // Typed values count when the field is left or Enter is pressed, not at
  // every digit: "1" on the way to "120" moves nothing.
  s->setKeyboardTracking(false);
  s->setGeometry(x, y, 64, 24);
  return s;
}

}  // namespace

TfrmCrop::TfrmCrop(TGlobalObject& global, TlvFilesRecord& row, QWidget* parent)
    : QDialog(parent), global_(global), row_(row) {
  setObjectName("frmCrop");
  setWindowTitle("Crop");
  BuildControls();
  pan1->SetPlayer(&player_);
  // Installed before the first show opens the file, so the opening's size report reaches
  // PlayerFileOpen.
  player_.OnFileOpen = [this](TCustomPlayer&, int64_t duration, int fw, int fh, int& sw, int& sh) {
    PlayerFileOpen(duration, fw, fh, sw, sh);
  };
  player_.OnPosition = [this](TCustomPlayer&, int64_t pts) { PlayerPosition(pts); };
  player_.OnState = [this](TCustomPlayer&, TPlayState state) { PlayerState(state); };
  player_.OnHook = [this](TCustomPlayer&, FrameBitmap& frame, int64_t) { PlayerHook(frame); };
  // The hook makes the player hand frames to PlayerHook; done turns it off again.
  player_.SetHook(true);
  if (!player_.LibrariesLoaded()) player_.LoadLibraries(global_.LibraryDir());
  previewTimer_.setInterval(100);
  connect(&previewTimer_, &QTimer::timeout, this, &TfrmCrop::DrawPreviewCopy);
}

TfrmCrop::~TfrmCrop() {
  // The timer stops and stopped_ is set first, so neither DrawPreviewCopy nor PlayerHook works on
  // a dialog being torn down; the player is then detached before pan1 lets go of it.
  previewTimer_.stop();
  stopped_ = true;
  DetachPlayer(player_);
  pan1->SetPlayer(nullptr);
}

void TfrmCrop::BuildControls() {
  setFixedSize(615, 435);
  // The player's own display sits under the pages: the still above is what
  // the user looks at.
  pan1 = new TVideoWidget(this);
  pan1->setObjectName("pan1");
  pan1->setGeometry(12, 12, 33, 41);
  auto* pages = new QTabWidget(this);
  pages->setGeometry(8, 8, 599, 378);
  auto* page = new QWidget(pages);
  pages->addTab(page, "Crop");

  imgPreview = new TPictureBox(page);
  imgPreview->setObjectName("imgPreview");
  imgPreview->setGeometry(8, 8, 370, 253);
  // Sits on the page above imgPreview; its bounds come from PlaceTrackerOnPicture.
  RectTracker = new TRectTracker(page);
  RectTracker->setObjectName("RectTracker");
  RectTracker->raise();

  trcPreview = new TPreviewSlider(page);
  trcPreview->setObjectName("trcPreview");
  trcPreview->setGeometry(8, 266, 370, 24);
  imgbtnPlay = MakePlayButton(page, "imgbtnPlay", false);
  imgbtnPlay->move(8, 294);
  imgbtnpause = MakePlayButton(page, "imgbtnpause", true);
  imgbtnpause->move(36, 294);
  MakeLabel(page, "Time:", 76, 298);
  lblPTS = MakeLabel(page, "", 112, 298, "lblPTS");
  lblPTS->setFixedWidth(90);
  MakeLabel(page, "Length:", 210, 298);
  lblLength = MakeLabel(page, "", 258, 298, "lblLength");
  lblLength->setFixedWidth(120);
  MakeLabel(page, "Source File:", 8, 326);
  lblSourceName = MakeLabel(page, "", 90, 326, "lblSourceName");
  lblSourceName->setFixedWidth(480);

  auto* group = new QGroupBox("Crop Size", page);
  group->setGeometry(392, 8, 192, 200);
  MakeLabel(group, "Up", 80, 26);
  spedUp = MakeSpin(group, "spedUp", 64, 44);
  MakeLabel(group, "Left", 12, 76);
  spedLeft = MakeSpin(group, "spedLeft", 12, 94);
  MakeLabel(group, "Right", 116, 76);
  spedRight = MakeSpin(group, "spedRight", 116, 94);
  MakeLabel(group, "Down", 76, 124);
  spedDown = MakeSpin(group, "spedDown", 64, 142);
  btnReset = MakeButton(group, "Reset", "btnReset", 56, 170, 80, 24);
  // Hidden, yet OpenRow still sets it from the row and btnOkClick still stores its entry.
  cmbZoom = new QComboBox(page);
  cmbZoom->setObjectName("cmbZoom");
  cmbZoom->addItems({"Full screen", "Letterbox"});
  cmbZoom->setGeometry(392, 220, 120, 24);
  cmbZoom->setVisible(false);

  btnDefault = MakeButton(this, "&Default", "btnDefault", 342, 396, 80, 28);
  btnOk = MakeButton(this, "Ok", "btnOk", 432, 396, 80, 28);
  btnCancel = MakeButton(this, "Cancel", "btnCancel", 522, 396, 80, 28);

  RectTracker->OnMouseDown = [this](TCustomRectTracker&, int, int) { TrackerMouseDown(); };
  RectTracker->OnMouseMove = [this](TCustomRectTracker&, int x, int y) { TrackerMouseMove(x, y); };
  // A tracker drag sets these spins with busy_ true, so these handlers then return at once.
  connect(spedUp, &QSpinBox::valueChanged, this, [this] { spedVerticalChange(spedUp); });
  connect(spedDown, &QSpinBox::valueChanged, this, [this] { spedVerticalChange(spedDown); });
  connect(spedLeft, &QSpinBox::valueChanged, this, [this] { spedHorizontalChange(spedLeft); });
  connect(spedRight, &QSpinBox::valueChanged, this, [this] { spedHorizontalChange(spedRight); });
  connect(imgbtnPlay, &QToolButton::clicked, this, &TfrmCrop::btnPlayClick);
  connect(imgbtnpause, &QToolButton::clicked, this, &TfrmCrop::btnPauseClick);
  connect(btnReset, &QPushButton::clicked, this, &TfrmCrop::btnResetClick);
  // Default and Reset do the same thing: a zero crop, not the row's stored crop.
  connect(btnDefault, &QPushButton::clicked, this, &TfrmCrop::btnResetClick);
  connect(btnOk, &QPushButton::clicked, this, &TfrmCrop::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmCrop::reject);
  connect(trcPreview, &QSlider::valueChanged, this, &TfrmCrop::trcPreviewChange);
  connect(trcPreview, &TPreviewSlider::leftButtonReleased, this, &TfrmCrop::trcPreviewReleased);
}

TViewCrop TfrmCrop::SpinValues() const {
  // Same field order as TViewCrop: up, down, left, right.
  return {spedUp->value(), spedDown->value(), spedLeft->value(), spedRight->value()};
}

void TfrmCrop::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (started_) return;  // one opening per window
  started_ = true;
  OpenRow();
}

bool TfrmCrop::OpenFile() {
  // -1 marks that no size was reported; if PlayerFileOpen has not set these by the time OpenRow
  // checks them, cropping is disabled.
  openedFrameWidth_ = openedFrameHeight_ = -1;
  if (!player_.Open(row_.SourceFile, pan1->Surface())) return false;
  paused_ = false;
  stopped_ = false;
  imgbtnPlay->setEnabled(false);
  imgbtnpause->setEnabled(true);
  // Runs while the file is open; DrawPreviewCopy does nothing until a new frame comes in.
  previewTimer_.start();
  return true;
}

void TfrmCrop::OpenRow() {
  lblSourceName->clear();
  lblPTS->clear();
  lblLength->clear();
  // Paused and stopped until OpenFile succeeds, so PlayerHook ignores frames in the meantime.
  paused_ = true;
  stopped_ = true;
  const int zoom = ZoomEntryOfMode(row_.ZoomMode);
  // Entry -1 (modes "orig" and "cent") leaves no entry selected.
  cmbZoom->setCurrentIndex(zoom);
  imgPreview->Fill(kBackground);
  // Built from the row, so the frames show the row's current decoration.
  decoration_.SetDecorator(std::make_shared<const TDecorator>(row_));
  if (!OpenFile()) {
    imgbtnPlay->setEnabled(false);
    imgbtnpause->setEnabled(false);
    return;
  }
  // No frame size: the spins are zeroed and disabled with their signals blocked, so their handlers
  // do not move the tracker.
  if (openedFrameWidth_ <= 0 || openedFrameHeight_ <= 0) {
    RectTracker->setVisible(false);
    RectTracker->setEnabled(false);
    for (QSpinBox* s : {spedUp, spedDown, spedLeft, spedRight}) {
      const QSignalBlocker block(s);
      s->setValue(0);
      s->setEnabled(false);
    }
  } else {
    // Kept for StoreCrop, which scales the preview crop by source size over preview size.
    sourceWidth_ = openedFrameWidth_;
    sourceHeight_ = openedFrameHeight_;
    PlaceTrackerOnPicture();
  }
  ShowSourceName(*lblSourceName, QString::fromStdString(row_.SourceFile));
  // Replaces the clock text PlayerFileOpen wrote with seconds; a negative duration shows as 0.
  lblLength->setText(FormatSecondsMs(std::max<int64_t>(0, player_.Duration())) + " Second");
  RectTracker->update();
}

void TfrmCrop::PlaceTrackerOnPicture() {
  FrameBitmap& frame = player_.CurrentFrame();
  const QRect dest(0, 0, imgPreview->width(), imgPreview->height());
  // Before the first decoded frame, the reported source size decides the fit, so the tracker
  // already has the picture's shape.
  const int w = frame.Width() > 0 ? frame.Width() : sourceWidth_;
  const int h = frame.Height() > 0 ? frame.Height() : sourceHeight_;
  const QRect fitted = FitRect(w, h, dest);
  if (frame.Width() > 0 && frame.Height() > 0) {
    // The frame's lock is held while its bits are read.
    std::lock_guard lock(frame.Lock());
    imgPreview->DrawStretched(
        QImage(frame.Bits(), frame.Width(), frame.Height(), frame.Stride(), QImage::Format_BGR888), fitted);
  }
  // The tracker's area is the fitted picture less one pixel on each side: fitted 370x209 gives a
  // full size of 368x207.
  const QRect shrunk = fitted.adjusted(1, 1, -1, -1);
  RectTracker->SetBounds(imgPreview->x() + shrunk.x(), imgPreview->y() + shrunk.y(), shrunk.width(), shrunk.height());
  // Read back from the tracker instead of computed, so any adjustment SetBounds made is kept.
  baseLeft_ = RectTracker->Left();
  baseTop_ = RectTracker->Top();
  fullWidth_ = shrunk.width();
  fullHeight_ = shrunk.height();
  // The stored crop is loaded with signals blocked and negatives clamped to 0, and the tracker is
  // then placed from the spins. Base (9,31) with left 10, up 5, right 20 and down 0 on 368x207
  // gives bounds (19,36) 338x202.
  const TViewCrop view{row_.ViewCropTop, row_.ViewCropBottom, row_.ViewCropLeft, row_.ViewCropRight};
  for (auto [spin, value] : {std::pair{spedUp, view.Up}, {spedDown, view.Down}, {spedLeft, view.Left},
                             {spedRight, view.Right}}) {
    const QSignalBlocker block(spin);
    spin->setValue(std::max(0, value));
  }
  const TViewCrop spins = SpinValues();
  RectTracker->SetBounds(baseLeft_ + spins.Left, baseTop_ + spins.Up, fullWidth_ - spins.Right - spins.Left,
                         fullHeight_ - spins.Down - spins.Up);
  dragLeft_ = RectTracker->Left();
  dragTop_ = RectTracker->Top();
  // The baseline the spin handlers revert to when the tracker is at its minimum size.
  saved_ = spins;
  RectTracker->setEnabled(true);
  RectTracker->setVisible(true);
  for (QSpinBox* s : {spedUp, spedDown, spedLeft, spedRight}) s->setEnabled(true);
}

void TfrmCrop::PlayerFileOpen(int64_t duration, int frameWidth, int frameHeight, int& screenWidth,
                              int& screenHeight) {
  // The player draws into pan1 at pan1's own size; the visible preview is painted from the hook's
  // copies.
  screenWidth = pan1->width();
  screenHeight = pan1->height();
  openedFrameWidth_ = frameWidth;
  openedFrameHeight_ = frameHeight;
  duration_ = duration;
  lblLength->setText(FormatClock(duration));
  lblPTS->setText("0.0");
  // The slider is reset for the new file, told whether the duration is positive.
  trcPreview->ResetForFile(duration > 0);
}

void TfrmCrop::PlayerPosition(int64_t pts) { lblPTS->setText(FormatClock(pts)); }

void TfrmCrop::PlayerState(TPlayState state) {
  // A pause, whether from the button or from the player, enables Play.
  if (state == psPause) {
    paused_ = true;
    stopped_ = false;
    imgbtnPlay->setEnabled(true);
    imgbtnpause->setEnabled(false);
  } else if (state == psEnd) {
    imgbtnPlay->setEnabled(true);
    imgbtnpause->setEnabled(false);
    stopped_ = true;
    player_.Seek(0, false, 0);
    player_.Pause();
  }
}

void TfrmCrop::PlayerHook(FrameBitmap& frame) {
  // Frames arriving during a pause or stop leave the last copy in place.
  if (paused_ || stopped_) return;
  // The decoration is drawn into the player's frame itself, before the copy.
  decoration_.Draw(frame, TCropFrameKind::Edge);
  QImage copy =
      QImage(frame.Bits(), frame.Width(), frame.Height(), frame.Stride(), QImage::Format_BGR888).copy();
  std::lock_guard lock(previewLock_);
  previewCopy_ = std::move(copy);
  previewFresh_ = true;
}

void TfrmCrop::DrawPreviewCopy() {
  QImage copy;
  {
    std::lock_guard lock(previewLock_);
    // Only a frame not yet painted is drawn, so a paused preview is not redrawn on every tick.
    if (!previewFresh_) return;
    previewFresh_ = false;
    // Painting happens after the lock is released, so PlayerHook waits only for this assignment.
    copy = previewCopy_;
  }
  imgPreview->DrawStretched(copy, FitRect(copy.width(), copy.height(), QRect(0, 0, imgPreview->width(),
                                                                             imgPreview->height())));
}

void TfrmCrop::TrackerMouseDown() {
  // The tracker's position when a drag starts; edges that overflow the picture are pulled back to
  // it.
  dragTop_ = RectTracker->Top();
  dragLeft_ = RectTracker->Left();
}

void TfrmCrop::TrackerMouseMove(int x, int y) {
  if (RectTracker->ActiveZone() == TCustomRectTracker::zNone) return;  // hovering only
  // busy_ keeps spedVerticalChange and spedHorizontalChange from moving the tracker back while
  // this method writes the spins.
  busy_ = true;
  int l = RectTracker->Left(), t = RectTracker->Top(), w = RectTracker->width(), h = RectTracker->height();
  // SetBounds may change what it is given, so the values are read back after each apply.
  const auto apply = [&] {
    RectTracker->SetBounds(l, t, w, h);
    l = RectTracker->Left(), t = RectTracker->Top(), w = RectTracker->width(), h = RectTracker->height();
  };
  const auto innerRight = [&] { return l + w - 2; };
  const auto innerBottom = [&] { return t + h - 2; };
  // A left edge at or before the base (l <= baseLeft_) snaps to the left spin's position; a top
  // edge at or above the base snaps to the base.
  if (l + 2 < baseLeft_ + 3) l = baseLeft_ + spedLeft->value();
  if (t + 2 < baseTop_ + 3) t = baseTop_;
  apply();
  // Dragging the right or bottom edge past the picture holds that edge where
  // the last update left it.
  const int zone = RectTracker->ActiveZone();
  using Z = TCustomRectTracker;
  const bool movesRight = zone == Z::zRight || zone == Z::zTopRight || zone == Z::zBottomRight;
  const bool movesBottom = zone == Z::zBottom || zone == Z::zBottomLeft || zone == Z::zBottomRight;
  if (movesRight && x >= fullWidth_ - (l - baseLeft_)) w = fullWidth_ - (l - baseLeft_) - spedRight->value();
  if (movesBottom && y >= fullHeight_ - (t - baseTop_)) h = fullHeight_ - (t - baseTop_) - spedDown->value();
  apply();
  // A width or height larger than the picture is cut to what remains from the current edge.
  if (w > fullWidth_) w = fullWidth_ - (l - baseLeft_);
  if (h > fullHeight_) h = fullHeight_ - (t - baseTop_);
  apply();
  // When both inner edges overflow, the tracker goes back to where the drag began and fills to the
  // picture's right and bottom; the two checks below do the same for a single axis.
  if (innerRight() - baseLeft_ > fullWidth_ && innerBottom() - baseTop_ > fullHeight_) {
    t = dragTop_, l = dragLeft_;
    w = fullWidth_ - (l - baseLeft_);
    h = fullHeight_ - (t - baseTop_);
    apply();
  }
  if (innerRight() - baseLeft_ > fullWidth_) {
    l = dragLeft_;
    w = fullWidth_ - (l - baseLeft_);
    apply();
  }
  if (innerBottom() - baseTop_ > fullHeight_) {
    t = dragTop_;
    h = fullHeight_ - (t - baseTop_);
    apply();
  }
  // The spins are derived from the tracker: base (9,31), full 368x207 and bounds (19,36) 338x202
  // give up 5, down 0, left 10 and right 20.
  spedUp->setValue(std::max(0, t - baseTop_));
  spedDown->setValue(std::max(0, fullHeight_ - h - (t - baseTop_)));
  spedLeft->setValue(std::max(0, l - baseLeft_));
  spedRight->setValue(std::max(0, fullWidth_ - w - (l - baseLeft_)));
  // saved_ follows the drag.
  SaveSpins();
  busy_ = false;
}

void TfrmCrop::SaveSpins() { saved_ = SpinValues(); }

void TfrmCrop::KeepInPicture(QSpinBox* edited, const QSpinBox* opposite, int full) {
  // The largest value that leaves kMinSize between this edge and the opposite one: full 207 with
  // opposite 50 allows 157 - kMinSize. It is set with signals blocked, so the handler is not
  // re-entered.
  const int most = std::max(0, full - std::max(0, opposite->value()) - TCustomRectTracker::kMinSize);
  if (edited->value() <= most) return;
  const QSignalBlocker block(edited);
  edited->setValue(most);
}

void TfrmCrop::spedVerticalChange(QSpinBox* edited) {
  // Skipped while a drag writes the spins.
  if (busy_) return;
  const int savedValue = edited == spedUp ? saved_.Up : saved_.Down;
  // A typed value goes no further than the picture leaves room for.
  KeepInPicture(edited, edited == spedUp ? spedDown : spedUp, fullHeight_);
  // At the minimum height, an edit that would not shrink the crop is undone to saved_'s value.
  if (RectTracker->height() <= TCustomRectTracker::kMinSize && edited->value() >= savedValue) {
    {
      const QSignalBlocker block(edited);
      edited->setValue(savedValue);
    }
    saved_.Up = spedUp->value();
    saved_.Down = spedDown->value();
    return;
  }
  const int up = std::max(0, spedUp->value());
  const int down = std::max(0, spedDown->value());
  const int top = baseTop_ + up;
  // Height is fullHeight_ - up - down, so the tracker spans from base + up to base + fullHeight_ -
  // down.
  RectTracker->SetBounds(RectTracker->Left(), top, RectTracker->width(), fullHeight_ + baseTop_ - down - top);
  saved_.Up = spedUp->value();
  saved_.Down = spedDown->value();
  // dragTop_ follows, so a later overflowing drag falls back to this spin position.
  dragTop_ = baseTop_ + up;
}

// Same rules as spedVerticalChange, applied to the left and right edges with the width.
void TfrmCrop::spedHorizontalChange(QSpinBox* edited) {
  if (busy_) return;
  const int savedValue = edited == spedLeft ? saved_.Left : saved_.Right;
  KeepInPicture(edited, edited == spedLeft ? spedRight : spedLeft, fullWidth_);
  if (RectTracker->width() <= TCustomRectTracker::kMinSize && edited->value() >= savedValue) {
    {
      const QSignalBlocker block(edited);
      edited->setValue(savedValue);
    }
    saved_.Left = spedLeft->value();
    saved_.Right = spedRight->value();
    return;
  }
  const int left = std::max(0, spedLeft->value());
  const int right = std::max(0, spedRight->value());
  const int l = baseLeft_ + left;
  RectTracker->SetBounds(l, RectTracker->Top(), fullWidth_ + baseLeft_ - right - l, RectTracker->height());
  saved_.Left = spedLeft->value();
  saved_.Right = spedRight->value();
  dragLeft_ = baseLeft_ + left;
}

void TfrmCrop::btnPlayClick() {
  // When paused, playback resumes; when stopped (at the end, or never opened), the file opens
  // again; while playing, nothing happens.
  if (paused_) {
    player_.Resume();
    paused_ = false;
    stopped_ = false;
    imgbtnPlay->setEnabled(false);
    imgbtnpause->setEnabled(true);
  } else if (stopped_) {
    const bool ok = OpenFile();
    imgbtnPlay->setEnabled(false);
    // Pause is enabled only when the reopening worked.
    imgbtnpause->setEnabled(ok);
  }
}

void TfrmCrop::btnPauseClick() {
  paused_ = true;
  stopped_ = false;
  player_.Pause();
  imgbtnPlay->setEnabled(true);
  imgbtnpause->setEnabled(false);
}

// Only the dialog is reset; the row changes only through Ok.
void TfrmCrop::btnResetClick() {
  for (QSpinBox* s : {spedUp, spedDown, spedLeft, spedRight}) {
    const QSignalBlocker block(s);
    s->setValue(0);
  }
  RectTracker->SetBounds(baseLeft_, baseTop_, fullWidth_, fullHeight_);
  saved_ = {};
  dragLeft_ = baseLeft_;
  dragTop_ = baseTop_;
}

void TfrmCrop::btnOkClick() {
  // Source size and full preview size give the scale from preview pixels to source pixels.
  StoreCrop(SpinValues(), sourceWidth_, sourceHeight_, fullWidth_, fullHeight_, row_);
  const std::string zoom = ZoomModeOfEntry(cmbZoom->currentIndex());
  // "" (no entry selected) keeps the row's zoom mode.
  if (!zoom.empty()) row_.ZoomMode = zoom;
  stored_ = true;
  accept();
}

void TfrmCrop::trcPreviewChange(int position) {
  // Programmatic changes and changes while the left button is down are skipped; a drag seeks once,
  // on release.
  if (trcPreview->ChangingQuietly() || (QApplication::mouseButtons() & Qt::LeftButton) || trcPreview->isSliderDown())
    return;
  SeekToSlider();
  (void)position;
}

void TfrmCrop::trcPreviewReleased() { SeekToSlider(); }

void TfrmCrop::SeekToSlider() {
  const int max = trcPreview->maximum();
  const int position = trcPreview->value();
  // Seek time is position/max of the duration: max 1000, position 250 and duration 60000000 give
  // 15000000. A position giving 0, or a slider without a range, does not seek.
  if (max <= 0 || int64_t(position) * duration_ / max <= 0) return;
  player_.Seek(0, false, int64_t(double(position) / max * double(duration_)));
}

void TfrmCrop::done(int result) {
  // For Ok and Cancel alike, the timer and the hook stop and the player stops before the dialog
  // closes.
  previewTimer_.stop();
  stopped_ = true;
  player_.SetHook(false);
  player_.Stop(true);
  QDialog::done(result);
}

}  // namespace tavo

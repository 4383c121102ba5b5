/*
 * Runs the trim window. A player opens the row's source file into the preview widget. Its
 * callbacks fill the time labels and move the slider through transport_, which shares the player.
 * The two small "Ok" buttons take the player's current position as the start or the end. Every
 * showing calls OpenRow, which clears the result flags and reopens the row's file. btnOkClick
 * writes the range back only when a file opened during that showing, and done stops the player
 * whichever way the window closes.
 */
#include "tools/frm_trim.h"

#include <QLabel>
#include <QTabWidget>

#include "tools/tool_buttons.h"
#include "widgets/tool_texts.h"
#include "tools/trim_range.h"

namespace tavo {

namespace {

constexpr int kPreviewWidth = 372;
constexpr int kPreviewHeight = 260;

// Maps a time onto the slider's scale. The multiplication is done in 64 bits before the division,
// so no precision is lost. For example, time 30, duration 120 and maximum 1000 give 250. A zero or
// negative duration gives 0 instead of dividing by zero.
int64_t SliderPlace(int64_t time, int64_t duration, int maximum) {
  return duration > 0 ? time * maximum / duration : 0;
}

}  // namespace

TfrmTrim::TfrmTrim(TGlobalObject& global, QWidget* parent) : QDialog(parent), global_(global) {
  setObjectName("frmTrim");
  setWindowTitle("Trim");
  BuildControls();
  imgPreview->SetPlayer(&player_);
  // The frame size is ignored. The player is told to draw at the widget's size.
  player_.OnFileOpen = [this](TCustomPlayer&, int64_t duration, int, int, int& sw, int& sh) {
    PlayerFileOpen(duration, sw, sh);
  };
  player_.OnPosition = [this](TCustomPlayer&, int64_t pts) { PlayerPosition(pts); };
  player_.OnState = [this](TCustomPlayer&, TPlayState state) { PlayerState(state); };
  // Each frame gets the edge decoration unless playback has reached the end. atEnd_ is atomic
  // because it is read here and set from the UI handlers.
  player_.OnHook = [this](TCustomPlayer&, FrameBitmap& frame, int64_t) {
    if (!atEnd_) decoration_.Draw(frame, TCropFrameKind::Edge);
  };
  player_.SetHook(true);
}

// The player is detached before the widget loses its player pointer.
TfrmTrim::~TfrmTrim() {
  DetachPlayer(player_);
  imgPreview->SetPlayer(nullptr);
}

void TfrmTrim::BuildControls() {
  setFixedSize(615, 435);
  auto* pages = new QTabWidget(this);
  pages->setGeometry(8, 8, 599, 378);
  auto* page = new QWidget(pages);
  pages->addTab(page, "Trim");

  imgPreview = new TVideoWidget(page);
  imgPreview->setObjectName("imgPreview");
  imgPreview->setGeometry(8, 8, kPreviewWidth, kPreviewHeight);
  trcPreview = new TPreviewSlider(page);
  trcPreview->setObjectName("trcPreview");
  trcPreview->setGeometry(8, 272, kPreviewWidth, 24);
  imgbtnPlay = MakePlayButton(page, "imgbtnPlay", false);
  imgbtnPlay->move(8, 300);
  imgbtnpause = MakePlayButton(page, "imgbtnpause", true);
  imgbtnpause->move(36, 300);
  lblPTS = MakeLabel(page, "Play Time", 76, 304, "lblPTS");
  lblLength = MakeLabel(page, "Length", 226, 304, "lblLength");
  lblPTS->setFixedWidth(145);
  lblLength->setFixedWidth(154);
  MakeLabel(page, "Source Name:", 8, 330);
  lblSourceName = MakeLabel(page, "", 96, 330, "lblSourceName");
  lblSourceName->setFixedWidth(480);

  const auto timeRow = [&](const char* caption, int y, QLineEdit*& edit, const char* editName, QPushButton** ok,
                           const char* okName) {
    MakeLabel(page, caption, 392, y);
    edit = new QLineEdit(page);
    edit->setObjectName(editName);
    edit->setGeometry(392, y + 20, 110, 24);
    edit->setEnabled(false);
    if (ok) *ok = MakeButton(page, "&Ok", okName, 508, y + 19, 72, 26);
    MakeLabel(page, "(HH:MM:SS)", 392, y + 48);
  };
  timeRow("Set Start Time:", 12, edtStart, "edtStart", &btnOk1, "btnOk1");
  timeRow("Set End Time:", 90, edtEnd, "edtEnd", &btnOk2, "btnOk2");
  // The trim length row gets no Ok button, so its edit is display only.
  timeRow("Trim Length:", 168, edtTrimLength, "edtTrimLength", nullptr, nullptr);
  // The disabled length edit gets a grey base and black text in every colour group, so it looks
  // the same whether active or disabled.
  QPalette face = edtTrimLength->palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    face.setColor(group, QPalette::Base, QColor(0xE3, 0xE3, 0xE3));
    face.setColor(group, QPalette::Text, Qt::black);
  }
  edtTrimLength->setPalette(face);

  btnReset = MakeButton(page, "&Reset", "btnReset", 392, 252, 88, 28);
  btnDefault = MakeButton(page, "&Default", "btnDefault", 492, 252, 88, 28);

  btnOk = MakeButton(this, "Ok", "btnOk", 432, 396, 80, 28);
  btnCancel = MakeButton(this, "Cancel", "btnCancel", 522, 396, 80, 28);

  connect(imgbtnPlay, &QToolButton::clicked, this, &TfrmTrim::btnPlayClick);
  connect(imgbtnpause, &QToolButton::clicked, this, [this] { transport_.Pause(); });
  transport_.Bind(trcPreview, imgbtnPlay, imgbtnpause);
  connect(btnOk1, &QPushButton::clicked, this, &TfrmTrim::btnOk1Click);
  connect(btnOk2, &QPushButton::clicked, this, &TfrmTrim::btnOk2Click);
  connect(btnReset, &QPushButton::clicked, this, &TfrmTrim::btnResetClick);
  // "Default" does the same as "Reset": it selects the whole file.
  connect(btnDefault, &QPushButton::clicked, this, &TfrmTrim::btnResetClick);
  connect(btnOk, &QPushButton::clicked, this, &TfrmTrim::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmTrim::reject);
  connect(trcPreview, &TPreviewSlider::leftButtonReleased, this, &TfrmTrim::trcPreviewReleased);
}

void TfrmTrim::SetRow(TlvFilesRecord* row) { row_ = row; }

void TfrmTrim::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  OpenRow();
}

void TfrmTrim::OpenRow() {
  // These are cleared on every opening, so a cancelled or failed opening never reports an earlier
  // result.
  stored_ = false;
  trimmedLength_.reset();
  opened_ = false;
  lblSourceName->clear();
  lblPTS->clear();
  lblLength->clear();
  // With no row, or with libraries that cannot be loaded, the window stays empty. opened_ stays
  // false, so Ok leaves the row untouched.
  if (!row_) return;
  if (!player_.LibrariesLoaded() && !player_.LoadLibraries(global_.LibraryDir())) return;
  atEnd_ = false;
  // The decorator is built from the row's values as they are at this opening.
  decoration_.SetDecorator(std::make_shared<const TDecorator>(*row_));
  if (!player_.Open(row_->SourceFile, imgPreview->Surface())) return;
  opened_ = true;
  ShowSourceName(*lblSourceName, QString::fromStdString(row_->SourceFile));
  // A negative TrimStart leaves start_ at the value PlayerFileOpen gave it.
  if (row_->TrimStart >= 0) start_ = row_->TrimStart;
  // With TrimStart 10 and TrimLength 20, the end is 30. A length of zero or less selects up to
  // duration_, which PlayerFileOpen must already have set.
  end_ = row_->TrimLength > 0 ? row_->TrimStart + row_->TrimLength : duration_;
  transport_.Playing();
  trcPreview->setEnabled(true);
  edtStart->setText(FormatTrimTime(start_));
  edtEnd->setText(FormatTrimTime(end_));
  edtTrimLength->setText(FormatTrimTime(end_ - start_));
  SetSelection(start_, end_);
}

void TfrmTrim::SetSelection(int64_t start, int64_t end) {
  const int max = trcPreview->maximum();
  trcPreview->SetSelStart(int(SliderPlace(start, duration_, max)));
  trcPreview->SetSelEnd(int(SliderPlace(end, duration_, max)));
}

// Zeroes the edits and the range for a newly opened file. OpenRow then puts back the row's values.
void TfrmTrim::PlayerFileOpen(int64_t duration, int& screenWidth, int& screenHeight) {
  screenWidth = imgPreview->width();
  screenHeight = imgPreview->height();
  duration_ = duration;
  edtStart->setText("00:00:00");
  edtEnd->setText("00:00:00");
  edtTrimLength->setText("00:00:00");
  start_ = 0;
  end_ = 0;
  lblLength->setText("Duration:    " + FormatTrimTime(duration));
  lblPTS->setText("0.0");
  trcPreview->ResetForFile(duration > 0);
}

void TfrmTrim::PlayerPosition(int64_t pts) {
  // At the end both labels read 00:00:00 until "play", whatever the rewind
  // reports.
  if (atEnd_) return;
  lblPTS->setText("Time:    " + FormatTrimTime(pts));
  transport_.Follow(pts, duration_);
}

// Only the end state is handled. The transport rewinds, and both labels show zero until "play"
// clears atEnd_.
void TfrmTrim::PlayerState(TPlayState state) {
  if (state != psEnd) return;
  transport_.RewindAtEnd();
  atEnd_ = true;
  lblPTS->setText("00:00:00");
  lblLength->setText("00:00:00");
}

// Clearing atEnd_ lets the hook and the position labels resume.
void TfrmTrim::btnPlayClick() {
  transport_.Play();
  atEnd_ = false;
}

// A position of zero or less is ignored, so only Reset can set the start to 0. The selection mark
// uses the slider's current value rather than converting the pts.
void TfrmTrim::btnOk1Click() {
  const int64_t pts = player_.CurrentPTS();
  if (pts <= 0) return;
  start_ = pts;
  edtStart->setText(FormatTrimTime(start_));
  trcPreview->SetSelStart(trcPreview->value());
}

void TfrmTrim::btnOk2Click() {
  const int64_t pts = player_.CurrentPTS();
  if (pts <= 0) return;
  end_ = pts;
  edtEnd->setText(FormatTrimTime(end_));
  // The length shown is refreshed only when start comes before end. Otherwise it keeps its last
  // text.
  if (start_ < end_) edtTrimLength->setText(FormatTrimTime(end_ - start_));
  trcPreview->SetSelEnd(trcPreview->value());
}

// Selects the whole file, from 0 to duration_, in both the edits and the slider marks.
void TfrmTrim::btnResetClick() {
  start_ = 0;
  end_ = duration_;
  edtStart->setText("00:00:00");
  edtEnd->setText(FormatTrimTime(duration_));
  edtTrimLength->setText(FormatTrimTime(duration_));
  trcPreview->SetSelStart(0);
  trcPreview->SetSelEnd(trcPreview->maximum());
}

void TfrmTrim::btnOkClick() {
  // Without an opened file the window holds another file's values: keep the row.
  if (row_ && opened_) {
    // StoreTrimRange writes the row and returns the length for the row's cell. If it returns none,
    // that cell is left as it is.
    trimmedLength_ = StoreTrimRange(start_, end_, duration_, *row_);
    stored_ = true;
  }
  accept();
}

void TfrmTrim::trcPreviewReleased() { transport_.SeekToSlider(duration_); }

// Every close path passes through here: Ok, Cancel and the window's close box. So the player is
// always stopped.
void TfrmTrim::done(int result) {
  player_.Stop(false);
  QDialog::done(result);
}

}  // namespace tavo

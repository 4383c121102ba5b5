/*
 * Edits one row's watermark: an image with its position and transparency, a text with its font and
 * position, and picture effects. Meanwhile a player shows the row's source file, and each frame is
 * drawn with the current values. Every control change goes through ValuesChanged, which hands
 * preview_ a copy of the row overlaid with the control values. loading_ holds this back while
 * LoadRow fills the controls. The row is loaded and the file opened on the first showing only.
 * btnOkClick writes the controls and the preview's pixel positions into the row, and done turns
 * the hook off before stopping the player.
 */
#include "tools/frm_water_mark.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QTabWidget>

#include "tools/colour_list.h"
#include "decorate/decoration_renderer.h"
#include "decorate/mark_image.h"
#include "tools/tool_buttons.h"
#include "widgets/tool_texts.h"

namespace tavo {

namespace {

// Makes a horizontal slider of fixed height 24 with the given range.
QSlider* MakeSlider(QWidget* parent, const char* name, int x, int y, int width, int min, int max) {
  auto* s = new QSlider(Qt::Horizontal, parent);
  s->setObjectName(name);
  s->setRange(min, max);
  s->setGeometry(x, y, width, 24);
  return s;
}

// Makes a read-only edit starting at "0". Only the slider handlers change its text.
QLineEdit* MakeValueEdit(QWidget* parent, const char* name, int x, int y) {
  auto* e = new QLineEdit("0", parent);
  e->setObjectName(name);
  e->setReadOnly(true);
  e->setGeometry(x, y, 44, 24);
  return e;
}

// Turns negative row values into 0 before they reach the sliders, whose minimum is 0.
int PositiveOrZero(int v) { return v > 0 ? v : 0; }

}  // namespace

TfrmWaterMark::TfrmWaterMark(TGlobalObject& global, TlvFilesRecord& row, QWidget* parent)
    : QDialog(parent), global_(global), row_(row) {
  setObjectName("frmWaterMark");
  setWindowTitle("Watermark");
  setFixedSize(780, 410);
  pages_ = new QTabWidget(this);
  pages_->setObjectName("pgcWaterMark");
  pages_->setGeometry(8, 8, 384, 356);
  pages_->addTab(BuildImagePage(), "Add Image");
  QWidget* text = BuildTextPage();
  pages_->addTab(text, "Add Text");
  QWidget* effect = BuildEffectPage();
  pages_->addTab(effect, "Effect");
  // Shown, but nothing of theirs takes input.
  text->setEnabled(false);
  effect->setEnabled(false);
  BuildPreview();
  btnOk = MakeButton(this, "&Ok", "btnOk", 600, 374, 80);
  btnCancel = MakeButton(this, "&Cancel", "btnCancel", 690, 374, 80);
  connect(btnOk, &QPushButton::clicked, this, &TfrmWaterMark::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmWaterMark::reject);

  imgPreview->SetPlayer(&player_);
  // The frame size is ignored. The player draws at the preview widget's size.
  player_.OnFileOpen = [this](TCustomPlayer&, int64_t duration, int, int, int& sw, int& sh) {
    PlayerFileOpen(duration, sw, sh);
  };
  player_.OnPosition = [this](TCustomPlayer&, int64_t pts) { PlayerPosition(pts); };
  player_.OnState = [this](TCustomPlayer&, TPlayState state) { PlayerState(state); };
  // Each frame is drawn with the values last passed to preview_.SetValues.
  player_.OnHook = [this](TCustomPlayer&, FrameBitmap& frame, int64_t) { preview_.Draw(frame); };
  // ChoosePicture can be replaced. btnBrowsClick does nothing while it is empty.
  ChoosePicture = [](QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, "Open", QString(), MarkImageFilter());
  };
}

TfrmWaterMark::~TfrmWaterMark() {
  DetachPlayer(player_);
  imgPreview->SetPlayer(nullptr);
}

QWidget* TfrmWaterMark::BuildImagePage() {
  auto* page = new QWidget;
  MakeLabel(page, "Image File:", 8, 10);
  edtAddImage = new QLineEdit(page);
  edtAddImage->setObjectName("edtAddImage");
  edtAddImage->setReadOnly(true);
  edtAddImage->setGeometry(8, 28, 278, 24);
  btnBrows = MakeButton(page, "&Brows", "btnBrows", 294, 26, 74);
  // One caption, one slider from 0 to max, and one mirror edit. The "%" label is added only for
  // the position rows.
  const auto row = [&](const char* caption, int y, QSlider*& slider, const char* sliderName, int max, QLineEdit*& edit,
                       const char* editName, bool percent) {
    MakeLabel(page, caption, 8, y);
    slider = MakeSlider(page, sliderName, 8, y + 18, 284, 0, max);
    edit = MakeValueEdit(page, editName, 300, y + 18);
    if (percent) MakeLabel(page, "%", 350, y + 22);
    connect(slider, &QSlider::valueChanged, this, [this, edit](int v) {
      edit->setText(QString::number(v));
      ValuesChanged();
    });
  };
  row("Horizontal Position:", 62, trcImageHoriz, "trcImageHoriz", 100, edtImageHoriz, "edtImageHoriz", true);
  row("Vertical Position:", 110, trcImageVert, "trcImageVert", 100, edtImageVert, "edtImageVert", true);
  // Transparency runs from 0 to 255 with no "%" label.
  row("Transparency:", 158, trcImageAlpha, "trcImageAlpha", 255, edtImageAlpha, "edtImageAlpha", false);
  rbTransparent1 = new QRadioButton("Transparent style 1", page);
  rbTransparent1->setObjectName("rbTransparent1");
  rbTransparent1->setGeometry(8, 214, 200, 24);
  rbTransparent2 = new QRadioButton("Transparent style 2", page);
  rbTransparent2->setObjectName("rbTransparent2");
  rbTransparent2->setGeometry(8, 240, 200, 24);
  btnClearImage = MakeButton(page, "Clear Image", "btnClearImage", 268, 284);
  connect(edtAddImage, &QLineEdit::textChanged, this, &TfrmWaterMark::edtAddImageChange);
  connect(btnBrows, &QPushButton::clicked, this, &TfrmWaterMark::btnBrowsClick);
  connect(btnClearImage, &QPushButton::clicked, this, &TfrmWaterMark::btnClearImageClick);
  // Only rbTransparent1 is connected. The two radio buttons share a parent, so they are mutually
  // exclusive, and choosing either one toggles rbTransparent1.
  connect(rbTransparent1, &QRadioButton::toggled, this, &TfrmWaterMark::ValuesChanged);
  return page;
}

QWidget* TfrmWaterMark::BuildTextPage() {
  auto* page = new QWidget;
  MakeLabel(page, "Font:", 8, 12);
  cmbFontName = new QComboBox(page);
  cmbFontName->setObjectName("cmbFontName");
  cmbFontName->addItems(QFontDatabase::families());
  cmbFontName->setGeometry(84, 8, 200, 24);
  MakeLabel(page, "Font Size:", 8, 42);
  cmbFontSize = new QComboBox(page);
  cmbFontSize->setObjectName("cmbFontSize");
  // The size list is editable and gets its items in LoadRow. A typed size counts only if it parses
  // as a positive integer.
  cmbFontSize->setEditable(true);
  cmbFontSize->setGeometry(84, 38, 70, 24);
  MakeLabel(page, "Font Color:", 8, 72);
  cmbFontColor = new QComboBox(page);
  cmbFontColor->setObjectName("cmbFontColor");
  FillColourList(*cmbFontColor);
  cmbFontColor->setGeometry(84, 68, 160, 24);
  MakeLabel(page, "Font Style:", 8, 102);
  const auto style = [&](const char* caption, const char* name, int x) {
    auto* c = new QCheckBox(caption, page);
    c->setObjectName(name);
    c->move(x, 100);
    c->adjustSize();
    return c;
  };
  chkBold = style("Bold", "chkBold", 84);
  chkItalic = style("Italic", "chkItalic", 144);
  chkUnderline = style("Underline", "chkUnderline", 206);
  chkStrikeOut = style("StrikeOut", "chkStrikeOut", 292);
  edtFont = new QLineEdit(page);
  edtFont->setObjectName("edtFont");
  edtFont->setGeometry(8, 130, 360, 34);
  const auto row = [&](const char* caption, int y, QSlider*& slider, const char* sliderName, QLineEdit*& edit,
                       const char* editName) {
    MakeLabel(page, caption, 8, y);
    slider = MakeSlider(page, sliderName, 8, y + 18, 284, 0, 100);
    edit = MakeValueEdit(page, editName, 300, y + 18);
    MakeLabel(page, "%", 350, y + 22);
    connect(slider, &QSlider::valueChanged, this, [this, edit](int v) {
      edit->setText(QString::number(v));
      ValuesChanged();
    });
  };
  row("Horizontal Position:", 172, trcTextHoriz, "trcTextHoriz", edtTextHoriz, "edtTextHoriz");
  row("Vertical Position:", 220, trcTextVert, "trcTextVert", edtTextVert, "edtTextVert");
  btnClearText = MakeButton(page, "Clear Text", "btnClearText", 268, 284);

  connect(edtFont, &QLineEdit::textChanged, this, &TfrmWaterMark::edtFontChange);
  // The name, size and colour handlers act only once text exists and loading is over. With no
  // text, edtFontChange reads the combos when text is typed.
  connect(cmbFontName, &QComboBox::currentTextChanged, this, [this](const QString& name) {
    if (loading_ || edtFont->text().isEmpty()) return;
    editFont_.Name = name.toStdString();
    ApplyEditFont();
  });
  connect(cmbFontSize, &QComboBox::currentTextChanged, this, [this](const QString& size) {
    bool ok = false;
    const int points = size.toInt(&ok);
    // Text that is not a number, or a size of zero or less, leaves editFont_.Size unchanged.
    if (loading_ || edtFont->text().isEmpty() || !ok || points <= 0) return;
    editFont_.Size = points;
    ApplyEditFont();
  });
  connect(cmbFontColor, &QComboBox::currentIndexChanged, this, [this] {
    if (loading_ || edtFont->text().isEmpty()) return;
    editFont_.Color = ColourOfEntry(*cmbFontColor, cmbFontColor->currentIndex());
    ApplyEditFont();
  });
  // Each check box writes its own bool member of editFont_ through a pointer to member. Unlike the
  // combos, these apply even when there is no text.
  for (auto [box, bit] : {std::pair{chkBold, &TMarkFont::Bold}, {chkItalic, &TMarkFont::Italic},
                          {chkUnderline, &TMarkFont::Underline}, {chkStrikeOut, &TMarkFont::StrikeOut}}) {
    connect(box, &QCheckBox::toggled, this, [this, bit](bool on) {
      if (loading_) return;
      editFont_.*bit = on;
      ApplyEditFont();
    });
  }
  connect(btnClearText, &QPushButton::clicked, this, &TfrmWaterMark::btnClearTextClick);
  return page;
}

QWidget* TfrmWaterMark::BuildEffectPage() {
  auto* page = new QWidget;
  const auto row = [&](const char* caption, int y, QSlider*& slider, const char* sliderName, QSpinBox*& spin,
                       const char* spinName, int min, int max) {
    MakeLabel(page, caption, 8, y);
    slider = MakeSlider(page, sliderName, 8, y + 18, 270, min, max);
    spin = new QSpinBox(page);
    spin->setObjectName(spinName);
    spin->setRange(min, max);
    spin->setSingleStep(1);
    // Typing into the spin box is blocked, so its value changes only through its arrows or the
    // slider.
    spin->findChild<QLineEdit*>()->setReadOnly(true);
    spin->setGeometry(288, y + 18, 76, 24);
    // Slider and spin box follow each other. The loop stops because setValue with an unchanged
    // value emits nothing. A spin change reaches ValuesChanged through the slider.
    connect(slider, &QSlider::valueChanged, spin, [this, spin](int v) {
      spin->setValue(v);
      ValuesChanged();
    });
    connect(spin, &QSpinBox::valueChanged, slider, &QSlider::setValue);
  };
  // Brightness and saturation run from 0 to 512, contrast from -100 to 100, and exposure from -255
  // to 512.
  row("Brightness:", 10, trcBrightness, "trcBrightness", spedtBrightness, "spedtBrightness", 0, 512);
  row("Contrast:", 58, trcContrast, "trcContrast", spedtContrast, "spedtContrast", -100, 100);
  row("Saturation:", 106, trcSaturation, "trcSaturation", spedtSaturation, "spedtSaturation", 0, 512);
  row("Exposure:", 154, trcExposure, "trcExposure", spedtExposure, "spedtExposure", -255, 512);
  chkProcessText = new QCheckBox("Process  Added Text", page);
  chkProcessText->setObjectName("chkProcessText");
  chkProcessText->setGeometry(8, 212, 220, 24);
  chkProcessImage = new QCheckBox("Process  Added Image", page);
  chkProcessImage->setObjectName("chkProcessImage");
  chkProcessImage->setGeometry(8, 238, 220, 24);
  btnReset = MakeButton(page, "Reset", "btnReset", 268, 284);
  connect(chkProcessText, &QCheckBox::toggled, this, &TfrmWaterMark::ValuesChanged);
  connect(chkProcessImage, &QCheckBox::toggled, this, &TfrmWaterMark::ValuesChanged);
  connect(btnReset, &QPushButton::clicked, this, &TfrmWaterMark::btnResetClick);
  return page;
}

void TfrmWaterMark::BuildPreview() {
  auto* group = new QGroupBox("Source Preview", this);
  group->setGeometry(398, 8, 374, 356);
  imgPreview = new TVideoWidget(group);
  imgPreview->setObjectName("imgPreview");
  imgPreview->setGeometry(5, 22, 364, 236);
  trcPreview = new TPreviewSlider(group);
  trcPreview->setObjectName("trcPreview");
  trcPreview->setGeometry(5, 264, 364, 24);
  spdBtnPlay = MakePlayButton(group, "spdBtnPlay", false);
  spdBtnPlay->move(5, 294);
  spdBtnPause = MakePlayButton(group, "spdBtnPause", true);
  spdBtnPause->move(33, 294);
  lblPTS = MakeLabel(group, "Play Time", 70, 298, "lblPTS");
  lblPTS->setFixedWidth(140);
  lblLength = MakeLabel(group, "Length", 214, 298, "lblLength");
  lblLength->setFixedWidth(156);
  transport_.Bind(trcPreview, spdBtnPlay, spdBtnPause);
  connect(spdBtnPlay, &QToolButton::clicked, this, [this] { transport_.Play(); });
  connect(spdBtnPause, &QToolButton::clicked, this, [this] { transport_.Pause(); });
  // Seeking waits for the button release, so dragging the slider does not seek on every step.
  connect(trcPreview, &TPreviewSlider::leftButtonReleased, this, [this] { transport_.SeekToSlider(duration_); });
}

void TfrmWaterMark::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (started_) return;  // one opening per window
  started_ = true;
  LoadRow();
  OpenFile();
}

void TfrmWaterMark::LoadRow() {
  // While this is set, ValuesChanged, the font handlers and the two enable handlers all return at
  // once.
  loading_ = true;
  trcTextHoriz->setValue(PositiveOrZero(row_.MarkTextHorzPct));
  trcTextVert->setValue(PositiveOrZero(row_.MarkTextVertPct));
  trcImageHoriz->setValue(PositiveOrZero(row_.MarkImageHorzPct));
  trcImageVert->setValue(PositiveOrZero(row_.MarkImageVertPct));
  trcImageAlpha->setValue(PositiveOrZero(row_.MarkImageAlpha));
  (row_.MarkImageStyle == 1 ? rbTransparent1 : rbTransparent2)->setChecked(true);
  cmbFontSize->clear();
  // Lists sizes 7 to 70 again. The list is cleared first so repeated loads do not add duplicates.
  for (int size = 7; size <= 70; ++size) cmbFontSize->addItem(QString::number(size));
  // These row values are not clamped. The slider clamps each one to its own range, and the spin
  // box follows.
  trcBrightness->setValue(row_.Brightness);
  trcContrast->setValue(row_.Contrast);
  trcSaturation->setValue(row_.Saturation);
  trcExposure->setValue(row_.Exposure);
  chkProcessText->setChecked(row_.ProcessText);
  chkProcessImage->setChecked(row_.ProcessImage);
  // editFont_ takes the row's font even when there is no text, so the style bits are kept.
  editFont_ = row_.MarkFont;
  if (!row_.MarkText.empty()) {
    edtFont->setText(QString::fromStdString(row_.MarkText));
    const QString name = QString::fromStdString(row_.MarkFont.Name);
    // A name missing from the installed families is put first in the list, so the row's name still
    // shows and is kept.
    if (cmbFontName->findText(name) < 0) cmbFontName->insertItem(0, name);
    cmbFontName->setCurrentText(name);
    cmbFontSize->setCurrentText(QString::number(row_.MarkFont.Size));
    SelectColour(*cmbFontColor, row_.MarkFont.Color);
    chkBold->setChecked(row_.MarkFont.Bold);
    chkItalic->setChecked(row_.MarkFont.Italic);
    chkUnderline->setChecked(row_.MarkFont.Underline);
    chkStrikeOut->setChecked(row_.MarkFont.StrikeOut);
  } else {
    cmbFontName->setCurrentIndex(0);
    cmbFontSize->setCurrentIndex(0);
    cmbFontColor->setCurrentIndex(0);
  }
  if (!row_.MarkImageFile.empty()) {
    edtAddImage->setText(QString::fromStdString(row_.MarkImageFile));
    trcImageAlpha->setValue(PositiveOrZero(row_.MarkImageAlpha));
  }
  loading_ = false;
  // With loading_ cleared, these set which sliders are enabled and apply the font. The last call
  // gives the preview its first values.
  edtAddImageChange();
  edtFontChange();
  const QString source = QString::fromStdString(row_.SourceFile);
  setWindowTitle(WaterMarkCaption(source));
  ValuesChanged();
}

void TfrmWaterMark::OpenFile() {
  // If loading or opening fails, opened_ stays false. The hook is then turned on neither by
  // PlayerFileOpen nor after clearing an image.
  if (!player_.LibrariesLoaded() && !player_.LoadLibraries(global_.LibraryDir())) return;
  if (!player_.Open(row_.SourceFile, imgPreview->Surface())) return;
  opened_ = true;
  transport_.Playing();
}

// Returns a copy of the row with the control values laid over it. The row itself is untouched. A
// size that does not parse, such as "abc", or one of zero or less, becomes 7.
TlvFilesRecord TfrmWaterMark::ControlValues() const {
  TlvFilesRecord v = row_;
  v.MarkText = edtFont->text().toStdString();
  v.MarkFont.Name = cmbFontName->currentText().toStdString();
  bool ok = false;
  const int size = cmbFontSize->currentText().toInt(&ok);
  v.MarkFont.Size = ok && size > 0 ? size : 7;
  v.MarkFont.Color = ColourOfEntry(*cmbFontColor, cmbFontColor->currentIndex());
  v.MarkFont.Bold = chkBold->isChecked();
  v.MarkFont.Italic = chkItalic->isChecked();
  v.MarkFont.Underline = chkUnderline->isChecked();
  v.MarkFont.StrikeOut = chkStrikeOut->isChecked();
  v.MarkTextHorzPct = trcTextHoriz->value();
  v.MarkTextVertPct = trcTextVert->value();
  v.MarkImageFile = edtAddImage->text().toStdString();
  v.MarkImageHorzPct = trcImageHoriz->value();
  v.MarkImageVertPct = trcImageVert->value();
  v.MarkImageAlpha = trcImageAlpha->value();
  v.MarkImageStyle = rbTransparent1->isChecked() ? 1 : 2;
  v.Brightness = trcBrightness->value();
  v.Contrast = trcContrast->value();
  v.Saturation = trcSaturation->value();
  v.Exposure = trcExposure->value();
  v.ProcessText = chkProcessText->isChecked();
  v.ProcessImage = chkProcessImage->isChecked();
  return v;
}

void TfrmWaterMark::ValuesChanged() {
  if (loading_) return;
  preview_.SetValues(ControlValues());
}

// Shows the text in its own font, at least 1 point, and in its own colour in every colour group.
// It then refreshes the preview.
void TfrmWaterMark::ApplyEditFont() {
  QFont font = MarkQFont(editFont_);
  font.setPointSize(std::max(1, editFont_.Size));
  edtFont->setFont(font);
  QPalette palette = edtFont->palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setColor(group, QPalette::Text, MarkColour(editFont_.Color));
  edtFont->setPalette(palette);
  ValuesChanged();
}

// The image sliders are enabled only while a file name is present.
void TfrmWaterMark::edtAddImageChange() {
  if (loading_) return;
  const bool on = !edtAddImage->text().isEmpty();
  for (QSlider* s : {trcImageHoriz, trcImageVert, trcImageAlpha}) s->setEnabled(on);
  ValuesChanged();
}

// When text is present, the name, size and colour are read from the combos, because their handlers
// ignored changes while the text was empty. The style bits keep editFont_'s values.
void TfrmWaterMark::edtFontChange() {
  if (loading_) return;
  const bool on = !edtFont->text().isEmpty();
  trcTextHoriz->setEnabled(on);
  trcTextVert->setEnabled(on);
  if (!on) {
    ValuesChanged();
    return;
  }
  editFont_.Name = cmbFontName->currentText().toStdString();
  bool ok = false;
  const int size = cmbFontSize->currentText().toInt(&ok);
  editFont_.Size = ok && size > 0 ? size : 7;
  editFont_.Color = ColourOfEntry(*cmbFontColor, cmbFontColor->currentIndex());
  ApplyEditFont();
}

void TfrmWaterMark::btnBrowsClick() {
  if (!ChoosePicture) return;
  const QString path = ChoosePicture(this);
  if (path.isEmpty()) return;
  // A picture that cannot be read is refused here, with the reason, rather
  // than left for the conversion to meet.
  std::string error;
  if (ReadMarkImage(path.toStdString(), error).isNull()) {
    QMessageBox::warning(this, "Watermark", QString::fromStdString(error));
    return;
  }
  edtAddImage->setText(path);
}

void TfrmWaterMark::btnClearImageClick() {
  // The hook is off while the picture is released, so no frame is drawn with it mid-clear. It is
  // turned back on only if a file opened. Each setValue below also refreshes the preview, and the
  // alpha is reset to 125.
  player_.SetHook(false);
  edtAddImage->clear();
  preview_.ClearImagePosition();
  trcImageHoriz->setValue(0);
  trcImageVert->setValue(0);
  trcImageAlpha->setValue(125);
  preview_.ReleasePicture();
  player_.SetHook(opened_);
}

void TfrmWaterMark::btnClearTextClick() {
  // Clearing the text disables the text sliders through edtFontChange. The edits are set by hand
  // because setValue(0) emits nothing when a slider is already at 0.
  edtFont->clear();
  preview_.ClearTextPosition();
  trcTextHoriz->setValue(0);
  trcTextVert->setValue(0);
  edtTextHoriz->setText("0");
  edtTextVert->setText("0");
}

// Puts the effects back to 255, 0, 255 and 0. The spin boxes follow through the slider
// connections.
void TfrmWaterMark::btnResetClick() {
  trcBrightness->setValue(255);
  trcContrast->setValue(0);
  trcSaturation->setValue(255);
  trcExposure->setValue(0);
  chkProcessText->setChecked(false);
  chkProcessImage->setChecked(false);
}

void TfrmWaterMark::btnOkClick() {
  // Takes the pixel positions the preview last worked out, along with the slider percentages.
  const TMarkPositions at = preview_.Positions();
  row_.MarkText = edtFont->text().toStdString();
  row_.MarkFont.Name = editFont_.Name;
  row_.MarkFont.Size = editFont_.Size;
  // The colour comes from the combo. The name, size and style bits come from editFont_.
  row_.MarkFont.Color = ColourOfEntry(*cmbFontColor, cmbFontColor->currentIndex());
  row_.MarkFont.Bold = editFont_.Bold;
  row_.MarkFont.Italic = editFont_.Italic;
  row_.MarkFont.Underline = editFont_.Underline;
  row_.MarkFont.StrikeOut = editFont_.StrikeOut;
  // A negative pixel position stores 0 for both values. So TextLeft -5 with the slider at 40 gives
  // X 0 and 0%, while TextLeft 120 gives X 120 and 40%.
  const auto place = [](int pixels, int percent, int32_t& x, int32_t& pct) {
    x = pixels < 0 ? 0 : pixels;
    pct = pixels < 0 ? 0 : percent;
  };
  place(at.TextLeft, trcTextHoriz->value(), row_.MarkTextX, row_.MarkTextHorzPct);
  place(at.TextTop, trcTextVert->value(), row_.MarkTextY, row_.MarkTextVertPct);
  place(at.ImageLeft, trcImageHoriz->value(), row_.MarkImageX, row_.MarkImageHorzPct);
  place(at.ImageTop, trcImageVert->value(), row_.MarkImageY, row_.MarkImageVertPct);
  row_.MarkImageFile = edtAddImage->text().toStdString();
  row_.MarkImageAlpha = trcImageAlpha->value();
  row_.MarkImageStyle = rbTransparent1->isChecked() ? 1 : 2;
  row_.Brightness = trcBrightness->value();
  row_.Contrast = trcContrast->value();
  row_.Saturation = trcSaturation->value();
  row_.Exposure = trcExposure->value();
  row_.ProcessText = chkProcessText->isChecked();
  row_.ProcessImage = chkProcessImage->isChecked();
  stored_ = true;
  accept();
}

void TfrmWaterMark::PlayerFileOpen(int64_t duration, int& screenWidth, int& screenHeight) {
  screenWidth = imgPreview->width();
  screenHeight = imgPreview->height();
  // The hook is turned on here, once a file has opened. Without this, frames would not be
  // decorated.
  player_.SetHook(true);
  duration_ = duration;
  lblLength->setText("Duration:    " + FormatTrimTime(duration));
  lblPTS->setText("0.0");
  trcPreview->ResetForFile(duration > 0);
}

void TfrmWaterMark::PlayerPosition(int64_t pts) {
  lblPTS->setText("Time:    " + FormatTrimTime(pts));
  transport_.Follow(pts, duration_);
}

// At the end the transport rewinds and the preview's picture is released.
void TfrmWaterMark::PlayerState(TPlayState state) {
  if (state != psEnd) return;
  transport_.RewindAtEnd();
  preview_.ReleasePicture();
}

// The hook is turned off first, so no frame is decorated while the player stops.
void TfrmWaterMark::done(int result) {
  player_.SetHook(false);
  player_.Stop(true);
  QDialog::done(result);
}

}  // namespace tavo

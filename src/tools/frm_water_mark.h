#pragma once
// The watermark window: a picture laid over one row's video (the "Add Image"
// page), a text ("Add Text") and a colour adjustment ("Effect"), previewed
// live and stored into the row. The text and effect pages are shown but take
// no input; the values they load are drawn and stored again. A new window per
// opening.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <functional>

#include "context/global_object.h"
#include "widgets/video_widget.h"
#include "player/player.h"
#include "profiles/file_record.h"
#include "widgets/preview_slider.h"
#include "tools/preview_transport.h"
#include "tools/water_mark_preview.h"

class QLabel;
class QTabWidget;

namespace tavo {

class TfrmWaterMark : public QDialog {
  Q_OBJECT
 public:
  TfrmWaterMark(TGlobalObject& global, TlvFilesRecord& row, QWidget* parent = nullptr);
  ~TfrmWaterMark() override;

  bool Stored() const { return stored_; }
  TDUVuveru& Player() { return player_; }
  TMarkPositions Positions() const { return preview_.Positions(); }
  // The values the preview draws now (the controls' values).
  TlvFilesRecord ControlValues() const;

  // The picture chooser behind "&Brows" (a file dialog by default); returns
  // the chosen path or "" when cancelled.
  std::function<QString(QWidget* parent)> ChoosePicture;

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* BuildImagePage();
  QWidget* BuildTextPage();
  QWidget* BuildEffectPage();
  void BuildPreview();
  void LoadRow();
  void OpenFile();
  void ValuesChanged();
  void ApplyEditFont();

  void PlayerFileOpen(int64_t duration, int& screenWidth, int& screenHeight);
  void PlayerPosition(int64_t pts);
  void PlayerState(TPlayState state);

  void edtAddImageChange();
  void edtFontChange();
  void btnBrowsClick();
  void btnClearImageClick();
  void btnClearTextClick();
  void btnResetClick();
  void btnOkClick();

  TGlobalObject& global_;
  TlvFilesRecord& row_;
  bool started_ = false;
  bool stored_ = false;
  bool loading_ = false;
  bool opened_ = false;
  int64_t duration_ = 0;
  // The text edit's font as the window keeps it (name, size, style bits).
  TMarkFont editFont_;

  TWaterMarkPreview preview_;
  TDUVuveru player_;
  TPreviewTransport transport_{player_};

  QTabWidget* pages_ = nullptr;
  // "Add Image"
  QLineEdit* edtAddImage = nullptr;
  QPushButton* btnBrows = nullptr;
  QSlider* trcImageHoriz = nullptr;
  QSlider* trcImageVert = nullptr;
  QSlider* trcImageAlpha = nullptr;
  QLineEdit* edtImageHoriz = nullptr;
  QLineEdit* edtImageVert = nullptr;
  QLineEdit* edtImageAlpha = nullptr;
  QRadioButton* rbTransparent1 = nullptr;
  QRadioButton* rbTransparent2 = nullptr;
  QPushButton* btnClearImage = nullptr;
  // "Add Text"
  QComboBox* cmbFontName = nullptr;
  QComboBox* cmbFontSize = nullptr;
  QComboBox* cmbFontColor = nullptr;
  QCheckBox* chkBold = nullptr;
  QCheckBox* chkItalic = nullptr;
  QCheckBox* chkUnderline = nullptr;
  QCheckBox* chkStrikeOut = nullptr;
  QLineEdit* edtFont = nullptr;
  QSlider* trcTextHoriz = nullptr;
  QSlider* trcTextVert = nullptr;
  QLineEdit* edtTextHoriz = nullptr;
  QLineEdit* edtTextVert = nullptr;
  QPushButton* btnClearText = nullptr;
  // "Effect"
  QSlider* trcBrightness = nullptr;
  QSlider* trcContrast = nullptr;
  QSlider* trcSaturation = nullptr;
  QSlider* trcExposure = nullptr;
  QSpinBox* spedtBrightness = nullptr;
  QSpinBox* spedtContrast = nullptr;
  QSpinBox* spedtSaturation = nullptr;
  QSpinBox* spedtExposure = nullptr;
  QCheckBox* chkProcessText = nullptr;
  QCheckBox* chkProcessImage = nullptr;
  QPushButton* btnReset = nullptr;
  // "Source Preview"
  TVideoWidget* imgPreview = nullptr;
  QLabel* lblPTS = nullptr;
  QLabel* lblLength = nullptr;
  QToolButton* spdBtnPlay = nullptr;
  QToolButton* spdBtnPause = nullptr;
  TPreviewSlider* trcPreview = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
};

}  // namespace tavo

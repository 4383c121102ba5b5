#pragma once
// The trim window: picks a start and an end time of one row's file while it
// plays, and stores them as the row's trim range. Made once and kept, so its
// values survive between openings (each opening reads the row again).
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <atomic>
#include <cstdint>
#include <optional>

#include "context/global_object.h"
#include "widgets/video_widget.h"
#include "player/player.h"
#include "profiles/file_record.h"
#include "tools/preview_decoration.h"
#include "widgets/preview_slider.h"
#include "tools/preview_transport.h"

class QLabel;

namespace tavo {

class TfrmTrim : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmTrim(TGlobalObject& global, QWidget* parent = nullptr);
  ~TfrmTrim() override;

  // The row the next opening works on (must outlive the opening).
  void SetRow(TlvFilesRecord* row);
  // After "Ok": whether values were stored, and the seconds the row's
  // "Trimmed Length" cell shows now (none: the cell stays as it is).
  bool Stored() const { return stored_; }
  std::optional<int64_t> TrimmedLength() const { return trimmedLength_; }

  int64_t StartTime() const { return start_; }
  int64_t EndTime() const { return end_; }
  int64_t FileDuration() const { return duration_; }
  bool AtEnd() const { return atEnd_; }
  TDUVuveru& Player() { return player_; }

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void OpenRow();
  void SetSelection(int64_t start, int64_t end);

  void PlayerFileOpen(int64_t duration, int& screenWidth, int& screenHeight);
  void PlayerPosition(int64_t pts);
  void PlayerState(TPlayState state);

  void btnPlayClick();
  void btnOk1Click();
  void btnOk2Click();
  void btnResetClick();
  void btnOkClick();
  void trcPreviewReleased();

  TGlobalObject& global_;
  TlvFilesRecord* row_ = nullptr;
  bool opened_ = false;
  bool stored_ = false;
  std::optional<int64_t> trimmedLength_;

  int64_t start_ = 0;
  int64_t end_ = 0;
  int64_t duration_ = 0;
  std::atomic<bool> atEnd_{false};

  TPreviewDecoration decoration_;
  TDUVuveru player_;
  TPreviewTransport transport_{player_};

  QLineEdit* edtStart = nullptr;
  QLineEdit* edtEnd = nullptr;
  QLineEdit* edtTrimLength = nullptr;
  QPushButton* btnOk1 = nullptr;
  QPushButton* btnOk2 = nullptr;
  QPushButton* btnReset = nullptr;
  QPushButton* btnDefault = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
  TVideoWidget* imgPreview = nullptr;
  TPreviewSlider* trcPreview = nullptr;
  QToolButton* imgbtnPlay = nullptr;
  QToolButton* imgbtnpause = nullptr;
  QLabel* lblSourceName = nullptr;
  QLabel* lblPTS = nullptr;
  QLabel* lblLength = nullptr;
};

}  // namespace tavo

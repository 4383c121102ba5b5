#pragma once
// The file information window: name, duration, container, and the main
// values of the first video and audio stream of one file. It changes nothing.
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>

#include "context/global_object.h"
#include "engine/task_component.h"

namespace tavo {

class TfrmFileInfo : public QDialog {
  Q_OBJECT
 public:
  // An empty file name shows an empty window (the file list had no row).
  TfrmFileInfo(TGlobalObject& global, const QString& fileName, QWidget* parent = nullptr);

  void SetFileName(const QString& fileName) { FFileName = fileName; }
  const QString& FileName() const { return FFileName; }

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void ClearValues();
  // Probes the file; false (logged) when it cannot be read.
  bool Probe();

  TGlobalObject& FGlobal;
  QString FFileName;
  TDOdiduZER CCAVC;

  QLabel lblSourceNameCaption;
  QLabel lblSourceName;
  QLabel lblFileLengthCaption;
  QLabel lblFileLength;
  QGroupBox grpVideo;
  QLineEdit edtFormat;
  QLineEdit edtResloution;
  QLineEdit edtBitRate;
  QLineEdit edtFrameRate;
  QLineEdit edtTotalFrame;
  QLineEdit edtColour;  // "HDR (PQ), 10-bit 4:2:0", the whole description as tool tip
  QGroupBox grpAudio;
  QLineEdit edtAudioForamt;
  QLineEdit edtAudioBitRate;
  QLineEdit edtSampleRate;
  QLineEdit edtChannel;
  // Every sound and subtitle track, for choosing them in the option panel.
  QLabel lblTracks;
  QPlainTextEdit memTracks;
  QPushButton btn1;
};

}  // namespace tavo

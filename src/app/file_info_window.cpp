/*
 * Builds the file information dialog and fills it on every show made by the program. The fields
 * are cleared first. The file is then probed through the dialog's own task component CCAVC, and
 * DescribeFile turns the probe into the texts of the read-only fields, with TracksText listing the
 * tracks. Probing loads the converter libraries only when the loader lacks one, then adds a single
 * task for the file and opens it in the component's probe. Every way of closing ends in done,
 * which clears the tasks and closes the probed file, so the file is not held open between shows.
 */
#include "app/file_info_window.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QShowEvent>
#include <QFontMetrics>
#include <exception>

#include "app/object_names.h"
#include "media/loader.h"
#include "media/logger.h"
#include "probe/file_facts.h"
#include "probe/track_list.h"

namespace tavo {

namespace {

// The dialog's fixed size, applied at construction and again on each show.
constexpr int kWidth = 420;
constexpr int kHeight = 460;
constexpr int kNameWidth = 270;
// The minimum width of every form label, so the values of both group boxes line up in one column.
constexpr int kLabelWidth = 90;

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TfrmFileInfo::TfrmFileInfo(TGlobalObject& global, const QString& fileName, QWidget* parent)
    : QDialog(parent),
      FGlobal(global),
      FFileName(fileName),
      lblSourceNameCaption(tr("File Name:")),
      lblFileLengthCaption(tr("Duration:")),
      grpVideo(tr("Video ")),
      grpAudio(tr("Audio")),
      btn1(tr("&Ok")) {
  setObjectName("frmFileInfo");
  setWindowTitle(tr("File infomation"));
  NameControls({{&lblSourceName, "lblSourceName"},
                {&lblFileLength, "lblFileLength"},
                {&grpVideo, "grpVideo"},
                {&edtFormat, "edtFormat"},
                {&edtResloution, "edtResloution"},
                {&edtBitRate, "edtBitRate"},
                {&edtFrameRate, "edtFrameRate"},
                {&edtTotalFrame, "edtTotalFrame"},
                {&edtColour, "edtColour"},
                {&grpAudio, "grpAudio"},
                {&edtAudioForamt, "edtAudioForamt"},
                {&edtAudioBitRate, "edtAudioBitRate"},
                {&edtSampleRate, "edtSampleRate"},
                {&edtChannel, "edtChannel"},
                {&btn1, "btn1"}});
  // Read-only, so the values can be selected and copied but never edited.
  for (QLineEdit* edit : {&edtFormat, &edtResloution, &edtBitRate, &edtFrameRate, &edtTotalFrame, &edtColour, &edtAudioForamt,
                          &edtAudioBitRate, &edtSampleRate, &edtChannel})
    edit->setReadOnly(true);
  lblSourceName.setMaximumWidth(kNameWidth);
  lblSourceName.setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblFileLength.setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* video = new QFormLayout(&grpVideo);  // owned by the group
  video->addRow(tr("Format:"), &edtFormat);
  video->addRow(tr("Resloution:"), &edtResloution);
  video->addRow(tr("Bit Rate:"), &edtBitRate);
  video->addRow(tr("Frame Rate:"), &edtFrameRate);
  video->addRow(tr("Total Frame:"), &edtTotalFrame);
  video->addRow(tr("Colour:"), &edtColour);
  auto* audio = new QFormLayout(&grpAudio);  // owned by the group
  audio->addRow(tr("Format:"), &edtAudioForamt);
  audio->addRow(tr("Bit Rate:"), &edtAudioBitRate);
  audio->addRow(tr("Sample Rate:"), &edtSampleRate);
  audio->addRow(tr("Channel:"), &edtChannel);
  // Rows close enough for the track list to fit the window's fixed size.
  for (QFormLayout* form : {video, audio}) form->setVerticalSpacing(2);
  // Both boxes' values start in one column.
  for (QFormLayout* form : {video, audio})
    for (int row = 0; row < form->rowCount(); ++row)
      if (QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole)) label->widget()->setMinimumWidth(kLabelWidth);

  auto* layout = new QGridLayout(this);  // owned by the dialog
  layout->addWidget(&lblSourceNameCaption, 0, 0);
  layout->addWidget(&lblSourceName, 0, 1, 1, 2);
  layout->addWidget(&lblFileLengthCaption, 1, 0);
  layout->addWidget(&lblFileLength, 1, 1, 1, 2);
  layout->addWidget(&grpVideo, 2, 0, 1, 3);
  layout->addWidget(&grpAudio, 3, 0, 1, 3);
  // Every track, in the room the window has: two lines that scroll.
  lblTracks.setText(tr("Tracks:"));
  lblTracks.setObjectName("lblTracks");
  memTracks.setObjectName("memTracks");
  memTracks.setReadOnly(true);
  memTracks.setLineWrapMode(QPlainTextEdit::NoWrap);
  // Exactly two text lines plus 8 pixels for frame and margins; further tracks scroll, and long
  // lines scroll sideways since wrapping is off.
  memTracks.setFixedHeight(QFontMetrics(memTracks.font()).lineSpacing() * 2 + 8);
  layout->addWidget(&lblTracks, 4, 0, Qt::AlignTop);
  layout->addWidget(&memTracks, 4, 1, 1, 2);
  layout->addWidget(&btn1, 5, 2);
  // Extra height goes to the tracks row, leaving the group boxes at their natural size.
  layout->setRowStretch(4, 1);
  layout->setColumnStretch(1, 1);
  btn1.setDefault(true);
  // accept ends in the done override below, like Escape and the close box.
  connect(&btn1, &QPushButton::clicked, this, &QDialog::accept);
  resize(kWidth, kHeight);
}

void TfrmFileInfo::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only a show made by the program probes again, so SetFileName followed by show picks up the new
  // file, while a restore keeps what is there.
  if (!event->spontaneous()) FormShow();
}

void TfrmFileInfo::done(int result) {
  // done is the common path for Ok, Escape and the close box; releasing the tasks and the file
  // here leaves the next show to start from nothing.
  CCAVC.ClearTasks();
  CCAVC.AVProbe().CloseFile();
  QDialog::done(result);
}

// Tool tips are cleared as well, so nothing from an earlier file stays when the next one cannot be
// probed.
void TfrmFileInfo::ClearValues() {
  lblSourceName.clear();
  lblSourceName.setToolTip({});
  lblFileLength.clear();
  edtColour.setToolTip({});
  for (QLineEdit* edit : {&edtFormat, &edtResloution, &edtBitRate, &edtFrameRate, &edtTotalFrame, &edtColour, &edtAudioForamt,
                          &edtAudioBitRate, &edtSampleRate, &edtChannel})
    edit->clear();
  memTracks.clear();
}

bool TfrmFileInfo::Probe() {
  const std::string fileName = FFileName.toStdString();
  try {
    // Drops tasks left from an earlier show, so the task added below is task 0.
    CCAVC.ClearTasks();
    // A load failure is logged by the component.
    if (!FFLoader().AllLoaded(ConverterLibraries) && !CCAVC.LoadLibraries(FGlobal.LibraryDir())) return false;
    TInputOptions options;
    options.FileName = fileName;
    CCAVC.AddTask(fileName, options);  // a failure is logged by the component
    // Fails with -1 streams when the file cannot be read.
    return CCAVC.AVProbe().LoadFile(fileName) && CCAVC.AVProbe().VideoStreamCount() >= 0;
  } catch (const std::exception& e) {
    FFLogger().Log(&CCAVC, llError, e.what());
    return false;
  }
}

void TfrmFileInfo::FormShow() {
  resize(kWidth, kHeight);
  ClearValues();
  // An empty name or a failed probe leaves every field as ClearValues left it.
  if (FFileName.isEmpty() || !Probe()) return;

  // Files without video still show their name, duration, format and audio.
  const TFileFacts facts = DescribeFile(CCAVC.AVProbe(), CCAVC.TaskCount() > 0 ? CCAVC.AVProbes(0, 0) : nullptr);
  lblSourceName.setText(Text(facts.SourceName));
  lblSourceName.setToolTip(FFileName);
  lblFileLength.setText(Text(facts.FileLength));
  edtFormat.setText(Text(facts.Format));
  edtResloution.setText(Text(facts.Resolution));
  edtBitRate.setText(Text(facts.BitRate));
  edtFrameRate.setText(Text(facts.FrameRate));
  edtTotalFrame.setText(Text(facts.TotalFrame));
  edtColour.setText(Text(facts.Colour));
  edtColour.setToolTip(Text(facts.ColourDetails));
  // Moves the cursor to the start, so a long colour text shows its beginning rather than its end.
  edtColour.setCursorPosition(0);
  edtAudioForamt.setText(Text(facts.AudioFormat));
  edtAudioBitRate.setText(Text(facts.AudioBitRate));
  edtSampleRate.setText(Text(facts.SampleRate));
  edtChannel.setText(Text(facts.Channel));
  memTracks.setPlainText(QString::fromStdString(TracksText(CCAVC.AVProbe().FormatContext(), FFileName.toStdString())));
}

}  // namespace tavo

/*
 * The "Tracks" group: four combo boxes for subtitle mode, subtitle language, sound track and sound
 * language of one profile. LoadProfile sets the profile code and format, and SetSource sets the
 * file whose tracks are listed. Each calls Fill, which reads the stored track settings and the
 * file's tracks and refills the boxes. A user's choice calls Store, which rewrites the profile's
 * track settings. Fill and Store do nothing until LoadProfile has set a code, and FFilling keeps
 * Store from writing while Fill runs.
 */
#include "app/track_choices.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <set>

#include "media/loader.h"
#include "media/logger.h"
#include "probe/av_probe.h"
#include "probe/track_list.h"
#include "profiles/settings_file.h"
#include "profiles/track_plan.h"

namespace tavo {
namespace {

constexpr char kDefaultLanguage[] = "Default";
constexpr char kAllSubtitles[] = "All tracks";
constexpr char kFirstTrack[] = "First (or default)";
constexpr char kAllSound[] = "All tracks";

// The sound and subtitle tracks of a file; none when it cannot be read.
struct TSourceTracks {
  std::vector<TTrackInfo> Sound, Subtitles;
};

TSourceTracks ReadTracks(const std::string& fileName) {
  TSourceTracks tracks;
  // Without a file, or without the converter libraries loaded, both lists stay empty and only the
  // fixed items are offered.
  if (fileName.empty() || !FFLoader().AllLoaded(ConverterLibraries)) return tracks;
  TAVProbe probe;
  try {
    // A load that fails or throws counts as an unreadable file and gives empty lists.
    if (!probe.LoadFile(fileName)) return tracks;
  } catch (const std::exception&) {
    return tracks;
  }
  tracks.Sound = SoundTracks(probe.FormatContext());
  tracks.Subtitles = SubtitleTracks(probe.FormatContext());
  probe.CloseFile();
  return tracks;
}

// "Default", then each language of the tracks once; the stored one chosen,
// or shown as typed when the file has no track in it.
void FillLanguages(QComboBox& box, const std::vector<TTrackInfo>& tracks, const char* all, const std::string& stored) {
  box.clear();
  // Item data is what gets stored: an empty string for Default, kAllTracks for all tracks, the
  // code itself for each language. The stored value is matched against this data.
  box.addItem(kDefaultLanguage, QString());
  if (all) box.addItem(all, QString(kAllTracks));
  std::set<std::string> languages;
  // The set drops repeats, so each language is listed once, in the order its first track appears.
  for (const TTrackInfo& t : tracks)
    if (!t.Language.empty() && languages.insert(t.Language).second)
      box.addItem(QString::fromStdString(t.Language), QString::fromStdString(t.Language));
  const int index = box.findData(QString::fromStdString(stored));
  if (index >= 0)
    box.setCurrentIndex(index);
  else
    box.setEditText(QString::fromStdString(stored));
}

// The chosen item's value, or the code typed over it.
std::string ChosenLanguage(const QComboBox& box) {
  const int index = box.currentIndex();
  const QString shown = box.currentText();
  // Matching item text means a listed item is chosen, so its data is returned. Otherwise the typed
  // text, trimmed, is returned. For example, " eng" typed over "Default" gives "eng", while
  // Default chosen gives "".
  return index >= 0 && box.itemText(index) == shown ? box.itemData(index).toString().toStdString()
                                                    : shown.trimmed().toStdString();
}

}  // namespace

TTrackChoices::TTrackChoices(TGlobalObject& global, QWidget* parent) : QGroupBox(parent), FGlobal(global) {
  setObjectName("grpTracks");
  setTitle(tr("Tracks"));
  lblSubtitles.setText(tr("Subtitles:"));
  lblSubtitleLanguage.setText(tr("Language:"));
  lblAudioTrack.setText(tr("Sound Track:"));
  lblAudioLanguage.setText(tr("Sound Language:"));
  cmbAudioLanguage.setObjectName("cmbAudioLanguage");
  cmbAudioLanguage.setEditable(true);
  cmbAudioLanguage.setToolTip(tr("The sound track in this language when \"First (or default)\" is chosen"));
  cmbSubtitles.setObjectName("cmbSubtitles");
  cmbSubtitleLanguage.setObjectName("cmbSubtitleLanguage");
  cmbAudioTrack.setObjectName("cmbAudioTrack");
  cmbSubtitles.addItems({kSubtitlesNone, kSubtitlesKeep, kSubtitlesBurnIn});
  // A language code may be typed ("eng"), or one of the file's chosen.
  cmbSubtitleLanguage.setEditable(true);
  // Row 0 holds the subtitle mode and language, row 1 the sound track spanning three columns, row
  // 2 the sound language.
  auto* layout = new QGridLayout(this);  // owned by the group
  layout->addWidget(&lblSubtitles, 0, 0);
  layout->addWidget(&cmbSubtitles, 0, 1);
  layout->addWidget(&lblSubtitleLanguage, 0, 2);
  layout->addWidget(&cmbSubtitleLanguage, 0, 3);
  layout->addWidget(&lblAudioTrack, 1, 0);
  layout->addWidget(&cmbAudioTrack, 1, 1, 1, 3);
  layout->addWidget(&lblAudioLanguage, 2, 0);
  layout->addWidget(&cmbAudioLanguage, 2, 1);
  layout->setColumnStretch(1, 1);
  layout->setColumnStretch(3, 1);
  // activated fires only on a user's choice, not on setCurrentIndex, so Fill's own changes never
  // store.
  for (QComboBox* box : {&cmbSubtitles, &cmbAudioTrack})
    connect(box, &QComboBox::activated, this, &TTrackChoices::Store);
  for (QComboBox* box : {&cmbSubtitleLanguage, &cmbAudioLanguage}) {
    connect(box, &QComboBox::activated, this, &TTrackChoices::Store);
    // A typed language code is stored when editing of the line edit finishes.
    connect(box->lineEdit(), &QLineEdit::editingFinished, this, &TTrackChoices::Store);
  }
}

void TTrackChoices::LoadProfile(int formatCode) {
  FFormatCode = formatCode;
  FFormat = ReadProfileFormat(TIniFile(FGlobal.FormatFileName()), formatCode);
  Fill();
}

void TTrackChoices::SetSource(const std::string& fileName) {
  // The same file as before is not probed again.
  if (fileName == FSource) return;
  FSource = fileName;
  Fill();
}

void TTrackChoices::Fill() {
  if (FFormatCode < 0) return;
  // The blockers cover the boxes only, not their line edits, so FFilling is what keeps Store idle
  // during the refill.
  FFilling = true;
  const TTrackSettings stored = ReadTrackSettings(TIniFile(FGlobal.SettingsFileName()), FFormatCode);
  const TSourceTracks tracks = ReadTracks(FSource);
  const QSignalBlocker b1(cmbSubtitles), b2(cmbSubtitleLanguage), b3(cmbAudioTrack), b4(cmbAudioLanguage);

  cmbSubtitles.setCurrentText(SubtitleModeText(stored.Subtitles));
  FillLanguages(cmbSubtitleLanguage, tracks.Subtitles, kAllSubtitles, stored.SubtitleLanguage);
  FillLanguages(cmbAudioLanguage, tracks.Sound, nullptr, stored.AudioLanguage);

  // Several sound tracks go into MKV, MP4 and MOV only.
  const bool several = WritesMp4(FFormat) || WritesMatroska(FFormat);
  cmbAudioTrack.clear();
  cmbAudioTrack.addItem(kFirstTrack, QString());
  if (several) cmbAudioTrack.addItem(kAllSound, QString(kAllTracks));
  for (const TTrackInfo& t : tracks.Sound)
    cmbAudioTrack.addItem(QString::fromStdString(TrackText(t)), QString::number(t.Number));
  int audio = cmbAudioTrack.findData(QString::fromStdString(stored.AudioTrack));
  // For example, a stored "3" with a file that has only tracks 1 and 2 adds "Track 3" and selects
  // it. A stored kAllTracks with a format that takes one track adds nothing.
  if (audio < 0 && !stored.AudioTrack.empty() && stored.AudioTrack != kAllTracks) {
    // A track number this file does not have stays the stored choice.
    cmbAudioTrack.addItem(QString::fromStdString("Track " + stored.AudioTrack), QString::fromStdString(stored.AudioTrack));
    audio = cmbAudioTrack.count() - 1;
  }
  // When nothing matched, "First (or default)" at index 0 is chosen.
  cmbAudioTrack.setCurrentIndex(std::max(0, audio));
  FFilling = false;
}

void TTrackChoices::Store() {
  if (FFilling || FFormatCode < 0) return;
  TSettingsFile settings(FGlobal.SettingsFileName());
  // The record is read first and only four fields are replaced, so the write carries whatever else
  // it held.
  TTrackSettings tracks = ReadTrackSettings(settings.Ini(), FFormatCode);
  tracks.Subtitles = SubtitleModeFromText(cmbSubtitles.currentText().toStdString());
  tracks.SubtitleLanguage = ChosenLanguage(cmbSubtitleLanguage);
  // This is "" for First, kAllTracks for all tracks, or a track number.
  tracks.AudioTrack = cmbAudioTrack.currentData().toString().toStdString();
  tracks.AudioLanguage = ChosenLanguage(cmbAudioLanguage);
  WriteTrackSettings(settings.Ini(), FFormatCode, tracks);
}

}  // namespace tavo

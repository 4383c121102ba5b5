#pragma once
// The "Tracks" choices under the option panel: what happens to subtitles
// (None, Keep, Burn in), the subtitle language, and which sound track of the
// selected file is converted (or all of them), or the sound language preferred. Stored in the profile's
// section of the settings file like every other choice.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include "context/global_object.h"
#include "profiles/profile_format.h"

namespace tavo {

class TTrackChoices : public QGroupBox {
  Q_OBJECT
 public:
  TTrackChoices(TGlobalObject& global, QWidget* parent);

  void LoadProfile(int formatCode);
  // The file whose tracks the boxes list (the selected row's); empty: none.
  void SetSource(const std::string& fileName);

  QComboBox& Subtitles() { return cmbSubtitles; }
  QComboBox& SubtitleLanguage() { return cmbSubtitleLanguage; }
  QComboBox& AudioTrack() { return cmbAudioTrack; }
  QComboBox& AudioLanguage() { return cmbAudioLanguage; }

 private:
  void Fill();
  void Store();

  TGlobalObject& FGlobal;
  int FFormatCode = -1;
  TProfileFormat FFormat;
  std::string FSource;
  bool FFilling = false;
  QLabel lblSubtitles, lblSubtitleLanguage, lblAudioTrack, lblAudioLanguage;
  QComboBox cmbSubtitles, cmbSubtitleLanguage, cmbAudioTrack, cmbAudioLanguage;
};

}  // namespace tavo

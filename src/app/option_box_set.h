#pragma once
// The "Video Options" and "Audio Options" groups with their ten boxes, as
// the option panel and the settings editor show them.
#include <QGroupBox>
#include <QLabel>
#include <QWidget>
#include <array>

#include "app/option_combo.h"
#include "profiles/option_boxes.h"

namespace tavo {

enum TGroupArrangement {
  gaSideBySide,  // the main window: the two groups next to each other
  gaStacked,     // the settings editor: one above the other
};

class TOptionBoxSet : public QWidget {
 public:
  // sampleRateName: the object name of the sample rate box.
  TOptionBoxSet(TGroupArrangement arrangement, const QString& sampleRateName, QWidget* parent = nullptr);

  TOptionComboBox& Box(TOptionList list) { return *FBoxes[list]; }
  TOptionComboBox& Zoom() { return FZoom; }

  // Refills and selects as the contents say; the zoom box keeps its entries.
  void Fill(const TOptionBoxes& boxes);
  // Selects without refilling (the editor's "&Default").
  void Select(const TOptionBoxes& boxes);
  void SetZoomEntries(const QStringList& entries);
  // Video group by the video encoder box, audio group by the audio encoder box.
  void EnableGroups(const TOptionBoxes& boxes);

 private:
  QGroupBox FVideo;
  QGroupBox FAudio;
  TOptionComboBox FVideoSize{true, kfFrameSize};
  TOptionComboBox FVideoBitRate{true, kfNumeric};
  TOptionComboBox FFrameRate{false};
  TOptionComboBox FVideoEncoder{false};
  TOptionComboBox FZoom{false};
  TOptionComboBox FSampleRate{true, kfNumeric};
  TOptionComboBox FAudioEncoder{false};
  TOptionComboBox FChannel{false};
  TOptionComboBox FAudioBitRate{true, kfNumeric};
  TOptionComboBox FVolume{false};
  std::array<QLabel, 10> FLabels;
  std::array<TOptionComboBox*, kOptionListCount> FBoxes;
};

}  // namespace tavo

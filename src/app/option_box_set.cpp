/*
 * Builds the two group boxes of captioned option combo boxes, laid out side by side or stacked,
 * and maps the option lists onto the boxes. The constructor names every control and lays out each
 * group as a grid. Fill replaces the entries and then Select shows the chosen positions and texts.
 * EnableGroups switches each box on by the video or audio flag. The zoom box is outside the list
 * array, so its entries come only from SetZoomEntries, and it is shown and enabled separately.
 */
#include "app/option_box_set.h"

#include <QBoxLayout>
#include <QGridLayout>

namespace tavo {

// Box, Fill, Select and EnableGroups index FBoxes by TOptionList, so the order here has to follow
// that enum's values; the zoom box is not part of it.
TOptionBoxSet::TOptionBoxSet(TGroupArrangement arrangement, const QString& sampleRateName, QWidget* parent)
    : QWidget(parent),
      FVideo("Video Options"),
      FAudio("Audio Options"),
      FBoxes{&FVideoSize, &FVideoBitRate, &FFrameRate, &FVideoEncoder, &FAudioBitRate,
             &FSampleRate, &FAudioEncoder, &FChannel, &FVolume} {
  FVideo.setObjectName("grpVideoOptions");
  FAudio.setObjectName("grpAudioOptions");
  FVideoSize.setObjectName("cmbVideoSize");
  FVideoBitRate.setObjectName("cmbVideoBitRate");
  FFrameRate.setObjectName("cmbFrameRate");
  FVideoEncoder.setObjectName("cmbVideoEncoder");
  FZoom.setObjectName("cmbZoom");
  FSampleRate.setObjectName(sampleRateName);
  FAudioEncoder.setObjectName("cmbAudioEncoder");
  FChannel.setObjectName("cmbChannel");
  FAudioBitRate.setObjectName("cmbAudioBitRate");
  FVolume.setObjectName("cmbVolume");
  // Fill never touches the zoom box, so its entries are given here.
  SetZoomEntries({"Full screen", "Letterbox", "Pan and Scan"});

  struct TRow {
    const char* Caption;
    TOptionComboBox* Box;
  };
  // Two caption-and-box pairs per line, the fifth box alone on the last.
  const std::array<TRow, 5> video{{{"Frame Size:", &FVideoSize},
                                   {"BitRate (Kbps):", &FVideoBitRate},
                                   {"Encoder:", &FVideoEncoder},
                                   {"FrameRate (Fps):", &FFrameRate},
                                   {"Zoom:", &FZoom}}};
  const std::array<TRow, 5> audio{{{"SampleRate (Hz):", &FSampleRate},
                                   {"BitRate (Kbps):", &FAudioBitRate},
                                   {"Encoder:", &FAudioEncoder},
                                   {"Channel:", &FChannel},
                                   {"Volume:", &FVolume}}};
  // label keeps counting across both calls of fill, so the video captions take FLabels 0 to 4 and
  // the audio captions 5 to 9.
  int label = 0;
  auto fill = [&](QGroupBox& group, const std::array<TRow, 5>& rows) {
    auto* grid = new QGridLayout(&group);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    for (int i = 0; i < 5; ++i) {
      QLabel& caption = FLabels[label++];
      caption.setText(rows[i].Caption);
      caption.setBuddy(rows[i].Box);
      // As wide as the longest entry, so no choice is shown cut.
      rows[i].Box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
      const int line = i / 2;
      const int column = (i % 2) * 2;
      grid->addWidget(&caption, line, column);
      grid->addWidget(rows[i].Box, line, column + 1);
    }
    // Only the box columns stretch, so extra width goes to the boxes and the captions keep their
    // natural width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
  };
  fill(FVideo, video);
  fill(FAudio, audio);

  QBoxLayout* layout = arrangement == gaSideBySide ? static_cast<QBoxLayout*>(new QHBoxLayout(this))
                                                   : static_cast<QBoxLayout*>(new QVBoxLayout(this));
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(&FVideo);
  layout->addWidget(&FAudio);
}

void TOptionBoxSet::Fill(const TOptionBoxes& boxes) {
  for (int l = 0; l < kOptionListCount; ++l) FBoxes[l]->SetEntries(boxes.Lists[l].Items);
  Select(boxes);
}

void TOptionBoxSet::Select(const TOptionBoxes& boxes) {
  for (int l = 0; l < kOptionListCount; ++l)
    FBoxes[l]->Show(boxes.Lists[l].Selected, QString::fromStdString(boxes.Lists[l].Text));
  FZoom.Show(boxes.Zoom);
}

void TOptionBoxSet::SetZoomEntries(const QStringList& entries) {
  // With signals blocked, clearing and refilling emit no index changes; the index held before the
  // refill is selected again, so a chosen zoom mode survives new entry texts.
  const QSignalBlocker block(&FZoom);
  const int position = FZoom.currentIndex();
  FZoom.clear();
  FZoom.addItems(entries);
  FZoom.setCurrentIndex(position);
  FZoom.setMaxVisibleItems(int(entries.size()));
}

void TOptionBoxSet::EnableGroups(const TOptionBoxes& boxes) {
  for (int l = 0; l < kOptionListCount; ++l) {
    const auto list = static_cast<TOptionList>(l);
    // IsVideoList decides whether a box follows the video flag or the audio flag; the zoom box
    // always follows the video flag.
    FBoxes[l]->SetActive(IsVideoList(list) ? boxes.VideoEnabled : boxes.AudioEnabled);
  }
  FZoom.SetActive(boxes.VideoEnabled);
}

}  // namespace tavo

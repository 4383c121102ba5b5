#pragma once
// Whether a window shows every caption whole: each label, button, box and
// column heading at least as large as its size hint asks. Used on the main
// window at the default scale and at twice the scale.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "widgets/display_texts.h"
#include "app/file_list.h"
#include "app/main_window.h"
#include "app/main_window_parts.h"
#include "app/progress_window.h"
#include "support/fixtures.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"

namespace tavo::test {

inline std::string SizeText(QSize s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }

// What is shown smaller than it needs, one line each.
inline std::vector<std::string> ClippedTexts(QWidget& window) {
  std::vector<std::string> clipped;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&window)) continue;
    QString text;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (label->wordWrap()) continue;
      text = label->text();
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      text = button->text();
    } else if (auto* box = qobject_cast<QComboBox*>(w)) {
      text = box->currentText();
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      text = group->title();
    }
    if (text.isEmpty()) continue;
    const QSize hint = w->sizeHint();
    if (w->width() < hint.width() || w->height() < hint.height())
      clipped.push_back(w->objectName().toStdString() + " \"" + text.toStdString() + "\" " + SizeText(w->size()) +
                        " < " + SizeText(hint));
  }
  for (QHeaderView* header : window.findChildren<QHeaderView*>()) {
    if (!header->isVisibleTo(&window)) continue;
    for (int i = 0; i < header->count(); ++i)
      if (header->sectionSize(i) < header->sectionSizeHint(i))
        clipped.push_back("column \"" + header->model()->headerData(i, header->orientation()).toString().toStdString() +
                          "\" " + std::to_string(header->sectionSize(i)) + " < " +
                          std::to_string(header->sectionSizeHint(i)));
  }
  return clipped;
}

// Three files of one long folder, as downloads and phone copies are.
inline QStringList LongPathFiles(const TTempDir& dir) {
  const std::string folder = dir / "Videos from the summer holiday at the sea/copied from the phone";
  std::filesystem::create_directories(folder);
  QStringList paths;
  for (const char* name : {"beach day 1.mp4", "beach day 2.mp4", "beach day 3.mkv"}) {
    const std::string path = folder + "/" + name;
    std::filesystem::copy_file(Fixture("clip.mp4"), path);
    paths << QString::fromStdString(path);
  }
  return paths;
}

// The assembled main window with three long rows, and the progress window on
// the longest path: nothing cut, each row's file name in sight.
inline void ExpectWholeTexts(TfrmMain& window, const TTempDir& dir, const QString& screenshot) {
  const QStringList files = LongPathFiles(dir);
  window.AddFiles(files);
  ASSERT_EQ(window.FileList().Count(), 3);
  QApplication::processEvents();
  SaveScreenshot(window, screenshot);
  for (const std::string& line : ClippedTexts(window)) ADD_FAILURE() << line;
  const QFontMetrics metrics = window.FileList().viewport()->fontMetrics();
  const int sourceWidth = window.FileList().columnWidth(fcSource);
  for (int row = 0; row < 3; ++row) {
    const QString shown = window.FileList().ShownText(row, fcSource);
    const QString name = files[row].mid(files[row].lastIndexOf('/'));
    EXPECT_TRUE(shown.endsWith(name)) << shown.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(shown), sourceWidth) << shown.toStdString();
    EXPECT_EQ(window.FileList().topLevelItem(row)->toolTip(fcSource), files[row]);
  }

  TfrmProgress progress(&window);
  progress.SetFileText(ShortFileText(files[2]), files[2]);
  progress.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress));
  progress.SetFileText(ShortFileText(files[2]), files[2]);  // the show cleared it
  auto* file = progress.findChild<QLabel*>("lblFile");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->text().endsWith(".mkv")) << file->text().toStdString();
  EXPECT_EQ(file->toolTip(), files[2]);
  SaveScreenshot(progress, screenshot + "_progress");
  for (const std::string& line : ClippedTexts(progress)) ADD_FAILURE() << "progress: " << line;
  progress.close();
}

}  // namespace tavo::test

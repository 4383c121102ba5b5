// The dialogs on a real X server, saved as pictures for looking at.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "app/app_test_support.h"
#include "app/directory_chooser.h"
#include "app/file_info_window.h"
#include "app/preference_window.h"
#include "support/fixtures.h"
#include "support/libraries.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// Shows the window, waits for it to be drawn and saves it; checks that the
// picture has the window's size and is not blank.
void Capture(QWidget& window, const QString& name) {
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::qWait(50);
  const QImage image(test::SaveScreenshot(window, name));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), window.size() * window.devicePixelRatio());
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
  EXPECT_GT(colours.size(), 3) << "a drawn window has text and frames";
  // Every control fits inside the window.
  for (QWidget* child : window.findChildren<QWidget*>()) {
    if (!child->isVisible() || child->window() != &window) continue;
    const QRect area(child->mapTo(&window, QPoint(0, 0)), child->size());
    EXPECT_TRUE(window.rect().contains(area)) << child->objectName().toStdString();
  }
}

TEST(DialogScreenshots, Preference) {
  TTempDir dir;
  TGlobalObject global = test::GlobalIn(dir);
  WriteBytes(dir / "settings.ini", "[settings]\nSnapOutPutDir=/home/ann/videoconverter/snapshots\nsnapSmallSize=0\n");
  TfrmPreference window(global);
  Capture(window, "preference");
  window.reject();
}

TEST(DialogScreenshots, DirectoryChooser) {
  TTempDir dir;
  fs::create_directories(dir / "videos/holiday");
  fs::create_directories(dir / "videos/work");
  TGlobalObject global = test::GlobalIn(dir);
  TfmDirectory window(global);
  window.show();
  ASSERT_TRUE(window.SelectFolder(QString::fromStdString(dir / "videos/holiday")));
  Capture(window, "directory_chooser");
  window.reject();
}

TEST(DialogScreenshots, FileInfo) {
  REQUIRE_LIBRARIES();
  TTempDir dir;
  TGlobalObject global = test::GlobalIn(dir);
  TfrmFileInfo window(global, QString::fromStdString(Fixture("clip.mp4")));
  Capture(window, "file_info");
  EXPECT_EQ(window.findChild<QLineEdit*>("edtResloution")->text(), "320x240");
  window.accept();
}

}  // namespace
}  // namespace tavo

// The windows on pictures of the sizes phones and downloads have (a 360 x 640
// portrait clip, a 174 x 142 one): the preview plays, captures and ends, the
// crop, watermark and trim windows preview them with the row's decorations,
// and a conversion draws the decorations and takes a snapshot of its picture.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <thread>

#include "app/main_window_parts.h"
#include "app/progress_window.h"
#include "clipped_texts.h"
#include "main_window_harness.h"
#include "support/ffprobe.h"
#include "support/screenshot.h"
#include "support/window_system_title.h"
#include "tools/frm_crop.h"
#include "tools/frm_trim.h"
#include "tools/frm_water_mark.h"
#include "tools/tool_window_support.h"

namespace {

namespace fs = std::filesystem;
using tavo::test::SaveScreenshot;
using tavo::test::WindowSystemTitle;

struct TClip {
  const char* Fixture;
  QSize Size;
};
void PrintTo(const TClip& clip, std::ostream* out) { *out << clip.Fixture; }

class PictureSizes : public TMainWindowTest, public testing::WithParamInterface<TClip> {
 protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // no sound device needed
    UseTestFolders();
    // Full screen: the conversion crops the picture itself.
    tavo::TSettingsFile(SettingsPath()).WriteFormatInfo(1, tavo::kKeyParaZoom, "full");
  }
  std::string Name() const { return fs::path(GetParam().Fixture).stem().string(); }
  QString Shot(const char* what) const { return QString::fromStdString(Name() + "_" + what); }
  QSize SnapshotSize(const char* file) const {
    return QImage(QString::fromStdString(SnapshotDir() + "/" + file)).size();
  }

  tavo::TfrmMain& Window() {
    auto& w = MakeWindow(false, true);
    tavo::AttachMainWindowParts(w);
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    return w;
  }

  // Opens a tool from the Edit menu, as the user does; act runs once the
  // modal window shows and closes it.
  void RunTool(tavo::TfrmMain& w, const char* entry, std::function<void(QWidget&)> act) {
    emit Find<QMenu>("mnuEdit")->aboutToShow();
    auto* action = w.findChild<QAction*>(entry);
    ASSERT_TRUE(action && action->isEnabled()) << entry;
    bool ran = false;
    tavo::test::WhenModalShown([&](QWidget& window) {
      ran = true;
      act(window);
      if (window.isVisible()) window.close();
    });
    action->trigger();
    EXPECT_TRUE(ran) << entry;
  }

  // The window's own player has played its picture hook for a while.
  static void PlayAWhile(tavo::TCustomPlayer& player) {
    EXPECT_TRUE(tavo::test::PlayedPast(player, 400000));
  }
};

TEST_P(PictureSizes, PreviewToolsAndConversionHandleThePicture) {
  const TClip clip = GetParam();
  const QString file = QString::fromStdString(Fixture(clip.Fixture));
  auto& w = Window();
  w.AddFiles({file});
  ASSERT_EQ(w.FileList().Count(), 1);
  tavo::TlvFilesRecord& row = w.RowRecord(0);

  // The preview plays, captures the picture at its own size, and ends.
  QTest::mouseClick(Find<QPushButton>("btnPlay"), Qt::LeftButton);
  auto* position = Find<QLabel>("lblPosition");
  auto* duration = Find<QLabel>("lblDuration");
  ASSERT_TRUE(QTest::qWaitFor([&] { return position->text() != "00:00:00"; }, 10000))
      << w.LogLines().join("\n").toStdString();
  SaveScreenshot(w, Shot("playing"));
  QTest::mouseClick(Find<QPushButton>("btnCapture"), Qt::LeftButton);
  EXPECT_EQ(SnapshotSize("Snapshot_full.bmp"), clip.Size);
  EXPECT_EQ(SnapshotSize("Snapshot_small.bmp"), QSize(243, 171));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Find<QPushButton>("btnPlay")->isEnabled(); }, 10000));
  QTest::qWait(300);  // whatever the player still reports after its end
  EXPECT_EQ(position->text(), "00:00:00");
  EXPECT_EQ(duration->text(), "00:00:00");

  // Crop: the left edge dragged in and stored.
  RunTool(w, "mnuCrop", [&](QWidget& window) {
    auto* crop = qobject_cast<tavo::TfrmCrop*>(&window);
    ASSERT_NE(crop, nullptr);
    PlayAWhile(crop->Player());
    EXPECT_EQ(WindowSystemTitle(*crop), "Crop");
    tavo::TRectTracker& tracker = crop->Tracker();
    const QPoint from(2, tracker.height() / 2), origin = tracker.pos();
    QTest::mousePress(&tracker, Qt::LeftButton, {}, from);
    QTest::mouseMove(&tracker, from + QPoint(12, 0));
    // The edge moved with the pointer: the pointer is where it was pressed.
    QTest::mouseRelease(&tracker, Qt::LeftButton, {}, from + QPoint(12, 0) - (tracker.pos() - origin));
    SaveScreenshot(*crop, Shot("crop"));
    for (const std::string& line : tavo::test::ClippedTexts(*crop)) ADD_FAILURE() << line;
    QTest::mouseClick(crop->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
  });
  EXPECT_GT(row.FrameCropLeft, 0);

  // Watermark: the row's text and picture drawn live over the picture.
  row.MarkText = "Tavo";
  row.MarkTextHorzPct = 50;
  row.MarkImageFile = tavo::test::WriteMarkPicture(dir_, 30);
  row.MarkImageHorzPct = 90;  // partly past the right edge
  row.MarkImageVertPct = 90;
  row.Brightness = 300;
  RunTool(w, "mnuWaterMark", [&](QWidget& window) {
    auto* mark = qobject_cast<tavo::TfrmWaterMark*>(&window);
    ASSERT_NE(mark, nullptr);
    PlayAWhile(mark->Player());
    EXPECT_EQ(WindowSystemTitle(*mark), mark->windowTitle());
    SaveScreenshot(*mark, Shot("watermark"));
    for (const std::string& line : tavo::test::ClippedTexts(*mark)) ADD_FAILURE() << line;
    QTest::mouseClick(mark->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
  });
  EXPECT_EQ(row.MarkImageX, clip.Size.width() * 90 / 100);

  // Trim: the decorations and the crop frame drawn into its preview.
  RunTool(w, "mnuTrim", [&](QWidget& window) {
    auto* trim = qobject_cast<tavo::TfrmTrim*>(&window);
    ASSERT_NE(trim, nullptr);
    PlayAWhile(trim->Player());
    EXPECT_EQ(WindowSystemTitle(*trim), "Trim");
    SaveScreenshot(*trim, Shot("trim"));
    for (const std::string& line : tavo::test::ClippedTexts(*trim)) ADD_FAILURE() << line;
    QTest::mouseClick(trim->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
  });

  // The conversion decorates every picture. It is held at a picture of the
  // middle while the progress window's snapshot is taken.
  auto frames = std::make_shared<std::atomic<int>>(0);
  auto go = std::make_shared<std::atomic<bool>>(false);
  struct TRelease {
    std::shared_ptr<std::atomic<bool>> Go;
    ~TRelease() { *Go = true; }
  } release{go};
  w.DecorateFrame = [decorate = w.DecorateFrame, frames, go](tavo::PHookInfo info) {
    if (++*frames == 12)
      while (!*go) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    decorate(info);
  };
  fs::remove_all(SnapshotDir());
  w.Start();
  ASSERT_TRUE(w.Converting());
  tavo::TfrmProgress* progress = w.ProgressWindow();
  ASSERT_NE(progress, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.PreviewBitmap().isNull() || !w.Converting(); }, 20000));
  ASSERT_TRUE(w.Converting()) << w.FileList().Failure(0).toStdString();
  QTest::mouseClick(progress->findChild<QPushButton*>("btnSnapshot"), Qt::LeftButton);
  EXPECT_EQ(SnapshotSize("Snapshot_full.bmp"), w.PreviewBitmap().size());
  EXPECT_EQ(SnapshotSize("Snapshot_small.bmp"), QSize(372, 210));
  *go = true;
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(w.FileList().topLevelItem(0)->text(tavo::fcProgress), "100%") << w.LogLines().join("\n").toStdString();
  EXPECT_GT(*frames, 40);
  auto probe = FFprobe(row.DestFile);
  EXPECT_EQ(probe["streams.stream.0.codec_type"], "video");
  EXPECT_NEAR(std::stod(probe["format.duration"]), 2.0, 0.2);
}

INSTANTIATE_TEST_SUITE_P(Clips, PictureSizes,
                         testing::Values(TClip{"win_portrait_360x640.mp4", {360, 640}},
                                         TClip{"win_odd_174x142.avi", {174, 142}}),
                         [](const testing::TestParamInfo<TClip>& info) {
                           return info.index == 0 ? std::string("Portrait360x640") : std::string("Odd174x142");
                         });

}  // namespace

// Conversions of rows with decorations, a trim and a crop, through the job
// builder and the task component, with the conversion hook drawing the
// decorations; decoded output frames are compared with the source's.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/task_component.h"
#include "profiles/queue_row_job.h"
#include "profiles/settings_file.h"
#include "support/engine.h"
#include "support/ffprobe.h"
#include "support/prompt_recorder.h"
#include "support/task_run.h"
#include "support/temp_dir.h"
#include "support/turned_clips.h"
#include "tools/bitmaps.h"
#include "decorate/conversion_decorations.h"

using namespace tavo;
using namespace tavo::test;

namespace {

// 25 frames a second for 6 s gives 150 source frames, 0 to 149; kRate * kSeconds - 1 in the tests
// is the last one.
constexpr int kWidth = 320, kHeight = 240, kRate = 25, kSeconds = 6;
// Every queued row uses this one profile number, so each SetProfile call changes what every later
// Queue builds.
constexpr int kProfile = 803;  // an AVI profile; its values are set below

// A decoded picture as bgr24 rows.
struct TPicture {
  int W = 0, H = 0;
  std::vector<uint8_t> Bytes;
  // Rows are packed W*3 bytes apart with no padding. Nothing checks x and y against the size, so
  // callers keep them inside W x H.
  const uint8_t* At(int x, int y) const { return Bytes.data() + (size_t(y) * W + x) * 3; }
};

// The select filter keeps only the frame whose index n equals index (the comma is escaped for the
// filter graph). -vsync 0 keeps ffmpeg from duplicating or dropping frames, and raw bgr24 goes to
// standard output. Any output that is not exactly w*h*3 bytes leaves Bytes empty, which every
// caller checks. For example, 320x240 must give 230400 bytes.
TPicture DecodeFrame(const std::string& file, int index, int w, int h) {
  TPicture p{w, h, {}};
  const std::string out = RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(file) + " -vf 'select=eq(n\\," +
                                     std::to_string(index) + ")' -vsync 0 -frames:v 1 -f rawvideo -pix_fmt bgr24 -");
  p.Bytes.assign(out.begin(), out.end());
  if (p.Bytes.size() != size_t(w) * h * 3) p.Bytes.clear();
  return p;
}

void ToBitmap(const TPicture& p, FrameBitmap& f) {
  f.SetSize(p.W, p.H);
  // Copies only W*3 bytes to the start of each bitmap row, so the bitmap's own row padding is
  // never written.
  for (int y = 0; y < p.H; ++y) std::copy_n(p.At(0, y), p.W * 3, f.Row(y));
}

TPicture FromBitmap(const FrameBitmap& f) {
  TPicture p{f.Width(), f.Height(), {}};
  // Appends W*3 bytes per row and drops any row padding, so the result has DecodeFrame's layout
  // and can be compared with it byte for byte.
  for (int y = 0; y < f.Height(); ++y) p.Bytes.insert(p.Bytes.end(), f.Row(y), f.Row(y) + f.Width() * 3);
  return p;
}

// Mean absolute difference per byte over a box of a, against b's pixels moved
// by (dx, dy).
double Difference(const TPicture& a, const TPicture& b, QRect box, int dx = 0, int dy = 0) {
  double sum = 0;
  int n = 0;
  // The box is inclusive, since QRect's right() and bottom() are its last pixels, and each of the
  // three channels counts once. For example, a 2x1 box with every channel 3 off gives 18 / 6 = 3.
  // The shifted box must stay inside b. An empty box gives 0.
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      for (int c = 0; c < 3; ++c, ++n) sum += std::abs(int(a.At(x, y)[c]) - int(b.At(x + dx, y + dy)[c]));
  return n ? sum / n : 0;
}

// The box of the pixels where two pictures differ by more than a little.
QRect ChangedBox(const TPicture& a, const TPicture& b) {
  QRect box;
  for (int y = 0; y < a.H; ++y)
    for (int x = 0; x < a.W; ++x)
      for (int c = 0; c < 3; ++c)
        if (std::abs(int(a.At(x, y)[c]) - int(b.At(x, y)[c])) > 30) box |= QRect(x, y, 1, 1);
  return box;
}

class DecoratedConversion : public ::testing::Test {
 protected:
  // The source is made once for the whole suite: the testsrc pattern at crf 8 with a keyframe
  // every 25 frames. It lives in a temporary directory until TearDownTestSuite resets it.
  static void SetUpTestSuite() {
    REQUIRE_LIBRARIES();
    dir_ = std::make_unique<TTempDir>();
    source_ = *dir_ / "source.mp4";
    int status = -1;
    RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=" + std::to_string(kWidth) +
                   "x" + std::to_string(kHeight) + ":rate=" + std::to_string(kRate) + " -t " +
                   std::to_string(kSeconds) + " -c:v libx264 -preset ultrafast -crf 8 -g 25 -pix_fmt yuv420p " +
                   ShellQuote(source_) + " 2>&1",
               &status);
    ASSERT_EQ(status, 0);
  }
  static void TearDownTestSuite() { dir_.reset(); }

  // Each test gets its own settings file and output directory under tmp_, and the profile reset to
  // 320x240. The component's hook is routed to this fixture's decorations_, so every task's frames
  // are drawn by the rows given to Queue.
  void SetUp() override {
    REQUIRE_LIBRARIES();
    ASSERT_FALSE(source_.empty());
    settings_ = std::make_unique<TSettingsFile>(tmp_ / "settings.ini");
    ASSERT_TRUE(settings_->SetOutPutDir(tmp_ / "out"));
    SetProfile("320x240");
    component_.OnCustomHook = [this](TCustomDOdiduZER&, PHookInfo info) { decorations_.HandleCustomHook(info); };
  }
  // Members are destroyed in reverse order, so decorations_ goes before component_. Clearing the
  // hook first leaves the component no callback into a destroyed member.
  void TearDown() override { component_.OnCustomHook = nullptr; }

  // MPEG-4 video at a high rate, stretched to the size; no sound.
  void SetProfile(const std::string& size) {
    // Zoom "full" stretches the picture to the given size. An ASSERT here only returns from this
    // function, which is why callers inside loops wrap SetProfile in ASSERT_NO_FATAL_FAILURE.
    for (const auto& [key, value] : std::map<std::string, std::string>{{kKeyParaVideoEncoder, "mpeg4"},
                                                                        {kKeyParaVideoSize, size},
                                                                        {kKeyParaVideoBitRate, "8000"},
                                                                        {kKeyParaFrameRate, "25"},
                                                                        {kKeyParaZoom, "full"},
                                                                        {kKeyParaAudioEncoder, " "}})
      ASSERT_TRUE(settings_->WriteFormatInfo(kProfile, key, value));
  }

  // Queues the row as Start does: the job, then the copy of its decorations.
  // The row is given back as queued.
  std::string Queue(TlvFilesRecord& row) {
    row.SourceFile = source_;
    // The output path is returned even when queuing failed; the EXPECT_GE above then reports the
    // error text.
    const TQueuedRow r = QueueRowJob(row, kProfile, component_, *settings_, formatFile_, prompt_, given_);
    EXPECT_GE(r.Task, 0) << r.Error;
    // Only a real task index gets a copy of the row, so later edits to the caller's row never
    // reach the running job.
    if (r.Task >= 0) decorations_.Add(r.Task, row);
    return r.OutputFile;
  }

  void Run() {
    std::map<int, TTerminateInfo> ends = RunTasks(component_, 2);
    // Every task up to TaskCount must have an end entry, finished and without an exception. A
    // missing entry stops the check at that task.
    for (int i = 0; i < component_.TaskCount(); ++i) {
      ASSERT_TRUE(ends.count(i)) << "task " << i;
      EXPECT_TRUE(ends[i].Finished && !ends[i].Exception) << ends[i].ExceptionMsg;
    }
  }

  // Decoded output frames against the same source frames decorated here.
  void ExpectDecoratedSource(const std::string& output, const TlvFilesRecord& row, double regionLimit) {
    // For frames 0, 40 and 149, the source frame is decorated here with no crop frame to give the
    // expected picture. Region is where the decoration changed it by more than 30. The output must
    // be within 3 of the expected picture overall and within regionLimit inside the region. Inside
    // the region it must also be more than three times as far from the source; for example,
    // toExpected 2.0 needs toSource above 6.0.
    const TDecorator decorator(row);
    for (int frame : {0, 40, kRate * kSeconds - 1}) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      const TPicture source = DecodeFrame(source_, frame, kWidth, kHeight);
      const TPicture out = DecodeFrame(output, frame, kWidth, kHeight);
      ASSERT_FALSE(source.Bytes.empty());
      ASSERT_FALSE(out.Bytes.empty());
      FrameBitmap bitmap;
      ToBitmap(source, bitmap);
      decorator.Decorate(bitmap, TCropFrameKind::None);
      const TPicture expected = FromBitmap(bitmap);
      const QRect whole(0, 0, kWidth, kHeight);
      const QRect region = ChangedBox(source, expected);
      ASSERT_FALSE(region.isEmpty());
      EXPECT_LT(Difference(out, expected, whole), 3.0);
      const double toExpected = Difference(out, expected, region), toSource = Difference(out, source, region);
      EXPECT_LT(toExpected, regionLimit);
      EXPECT_GT(toSource, 3 * toExpected) << "the decoration is not there";
    }
  }

  static inline std::unique_ptr<TTempDir> dir_;
  static inline std::string source_;
  TTempDir tmp_;
  std::unique_ptr<TSettingsFile> settings_;
  TIniFile formatFile_{TAVO_FORMAT_FILE};
  TPromptRecorder prompt_{true};
  std::set<std::string> given_;
  TDOdiduZER component_;
  TConversionDecorations decorations_;
};

TEST_F(DecoratedConversion, SaturationZeroGivesGreyFrames) {
  TlvFilesRecord row;
  row.Saturation = 0;
  const std::string output = Queue(row);
  row.Saturation = 255;  // edited after Start: the running job keeps its copy
  Run();
  for (int frame : {0, 70, kRate * kSeconds - 1}) {
    const TPicture source = DecodeFrame(source_, frame, kWidth, kHeight);
    const TPicture out = DecodeFrame(output, frame, kWidth, kHeight);
    ASSERT_FALSE(out.Bytes.empty()) << frame;
    // Spread per pixel is the largest channel minus the smallest. The mean shows how colourful a
    // picture is overall, and the maximum catches any single coloured spot the codec left.
    auto spread = [](const TPicture& p) {
      double sum = 0;
      int most = 0;
      for (int y = 0; y < p.H; ++y)
        for (int x = 0; x < p.W; ++x) {
          const uint8_t* q = p.At(x, y);
          const int s = std::max({q[0], q[1], q[2]}) - std::min({q[0], q[1], q[2]});
          sum += s;
          most = std::max(most, s);
        }
      return std::pair{sum / (p.W * p.H), most};
    };
    // A spread above 100 in the source shows there was colour to lose, so the grey output really
    // comes from saturation 0.
    EXPECT_GT(spread(source).first, 100) << "a colourful source";
    const auto [mean, most] = spread(out);
    EXPECT_LT(mean, 4.0) << frame;
    EXPECT_LE(most, 12) << frame;
  }
}

TEST_F(DecoratedConversion, PictureAppearsAtItsPlace) {
  // Two colours side by side, so that a mirrored or shifted picture shows.
  QImage logo(64, 48, QImage::Format_RGB888);
  logo.fill(QColor(255, 0, 255));
  QPainter(&logo).fillRect(32, 0, 32, 48, QColor(0, 200, 0));
  ASSERT_TRUE(logo.save(QString::fromStdString(tmp_ / "logo.bmp"), "BMP"));
  TlvFilesRecord row;
  row.MarkImageFile = tmp_ / "logo.bmp";
  row.MarkImageHorzPct = 50, row.MarkImageVertPct = 25;
  // The logo's top-left corner is at (160, 60), which is the 50% and 25% set above. The samples
  // (176, 84) and (208, 84) lie in the middle of its magenta half and its green half.
  row.MarkImageX = kWidth / 2, row.MarkImageY = kHeight / 4;
  row.MarkImageAlpha = 220;
  const std::string output = Queue(row);
  Run();
  ExpectDecoratedSource(output, row, 4.0);
  const TPicture out = DecodeFrame(output, 10, kWidth, kHeight);
  const uint8_t* magenta = out.At(kWidth / 2 + 16, kHeight / 4 + 24);
  const uint8_t* green = out.At(kWidth / 2 + 48, kHeight / 4 + 24);
  // The output is bgr24, so [0] is blue and [2] is red. Magenta has both high; green has blue low
  // and green high. The thresholds leave room for the alpha of 220 blending the logo with the
  // source.
  EXPECT_GT(magenta[0], 180);
  EXPECT_LT(magenta[1], 80);
  EXPECT_GT(magenta[2], 180);
  EXPECT_LT(green[0], 80);
  EXPECT_GT(green[1], 150);
}

// On a phone's clip stored landscape and shown portrait, the picture is
// placed in the shown picture's pixels (as the watermark window shows it)
// and lands there in the upright output.
TEST_F(DecoratedConversion, PictureLandsAtItsPlaceOnATurnedClip) {
  QImage logo(32, 24, QImage::Format_RGB888);
  logo.fill(QColor(255, 0, 255));
  QPainter(&logo).fillRect(16, 0, 16, 24, QColor(0, 200, 0));
  ASSERT_TRUE(logo.save(QString::fromStdString(tmp_ / "logo.bmp"), "BMP"));
  const std::string base = tmp_ / "base.mp4";
  ASSERT_NO_FATAL_FAILURE(MakeTurnBase(base));
  for (const TTurnTag& tag : TurnTags()) {
    SCOPED_TRACE(tag.Name);
    // The shown size comes from the corner of the marker's centre (12, 12). For cw90, 192x108
    // shows as 108x192, and the profile is set to that shown size.
    const TShownPlace shown = ShownPlace(TurnMatrix(tag), kTurnBaseWidth, kTurnBaseHeight, kTurnMarker / 2.0,
                                         kTurnMarker / 2.0);
    ASSERT_NO_FATAL_FAILURE(SetProfile(std::to_string(shown.Width) + "x" + std::to_string(shown.Height)));
    const std::string clip = tmp_ / (std::string(tag.Name) + ".mp4");
    ASSERT_NO_FATAL_FAILURE(MakeTurnedClip(base, clip, TurnMatrix(tag)));
    // Near the shown picture's bottom-right corner.
    const int x = shown.Width - 32 - 8, y = shown.Height - 24 - 8;
    TlvFilesRecord row;
    row.MarkImageFile = tmp_ / "logo.bmp";
    row.MarkImageX = x, row.MarkImageY = y;
    row.MarkImageHorzPct = x * 100 / shown.Width, row.MarkImageVertPct = y * 100 / shown.Height;
    row.MarkImageAlpha = 255;
    row.SourceFile = clip;
    const TQueuedRow r = QueueRowJob(row, kProfile, component_, *settings_, formatFile_, prompt_, given_);
    ASSERT_GE(r.Task, 0) << r.Error;
    decorations_.Add(r.Task, row);
    Run();
    // The output is decoded with no display matrix applied, so it must already be stored upright.
    // TRgbPicture is red-green-blue, so [0] is red here. Magenta's red is high and green's red is
    // low, so the same thresholds hold.
    const TRgbPicture out = FirstPicture(r.OutputFile);
    ASSERT_EQ(out.Width, shown.Width);
    ASSERT_EQ(out.Height, shown.Height);
    const uint8_t* magenta = out.At(x + 8, y + 12);
    const uint8_t* green = out.At(x + 24, y + 12);
    EXPECT_GT(magenta[0], 180);
    EXPECT_LT(magenta[1], 80);
    EXPECT_GT(magenta[2], 180);
    EXPECT_LT(green[0], 80);
    EXPECT_GT(green[1], 150);
    // The red marker must sit in the corner that ShownPlace predicted for the matrix, so the
    // output is turned, and mirrored for the mirror tag, as the display matrix states.
    EXPECT_EQ(CornerName(FindMarker(out).Corner), std::string(CornerName(shown.Corner)));
    // Clearing both lets Run on the next tag check only the new task, with decorations_ holding
    // only its row.
    component_.ClearTasks();
    decorations_.Clear();
  }
}

TEST_F(DecoratedConversion, TextAppears) {
  TlvFilesRecord row;
  row.MarkText = "Tavo 42";
  row.MarkFont.Size = 28;
  row.MarkFont.Bold = true;
  row.MarkFont.Color = 0x00FFFF;  // yellow
  row.MarkTextX = 40, row.MarkTextY = 150;
  const std::string output = Queue(row);
  Run();
  // Sharp glyph edges lose more in the codec than pictures do.
  ExpectDecoratedSource(output, row, 12.0);
}

TEST_F(DecoratedConversion, UnreadablePictureIsLoggedOnceAndLeavesFramesAsDecoded) {
  TLogCapture log;
  TlvFilesRecord row;
  row.Saturation = 0;
  row.MarkImageFile = tmp_ / "missing.bmp";
  const std::string output = Queue(row);
  Run();
  // Exactly one log line for the whole conversion, across all 150 frames.
  EXPECT_EQ(log.Count("Error occurs OnCustomHook: Cannot open file \"" + tmp_ / "missing.bmp" + "\""), 1);
  const TPicture source = DecodeFrame(source_, 30, kWidth, kHeight);
  const TPicture out = DecodeFrame(output, 30, kWidth, kHeight);
  ASSERT_FALSE(out.Bytes.empty());
  // The whole frame matches the source, so even the saturation of 0 was not applied once the
  // picture failed.
  EXPECT_LT(Difference(out, source, QRect(0, 0, kWidth, kHeight)), 3.0) << "undecorated";
}

TEST_F(DecoratedConversion, TrimStartsAtItsPictureAndLastsItsLength) {
  TlvFilesRecord row;
  // The checks below take these values as a start at 2 s and a length of 3 s: a 3.0 s duration, 75
  // frames, and output frame 0 matching source frame 50.
  row.TrimStart = 2000000;
  row.TrimLength = 3000000;
  const std::string output = Queue(row);
  Run();
  const auto probe = FFprobe(output);
  EXPECT_NEAR(std::atof(probe.at("format.duration").c_str()), 3.0, 0.08);
  const std::string frames = RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                        "stream=nb_read_frames -of csv=p=0 " + ShellQuote(output));
  EXPECT_EQ(std::atoi(frames.c_str()), 3 * kRate);
  const QRect whole(0, 0, kWidth, kHeight);
  // Of the source pictures around the expected one, the output's is the closest.
  for (const auto& [outFrame, sourceFrame] : {std::pair{0, 2 * kRate}, {1, 2 * kRate + 1}, {3 * kRate - 1, 5 * kRate - 1}}) {
    SCOPED_TRACE("output frame " + std::to_string(outFrame));
    const TPicture out = DecodeFrame(output, outFrame, kWidth, kHeight);
    ASSERT_FALSE(out.Bytes.empty());
    int closest = -1;
    double best = 1e9;
    for (int s = sourceFrame - 3; s <= sourceFrame + 3; ++s) {
      const double d = Difference(out, DecodeFrame(source_, s, kWidth, kHeight), whole);
      if (d < best) best = d, closest = s;
    }
    EXPECT_EQ(closest, sourceFrame);
    EXPECT_LT(best, 3.0);
  }
}

TEST_F(DecoratedConversion, CropRemovesExactlyItsPixels) {
  // Cropping 16 pixels from each side gives 288x208. The profile is set to that size, so the
  // output is not scaled.
  constexpr int kCrop = 16, W = kWidth - 2 * kCrop, H = kHeight - 2 * kCrop;
  SetProfile(std::to_string(W) + "x" + std::to_string(H));
  TlvFilesRecord row;
  row.FrameCropTop = row.FrameCropLeft = row.FrameCropBottom = row.FrameCropRight = kCrop;
  const std::string output = Queue(row);
  Run();
  const auto probe = FFprobe(output);
  EXPECT_EQ(probe.at("streams.stream.0.width") + "x" + probe.at("streams.stream.0.height"),
            std::to_string(W) + "x" + std::to_string(H));
  for (int frame : {0, 77}) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const TPicture out = DecodeFrame(output, frame, W, H);
    const TPicture source = DecodeFrame(source_, frame, kWidth, kHeight);
    ASSERT_FALSE(out.Bytes.empty());
    const QRect whole(0, 0, W, H);
    // Output pixel (x, y) is compared with source (x + 16, y + 16). The widest shift, 18, keeps
    // the box inside the 320x240 source.
    const double same = Difference(out, source, whole, kCrop, kCrop);
    EXPECT_LT(same, 3.0);
    // A shift of 2 pixels in any direction must be more than twice as different, so a crop that is
    // off by 2 on any side fails.
    for (const auto& [dx, dy] : {std::pair{kCrop - 2, kCrop}, {kCrop + 2, kCrop}, {kCrop, kCrop - 2}, {kCrop, kCrop + 2}})
      EXPECT_GT(Difference(out, source, whole, dx, dy), 2 * same) << dx << "," << dy;
  }
}

}  // namespace

// The conversion hook's decorations: a copy of each queued row, drawn into
// every frame of its task; a picture that cannot be read is reported once.
#include "decorate/conversion_decorations.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/temp_dir.h"
#include "tools/bitmaps.h"

using namespace tavo;
using namespace tavo::test;

namespace {

// Builds one hook call for a task: an 8x6 frame filled by FillPattern, and an info whose Bitmap
// points at that frame. Info.Bitmap points into this same object, so a copied THook would still
// point at the original's frame.
struct THook {
  FrameBitmap Frame;
  THookInfo Info;
  explicit THook(int task, int frameNumber = 1) {
    Frame.SetSize(8, 6);
    FillPattern(Frame);
    Info.TaskIndex = task;
    Info.Bitmap = &Frame;
    Info.FrameNumber = frameNumber;
  }
};

// True only when blue, green and red are equal in every pixel. FillPattern's pixel at (0, 0) is
// (b0 g0 r255), so a true result can only mean the hook redrew the frame.
bool Grey(const FrameBitmap& f) {
  for (int y = 0; y < f.Height(); ++y)
    for (int x = 0; x < f.Width(); ++x) {
      const TBgr p = Pixel(f, x, y);
      if (p.B != p.G || p.G != p.R) return false;
    }
  return true;
}

// The row is queued with saturation 0 and then edited. Contains and Find must show the values as
// added. The hook call for frame 7 of task 3 must then turn the whole frame grey, set Update and
// leave StopHook unset.
TEST(ConversionDecorations, DecoratesWithTheRowAsQueued) {
  TConversionDecorations decorations;
  TlvFilesRecord row;
  row.Saturation = 0;
  decorations.Add(3, row);
  row.Saturation = 255;  // edited after Start: the task keeps what it was given
  row.MarkText = "later";
  ASSERT_TRUE(decorations.Contains(3));
  EXPECT_EQ(decorations.Find(3)->Values().Saturation, 0);
  EXPECT_TRUE(decorations.Find(3)->Values().MarkText.empty());

  THook hook(3, 7);
  // Update is cleared first, so the check after the call shows that the hook itself set it.
  hook.Info.Update = false;
  decorations.HandleCustomHook(&hook.Info);
  EXPECT_TRUE(hook.Info.Update);
  EXPECT_FALSE(hook.Info.StopHook);
  EXPECT_TRUE(Grey(hook.Frame));
}

// A row with no decorations adds nothing, and Remove drops task 2. Tasks 0, 2 and 5, and the
// negative index -1, then get no decoration: every pixel stays as it was and Update stays unset.
TEST(ConversionDecorations, TasksWithoutDecorationsKeepTheirPictures) {
  TConversionDecorations decorations;
  decorations.Add(0, TlvFilesRecord{});
  EXPECT_FALSE(decorations.Contains(0));
  TlvFilesRecord row;
  row.Brightness = 100;
  decorations.Add(1, row);
  decorations.Add(2, row);
  decorations.Remove(2);
  for (int task : {0, 2, 5, -1}) {
    THook hook(task);
    const TPixels before = Pixels(hook.Frame);
    decorations.HandleCustomHook(&hook.Info);
    EXPECT_FALSE(hook.Info.Update) << task;
    EXPECT_EQ(Changed(hook.Frame, before), 0) << task;
  }
  // Adding an empty row for a task that already has decorations drops its earlier entry. Clear
  // empties all entries.
  decorations.Add(1, TlvFilesRecord{});  // queued again without decorations
  EXPECT_FALSE(decorations.Contains(1));
  decorations.Add(1, row);
  decorations.Clear();
  EXPECT_FALSE(decorations.Contains(1));
  // The null info and the null bitmap calls are made unchecked, so the test passes as long as they
  // return without throwing.
  decorations.HandleCustomHook(nullptr);
  THook noBitmap(1);
  noBitmap.Info.Bitmap = nullptr;
  decorations.HandleCustomHook(&noBitmap.Info);
}

TEST(ConversionDecorations, UnreadablePictureIsReportedOncePerRun) {
  TTempDir tmp;
  TConversionDecorations decorations;
  TlvFilesRecord row;
  row.Saturation = 0;
  row.MarkImageFile = tmp / "logo.bmp";
  decorations.Add(0, row);
  // Made after the task was queued: the task read the picture when queued.
  ASSERT_TRUE(Solid(4, 4, {0, 0, 255}).save(QString::fromStdString(tmp / "logo.bmp"), "BMP"));

  // Frame number 1 starts a run. The error is thrown on the first frame of each run only, and the
  // later frames of that run pass silently. No frame is drawn on, not even with the grey of
  // saturation 0.
  const struct {
    int FrameNumber;
    bool Raises;
  } frames[] = {{1, true}, {2, false}, {3, false}, {1, true}, {2, false}};
  for (const auto& c : frames) {
    THook hook(0, c.FrameNumber);
    const TPixels before = Pixels(hook.Frame);
    bool raised = false;
    try {
      decorations.HandleCustomHook(&hook.Info);
    } catch (const std::runtime_error& e) {
      raised = true;
      // The message quotes the path and ends with the system's error text for a missing file.
      EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + tmp / "logo.bmp" + "\": No such file or directory");
    }
    EXPECT_EQ(raised, c.Raises) << "frame " << c.FrameNumber;
    EXPECT_FALSE(hook.Info.Update);
    EXPECT_EQ(Changed(hook.Frame, before), 0) << "the frame stays undecorated";
  }
}

}  // namespace

// Frame preparation: deinterlacing, the custom hook, video hook plug-ins and
// the live preview, driven with pictures made by hand.
#include "engine/frame_preparation.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/ffmpeg.h"
#include "media/ffapi.h"
#include "support/engine.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

namespace {

using tavo::FrameBitmap;
using tavo::TFramePreparer;
using tavo::TFramePtr;

// Allocates a frame owned by TFramePtr with a fresh reference-counted buffer, and 0 lets the
// library choose the alignment. A failed allocation is only reported through EXPECT, and the frame
// is still returned.
TFramePtr MakeFrame(AVPixelFormat format, int width, int height) {
  TFramePtr f(ff::av_frame_alloc());
  f->format = format;
  f->width = width;
  f->height = height;
  EXPECT_EQ(ff::av_frame_get_buffer(f.get(), 0), 0);
  return f;
}

const AVPixFmtDescriptor* Desc(const AVFrame* f) { return ff::av_pix_fmt_desc_get(AVPixelFormat(f->format)); }

// Planes 1 and 2 are chroma, narrowed by the format's horizontal shift and rounded up. A 33-wide
// yuv420p frame (shift 1) gets 17-wide chroma planes. Every other plane, alpha included, keeps the
// full width.
int PlaneWidth(const AVFrame* f, int plane) {
  return (plane == 1 || plane == 2) ? AV_CEIL_RSHIFT(f->width, Desc(f)->log2_chroma_w) : f->width;
}
// Same rounding for lines: a 17-line yuv420p frame has 9 chroma lines, while yuv422p (vertical
// shift 0) keeps every line.
int PlaneHeight(const AVFrame* f, int plane) {
  return (plane == 1 || plane == 2) ? AV_CEIL_RSHIFT(f->height, Desc(f)->log2_chroma_h) : f->height;
}
// Bytes of picture in each line of a plane (not the padding).
int RowBytes(const AVFrame* f, int plane) {
  // Called with no alignment, this gives the bare line length, for example 525 for bgr24 at width
  // 175, whatever padding linesize adds.
  int sizes[4] = {};
  ff::av_image_fill_linesizes(sizes, AVPixelFormat(f->format), f->width);
  return sizes[plane];
}

// Counts the leading non-null data pointers, at most four, so packed formats give 1 and yuva420p
// gives 4.
int PlaneCount(const AVFrame* f) {
  int n = 0;
  while (n < 4 && f->data[n]) ++n;
  return n;
}

// Every plane filled with one value.
void Fill(AVFrame* f, uint8_t value) {
  // Only RowBytes per line is written, so padding keeps whatever the allocator left. Pixels reads
  // the same span, so before/after comparisons never depend on padding.
  for (int p = 0; p < PlaneCount(f); ++p)
    for (int y = 0; y < PlaneHeight(f, p); ++y) std::memset(f->data[p] + y * f->linesize[p], value, RowBytes(f, p));
}

// The picture bytes, plane after plane, without padding.
std::vector<uint8_t> Pixels(const AVFrame* f) {
  // Copies each line's picture bytes in plane order, so two frames with different linesize still
  // compare equal when their pictures match.
  std::vector<uint8_t> out;
  for (int p = 0; p < PlaneCount(f); ++p)
    for (int y = 0; y < PlaneHeight(f, p); ++y) {
      const uint8_t* row = f->data[p] + y * f->linesize[p];
      out.insert(out.end(), row, row + RowBytes(f, p));
    }
  return out;
}

// The bitmap holds 3 bytes per pixel in blue, green, red order, so (0, 0, 255) paints pure red.
void PaintBitmap(FrameBitmap& b, uint8_t blue, uint8_t green, uint8_t red) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      b.Row(y)[3 * x] = blue;
      b.Row(y)[3 * x + 1] = green;
      b.Row(y)[3 * x + 2] = red;
    }
}

// Fails when any byte of a plane is further than tolerance from the value.
void ExpectPlaneNear(const AVFrame* f, int plane, int value, int tolerance, int bytesPerPixel = 1, int byte = 0) {
  // Keeps only the largest deviation, giving one message per plane. bytesPerPixel and byte pick
  // one channel of a packed pixel: (3, 2) reads the red byte of bgr24.
  int worst = 0;
  for (int y = 0; y < PlaneHeight(f, plane); ++y)
    for (int x = 0; x < PlaneWidth(f, plane); ++x) {
      const int v = f->data[plane][y * f->linesize[plane] + x * bytesPerPixel + byte];
      worst = std::max(worst, std::abs(v - value));
    }
  EXPECT_LE(worst, tolerance) << "plane " << plane << " byte " << byte << " expected " << value;
}

// Returns the text the test plug-in exposes through TestHookEvents. When the module or the symbol
// is missing, it returns a bracketed marker, so a failing assertion still prints something
// readable.
std::string HookEvents(const char* module) {
  void* h = dlopen(module, RTLD_NOW | RTLD_LOCAL);
  if (!h) return "<not loaded>";
  auto events = reinterpret_cast<const char* (*)()>(dlsym(h, "TestHookEvents"));
  std::string text = events ? events() : "<no events>";
  dlclose(h);
  return text;
}

// Runs in every SetUp so that events logged by earlier tests cannot satisfy the find() checks of
// later ones.
void ClearHookEvents(const char* module) {
  void* h = dlopen(module, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  reinterpret_cast<void (*)()>(dlsym(h, "TestHookClearEvents"))();
  dlclose(h);
}

// Three builds of the test plug-in. The NoProcess and NoConfigure builds lack the entry point
// their names suggest, as the messages HookErrorTest expects show.
const std::string kHook = TAVO_TEST_VIDEO_HOOK;
const std::string kHookNoProcess = TAVO_TEST_VIDEO_HOOK_NO_PROCESS;
const std::string kHookNoConfigure = TAVO_TEST_VIDEO_HOOK_NO_CONFIGURE;

class FramePreparationTest : public EngineTest {
 protected:
  // After a fatal failure in the engine setup, the job may be unusable, so no preparer is built
  // and the test body's assertions fail instead.
  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    // Tests change the job's handlers and options after this point and expect the preparer to see
    // them on each call.
    preparer_ = std::make_unique<TFramePreparer>(Job());
    for (const auto* m : {&kHook, &kHookNoProcess, &kHookNoConfigure}) ClearHookEvents(m->c_str());
  }
  TFramePreparer& Prep() { return *preparer_; }
  // An output made while the job's custom hook is on asks for the hook.
  void RequestHook(bool on = true) {
    if (!on || requested_) return;
    requested_ = true;
    Job().SetCustomHook(true);
    ASSERT_TRUE(Job().AddInputFile(Fixture("clip.mp4")));
    ASSERT_GE(Job().AddOutputFile(tmp_ / "hooked.avi"), 1) << Job().LastErrMsg();
  }
  // A handler that paints the whole bitmap and counts its calls.
  void PaintWith(uint8_t blue, uint8_t green, uint8_t red) {
    RequestHook();
    Job().OnCustomHook = [this, blue, green, red](tavo::TCustomFFmpeg&, FrameBitmap& b, bool&, bool&, int64_t, int) {
      ++hookCalls_;
      PaintBitmap(b, blue, green, red);
    };
  }

  TTempDir tmp_;
  TLogCapture log_;
  std::unique_ptr<TFramePreparer> preparer_;
  // Incremented by the handlers the tests install; tests that make a new preparer reset it by
  // hand.
  int hookCalls_ = 0;
  // Stays true for the whole test, so a job never gets a second hooked output.
  bool requested_ = false;
};

// --- custom hook ---

struct TRedCase {
  const char* Name;
  AVPixelFormat Format;
  int Width, Height;
  bool Planar;                 // Pixel[i] is plane i's value; else one packed pixel
  // For planar YUV cases, the Y, U and V values of pure red, with Tolerance for rounding through
  // RGB. For packed cases, the bytes of one pixel in memory order (B, G, R or R, G, B, A),
  // compared exactly.
  std::vector<int> Pixel;
  int Tolerance;
  friend void PrintTo(const TRedCase& c, std::ostream* os) { *os << c.Name; }
};

class CustomHookRedTest : public FramePreparationTest, public ::testing::WithParamInterface<TRedCase> {};

// The handler checks that it got the gray frame as RGB, with its three channels within 2 of each
// other, before painting it red. The frame must come back with the same size and format, holding
// red in its own layout.
TEST_P(CustomHookRedTest, PaintedBitmapLandsInThePicture) {
  const TRedCase& c = GetParam();
  int seenWidth = 0, seenHeight = 0, seenGrayError = 0;
  RequestHook();
  Job().OnCustomHook = [&](tavo::TCustomFFmpeg&, FrameBitmap& b, bool&, bool&, int64_t, int) {
    seenWidth = b.Width();
    seenHeight = b.Height();
    // The middle pixel: the row at half height, offset by 3 bytes per pixel for half the width.
    const uint8_t* mid = b.Row(b.Height() / 2) + 3 * (b.Width() / 2);
    seenGrayError = std::max(std::abs(mid[0] - mid[1]), std::abs(mid[1] - mid[2]));
    PaintBitmap(b, 0, 0, 255);
  };
  auto frame = MakeFrame(c.Format, c.Width, c.Height);
  Fill(frame.get(), 128);
  ASSERT_TRUE(Prep().Active());
  Prep().Prepare(frame.get(), 0);

  EXPECT_EQ(seenWidth, c.Width);
  EXPECT_EQ(seenHeight, c.Height);
  EXPECT_LE(seenGrayError, 2) << "the handler did not see the gray picture";
  EXPECT_EQ(frame->width, c.Width);
  EXPECT_EQ(frame->height, c.Height);
  EXPECT_EQ(frame->format, c.Format);
  // Planar cases check each plane against one value. Packed cases check each byte position within
  // the pixel across plane 0.
  if (c.Planar) {
    for (size_t p = 0; p < c.Pixel.size(); ++p) ExpectPlaneNear(frame.get(), int(p), c.Pixel[p], c.Tolerance);
  } else {
    for (size_t i = 0; i < c.Pixel.size(); ++i)
      ExpectPlaneNear(frame.get(), 0, c.Pixel[i], c.Tolerance, int(c.Pixel.size()), int(i));
  }
}

// The odd 33x17 size tests rounded chroma planes. The bgr24 widths give 3-byte lines that do not
// fill an aligned linesize, so padding must be skipped in both directions. rgba expects alpha 255
// after the round trip.
INSTANTIATE_TEST_SUITE_P(
    Formats, CustomHookRedTest,
    ::testing::Values(TRedCase{"yuv420p", AV_PIX_FMT_YUV420P, 64, 48, true, {81, 90, 240}, 3},
                      TRedCase{"yuv420p_odd", AV_PIX_FMT_YUV420P, 33, 17, true, {81, 90, 240}, 3},
                      TRedCase{"yuv422p", AV_PIX_FMT_YUV422P, 32, 16, true, {81, 90, 240}, 3},
                      TRedCase{"bgr24", AV_PIX_FMT_BGR24, 64, 48, false, {0, 0, 255}, 0},
                      TRedCase{"bgr24_width_175", AV_PIX_FMT_BGR24, 175, 20, false, {0, 0, 255}, 0},
                      TRedCase{"bgr24_padded_lines", AV_PIX_FMT_BGR24, 50, 10, false, {0, 0, 255}, 0},
                      TRedCase{"rgba", AV_PIX_FMT_RGBA, 32, 16, false, {255, 0, 0, 255}, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

// Each call gets the job itself as sender, stop starting false and update starting true. The
// picture number counts from 1 and follows DecodedPictures.
TEST_F(FramePreparationTest, HandlerGetsTimestampAndPictureCount) {
  std::vector<std::pair<int64_t, int>> calls;
  RequestHook();
  Job().OnCustomHook = [&](tavo::TCustomFFmpeg& sender, FrameBitmap&, bool& stop, bool& update, int64_t pts, int n) {
    EXPECT_EQ(&sender, &Job());
    EXPECT_FALSE(stop);
    EXPECT_TRUE(update);
    calls.push_back({pts, n});
  };
  auto frame = MakeFrame(AV_PIX_FMT_YUV420P, 16, 16);
  Fill(frame.get(), 100);
  for (int64_t pts : {40000, 80000, 120000}) Prep().Prepare(frame.get(), pts);
  EXPECT_EQ(calls, (std::vector<std::pair<int64_t, int>>{{40000, 1}, {80000, 2}, {120000, 3}}));
  EXPECT_EQ(Prep().DecodedPictures(), 3);
}

struct TNoWriteCase {
  const char* Name;
  AVPixelFormat Format;
  bool Throw;  // else clears update
  friend void PrintTo(const TNoWriteCase& c, std::ostream* os) { *os << c.Name; }
};

class CustomHookNoWriteTest : public FramePreparationTest, public ::testing::WithParamInterface<TNoWriteCase> {};

// Clearing update and throwing both discard the painted bitmap, so the frame keeps its bytes over
// two calls. Hooking stays active, and only the throwing case logs the message.
TEST_P(CustomHookNoWriteTest, FrameStaysAsItWasAndHookGoesOn) {
  const TNoWriteCase& c = GetParam();
  RequestHook();
  Job().OnCustomHook = [&](tavo::TCustomFFmpeg&, FrameBitmap& b, bool&, bool& update, int64_t, int) {
    ++hookCalls_;
    PaintBitmap(b, 0, 0, 255);
    if (c.Throw) throw std::runtime_error("boom");
    update = false;
  };
  auto frame = MakeFrame(c.Format, 32, 16);
  Fill(frame.get(), 77);
  const auto before = Pixels(frame.get());
  Prep().Prepare(frame.get(), 0);
  EXPECT_EQ(Pixels(frame.get()), before);
  Prep().Prepare(frame.get(), 40000);
  EXPECT_EQ(Pixels(frame.get()), before);
  EXPECT_EQ(hookCalls_, 2);
  EXPECT_TRUE(Prep().Active());
  EXPECT_EQ(log_.Contains("Error occurs OnCustomHook: boom", tavo::llError), c.Throw);
}

INSTANTIATE_TEST_SUITE_P(Cases, CustomHookNoWriteTest,
                         ::testing::Values(TNoWriteCase{"update_false_yuv", AV_PIX_FMT_YUV420P, false},
                                           TNoWriteCase{"update_false_bgr", AV_PIX_FMT_BGR24, false},
                                           TNoWriteCase{"throws_yuv", AV_PIX_FMT_YUV420P, true},
                                           TNoWriteCase{"throws_bgr", AV_PIX_FMT_BGR24, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A thrown value that is not a std::exception is caught as well, and the log line then carries no
// text after the colon.
TEST_F(FramePreparationTest, ThrowingSomethingElseIsCaughtToo) {
  RequestHook();
  Job().OnCustomHook = [](tavo::TCustomFFmpeg&, FrameBitmap&, bool&, bool&, int64_t, int) { throw 42; };
  auto frame = MakeFrame(AV_PIX_FMT_YUV420P, 16, 16);
  Fill(frame.get(), 50);
  const auto before = Pixels(frame.get());
  EXPECT_NO_THROW(Prep().Prepare(frame.get(), 0));
  EXPECT_EQ(Pixels(frame.get()), before);
  EXPECT_TRUE(log_.Contains("Error occurs OnCustomHook: "));
}

// Setting stop still writes the frame it was set on. Later frames are left alone and the handler
// is not called again, but every Prepare, the first included, still counts a picture: 4 in all.
TEST_F(FramePreparationTest, StopOnFirstCallWritesThatFrameAndEndsHooking) {
  RequestHook();
  Job().OnCustomHook = [&](tavo::TCustomFFmpeg&, FrameBitmap& b, bool& stop, bool&, int64_t, int) {
    ++hookCalls_;
    PaintBitmap(b, 0, 0, 255);
    stop = true;
  };
  auto first = MakeFrame(AV_PIX_FMT_BGR24, 16, 8);
  Fill(first.get(), 128);
  Prep().Prepare(first.get(), 0);
  // Byte 2 of each bgr24 pixel is red (255) and byte 0 is blue (0), with no tolerance because the
  // frame is already BGR.
  ExpectPlaneNear(first.get(), 0, 255, 0, 3, 2);
  ExpectPlaneNear(first.get(), 0, 0, 0, 3, 0);

  auto next = MakeFrame(AV_PIX_FMT_BGR24, 16, 8);
  Fill(next.get(), 128);
  for (int i = 0; i < 3; ++i) Prep().Prepare(next.get(), 40000 * (i + 1));
  // With bytesPerPixel 1, every byte of the line, all three channels, must still be the gray 128
  // fill.
  ExpectPlaneNear(next.get(), 0, 128, 0);
  EXPECT_EQ(hookCalls_, 1);
  EXPECT_FALSE(Prep().Active());
  EXPECT_EQ(Prep().DecodedPictures(), 4);
}

struct TInactiveCase {
  const char* Name;
  bool Handler;
  bool Requested;
  friend void PrintTo(const TInactiveCase& c, std::ostream* os) { *os << c.Name; }
};

class CustomHookInactiveTest : public FramePreparationTest, public ::testing::WithParamInterface<TInactiveCase> {};

// Active stays false unless both a handler and a request exist. Prepare then makes no copy (same
// data pointer), changes no byte and still counts the picture.
TEST_P(CustomHookInactiveTest, NothingHappensWithoutHandlerAndRequest) {
  RequestHook(GetParam().Requested);
  if (GetParam().Handler)
    Job().OnCustomHook = [&](tavo::TCustomFFmpeg&, FrameBitmap& b, bool&, bool&, int64_t, int) {
      ++hookCalls_;
      PaintBitmap(b, 0, 0, 255);
    };
  EXPECT_FALSE(Prep().Active());
  auto frame = MakeFrame(AV_PIX_FMT_YUV420P, 16, 16);
  Fill(frame.get(), 60);
  const uint8_t* data = frame->data[0];
  const auto before = Pixels(frame.get());
  Prep().Prepare(frame.get(), 0);
  EXPECT_EQ(frame->data[0], data);
  EXPECT_EQ(Pixels(frame.get()), before);
  EXPECT_EQ(hookCalls_, 0);
  EXPECT_EQ(Prep().DecodedPictures(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, CustomHookInactiveTest,
                         ::testing::Values(TInactiveCase{"no_handler", false, true},
                                           TInactiveCase{"not_requested", true, false},
                                           TInactiveCase{"neither", false, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The av_frame_ref makes the buffer shared and so not writable. The preparer must give frame a
// buffer of its own before writing red, leaving the decoder's copy at 128.
TEST_F(FramePreparationTest, PictureSharedWithTheDecoderIsNotWrittenThrough) {
  PaintWith(0, 0, 255);
  auto frame = MakeFrame(AV_PIX_FMT_YUV420P, 32, 16);
  Fill(frame.get(), 128);
  TFramePtr decoderCopy(ff::av_frame_alloc());
  ASSERT_EQ(ff::av_frame_ref(decoderCopy.get(), frame.get()), 0);
  // Set after the reference so only frame carries it, to check that swapping the buffer keeps the
  // frame's other fields.
  frame->pts = 1234;
  Prep().Prepare(frame.get(), 0);
  ExpectPlaneNear(frame.get(), 0, 81, 3);
  ExpectPlaneNear(decoderCopy.get(), 0, 128, 0);
  EXPECT_EQ(frame->pts, 1234);
}

// The frame points at a vector with no buf[0], so it is not reference-counted. The expected result
// is a newly allocated buffer holding red, with the vector itself untouched.
TEST_F(FramePreparationTest, PictureInForeignMemoryIsCopiedNotWritten) {
  PaintWith(0, 0, 255);
  std::vector<uint8_t> memory(16 * 3 * 8, 128);
  TFramePtr frame(ff::av_frame_alloc());
  frame->format = AV_PIX_FMT_BGR24;
  frame->width = 16;
  frame->height = 8;
  frame->data[0] = memory.data();
  frame->linesize[0] = 16 * 3;
  Prep().Prepare(frame.get(), 0);
  EXPECT_EQ(hookCalls_, 1);
  EXPECT_NE(frame->buf[0], nullptr);
  ExpectPlaneNear(frame.get(), 0, 255, 0, 3, 2);
  EXPECT_EQ(memory, std::vector<uint8_t>(16 * 3 * 8, 128));
}

// NV16 fails on the way into RGB, so the handler never runs (0 calls). PAL8 converts to RGB, so
// the handler runs once, and then fails on the way back. Either way the frame is unchanged, the
// error is logged and later frames are no longer hooked.
TEST_F(FramePreparationTest, ConversionFailuresAreLoggedAndEndHooking) {
  struct {
    const char* Name;
    AVPixelFormat Format;
    const char* Message;
    int CallsOnFirstFrame;
  } cases[] = {
      {"no scaler from nv16", AV_PIX_FMT_NV16, "Cannot initialize the toRGB conversion context", 0},
      {"no scaler back to pal8", AV_PIX_FMT_PAL8, "Cannot initialize the fromRGB conversion context", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new preparer per case, so the first case's disabled hooking does not carry over; the job
    // keeps the single hooked output from the first PaintWith.
    preparer_ = std::make_unique<TFramePreparer>(Job());
    log_.Clear();
    hookCalls_ = 0;
    PaintWith(0, 0, 255);
    auto frame = MakeFrame(c.Format, 16, 8);
    Fill(frame.get(), 90);
    const auto before = Pixels(frame.get());
    Prep().Prepare(frame.get(), 0);
    EXPECT_EQ(Pixels(frame.get()), before);
    EXPECT_TRUE(log_.Contains(c.Message, tavo::llError));
    EXPECT_EQ(hookCalls_, c.CallsOnFirstFrame);
    auto good = MakeFrame(AV_PIX_FMT_YUV420P, 16, 8);
    Fill(good.get(), 90);
    Prep().Prepare(good.get(), 0);
    EXPECT_EQ(hookCalls_, c.CallsOnFirstFrame) << "hooking went on";
    EXPECT_FALSE(Prep().Active());
  }
}

// A bitmap resized to 4x4 no longer matches the frame, so for both packed and planar frames the
// painted result must not be written back.
TEST_F(FramePreparationTest, HandlerResizingTheBitmapLeavesFrameAlone) {
  RequestHook();
  Job().OnCustomHook = [](tavo::TCustomFFmpeg&, FrameBitmap& b, bool&, bool&, int64_t, int) {
    b.SetSize(4, 4);
    PaintBitmap(b, 0, 0, 255);
  };
  for (AVPixelFormat format : {AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P}) {
    auto frame = MakeFrame(format, 64, 32);
    Fill(frame.get(), 10);
    const auto before = Pixels(frame.get());
    Prep().Prepare(frame.get(), 0);
    EXPECT_EQ(Pixels(frame.get()), before);
  }
}

// An empty frame, a zero-height frame, an unknown format and a null pointer never reach the
// handler, and the allocation error is logged. The null pointer is the one call that does not add
// to DecodedPictures, so the count is 3.
TEST_F(FramePreparationTest, UnusablePicturesAreLoggedNotTouched) {
  PaintWith(0, 0, 255);
  TFramePtr empty(ff::av_frame_alloc());  // no picture at all
  Prep().Prepare(empty.get(), 0);
  auto zeroHeight = MakeFrame(AV_PIX_FMT_YUV420P, 16, 16);
  zeroHeight->height = 0;
  Prep().Prepare(zeroHeight.get(), 0);
  auto badFormat = MakeFrame(AV_PIX_FMT_YUV420P, 16, 16);
  badFormat->format = 100000;
  Prep().Prepare(badFormat.get(), 0);
  Prep().Prepare(nullptr, 0);
  EXPECT_EQ(hookCalls_, 0);
  EXPECT_TRUE(log_.Contains("hook buf malloc error.", tavo::llError));
  EXPECT_EQ(Prep().DecodedPictures(), 3);
}

// --- deinterlacing ---

struct TDeinterlaceCase {
  const char* Name;
  AVPixelFormat Format;
  int Width, Height;
  friend void PrintTo(const TDeinterlaceCase& c, std::ostream* os) { *os << c.Name; }
};

class DeinterlaceTest : public FramePreparationTest, public ::testing::WithParamInterface<TDeinterlaceCase> {};

// Even lines 200, odd lines 40 in every plane: the two fields of a moving edge.
void FillFields(AVFrame* f) {
  // Lines are counted per plane, so chroma planes alternate too, each by its own line number.
  for (int p = 0; p < PlaneCount(f); ++p)
    for (int y = 0; y < PlaneHeight(f, p); ++y)
      std::memset(f->data[p] + y * f->linesize[p], y % 2 ? 40 : 200, RowBytes(f, p));
}

TEST_P(DeinterlaceTest, AlternatingLinesBecomeSmooth) {
  const TDeinterlaceCase& c = GetParam();
  // Turned on after the preparer exists; this alone, with no hook, must make Active true.
  Job().OptionState().DoDeinterlace = true;
  ASSERT_TRUE(Prep().Active());
  auto frame = MakeFrame(c.Format, c.Width, c.Height);
  FillFields(frame.get());
  Prep().Prepare(frame.get(), 0);
  EXPECT_EQ(frame->width, c.Width);
  EXPECT_EQ(frame->height, c.Height);
  EXPECT_FALSE(log_.Contains("Deinterlacing failed."));
  for (int p = 0; p < PlaneCount(frame.get()); ++p) {
    const int lines = PlaneHeight(frame.get(), p);
    for (int y = 0; y < lines; ++y) {
      // (-1 4 2 4 -1)/8 weighs the odd lines' own field 0 and the other 8:
      // inside, an odd line becomes 200; at the edges the missing lines repeat
      // the first or last one: 180 next to an edge line, 120 on a last line.
      const int expected = y % 2 == 0        ? 200
                           : y == lines - 1 ? 120
                           : y == 1 || y == lines - 2 ? 180
                                                       : 200;
      const uint8_t* row = frame->data[p] + y * frame->linesize[p];
      for (int x = 0; x < PlaneWidth(frame.get(), p); ++x)
        ASSERT_EQ(row[x], expected) << "plane " << p << " line " << y << " column " << x;
    }
  }
}

// Only 8-bit planar layouts: full-range yuvj, quarter-width 411 chroma, an alpha plane that is
// filtered too (yuva420p has 4 planes), and single-plane gray.
INSTANTIATE_TEST_SUITE_P(Formats, DeinterlaceTest,
                         ::testing::Values(TDeinterlaceCase{"yuv420p", AV_PIX_FMT_YUV420P, 64, 48},
                                           TDeinterlaceCase{"yuv420p_odd", AV_PIX_FMT_YUV420P, 35, 21},
                                           TDeinterlaceCase{"yuvj420p", AV_PIX_FMT_YUVJ420P, 32, 16},
                                           TDeinterlaceCase{"yuv422p", AV_PIX_FMT_YUV422P, 32, 12},
                                           TDeinterlaceCase{"yuv444p", AV_PIX_FMT_YUV444P, 16, 8},
                                           TDeinterlaceCase{"yuv411p", AV_PIX_FMT_YUV411P, 32, 8},
                                           TDeinterlaceCase{"yuva420p", AV_PIX_FMT_YUVA420P, 16, 8},
                                           TDeinterlaceCase{"gray8", AV_PIX_FMT_GRAY8, 16, 10}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FramePreparationTest, DeinterlaceClipsToTheByteRange) {
  Job().OptionState().DoDeinterlace = true;
  struct {
    int Lines[8];
    int Expected[8];
  } cases[] = {
      // A lone bright odd line pulls the odd lines two away below zero.
      {{0, 0, 0, 255, 0, 0, 0, 0}, {0, 0, 0, 64, 0, 0, 0, 0}},
      // Bright all round pushes that line above 255.
      {{255, 0, 255, 255, 255, 0, 255, 0}, {255, 191, 255, 255, 255, 223, 255, 128}},
  };
  for (const auto& c : cases) {
    auto frame = MakeFrame(AV_PIX_FMT_GRAY8, 8, 8);
    for (int y = 0; y < 8; ++y) std::memset(frame->data[0] + y * frame->linesize[0], c.Lines[y], 8);
    Prep().Prepare(frame.get(), 0);
    // Column 5 is one interior column; every column holds the same value, so one stands for all.
    for (int y = 0; y < 8; ++y) EXPECT_EQ(frame->data[0][y * frame->linesize[0] + 5], c.Expected[y]) << "line " << y;
  }
}

// Packed, semi-planar, 10-bit and palette frames are refused: each is logged and left byte for
// byte as it was.
TEST_F(FramePreparationTest, DeinterlaceRefusesOtherFormats) {
  Job().OptionState().DoDeinterlace = true;
  for (AVPixelFormat format : {AV_PIX_FMT_BGR24, AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_PAL8}) {
    SCOPED_TRACE(ff::av_get_pix_fmt_name(format));
    log_.Clear();
    auto frame = MakeFrame(format, 16, 8);
    FillFields(frame.get());
    const auto before = Pixels(frame.get());
    Prep().Prepare(frame.get(), 0);
    EXPECT_EQ(Pixels(frame.get()), before);
    EXPECT_TRUE(log_.Contains("Deinterlacing failed.", tavo::llError));
  }
}

// Deinterlacing runs before the hook: row 3 of the bitmap already reads 200, not the 40 of its
// field. Clearing update keeps the bitmap out of the frame.
TEST_F(FramePreparationTest, HookSeesTheDeinterlacedPicture) {
  Job().OptionState().DoDeinterlace = true;
  RequestHook();
  int oddLine = -1, evenLine = -1;
  Job().OnCustomHook = [&](tavo::TCustomFFmpeg&, FrameBitmap& b, bool&, bool& update, int64_t, int) {
    evenLine = b.Row(2)[0];
    oddLine = b.Row(3)[0];
    update = false;
  };
  auto frame = MakeFrame(AV_PIX_FMT_GRAY8, 16, 8);
  FillFields(frame.get());
  Prep().Prepare(frame.get(), 0);
  EXPECT_EQ(evenLine, 200);
  EXPECT_EQ(oddLine, 200) << "the odd line still holds the other field";
}

// --- video hook plug-ins ---

TEST_F(FramePreparationTest, PluginProcessesEveryPicture) {
  // "module|arg" passes "90" to the plug-in, which writes 90 into the luma plane and leaves chroma
  // at 128.
  Prep().AddVideoHooks({kHook + "|90"});
  ASSERT_TRUE(Prep().Active());
  auto frame = MakeFrame(AV_PIX_FMT_YUV420P, 32, 16);
  Fill(frame.get(), 128);
  Prep().Prepare(frame.get(), 1234);
  ExpectPlaneNear(frame.get(), 0, 90, 0);
  ExpectPlaneNear(frame.get(), 1, 128, 0);
  // The event line carries the pixel format as its enum number, then the frame size and the pts
  // given to Prepare.
  const std::string process = "process 90 fmt=" + std::to_string(AV_PIX_FMT_YUV420P) + " 32x16 pts=1234\n";
  EXPECT_NE(HookEvents(kHook.c_str()).find(process), std::string::npos) << HookEvents(kHook.c_str());
}

// With "own", the plug-in puts its result in a plane of its own. The preparer must bring that into
// the frame, while the buffer shared with decoderCopy keeps 128.
TEST_F(FramePreparationTest, PluginResultInItsOwnPlaneReachesThePicture) {
  Prep().AddVideoHooks({kHook + "|55|own"});
  auto frame = MakeFrame(AV_PIX_FMT_YUV420P, 30, 10);
  Fill(frame.get(), 128);
  TFramePtr decoderCopy(ff::av_frame_alloc());
  ASSERT_EQ(ff::av_frame_ref(decoderCopy.get(), frame.get()), 0);
  Prep().Prepare(frame.get(), 0);
  ExpectPlaneNear(frame.get(), 0, 55, 0);
  ExpectPlaneNear(frame.get(), 1, 128, 0);
  ExpectPlaneNear(decoderCopy.get(), 0, 128, 0);
}

struct TSplitCase {
  const char* Name;
  std::string Suffix;  // after the module's file name
  std::string Args;    // what Configure saw after argv[0]
  friend void PrintTo(const TSplitCase& c, std::ostream* os) { *os << c.Name; }
};

class HookSplitTest : public FramePreparationTest, public ::testing::WithParamInterface<TSplitCase> {};

// The plug-in logs argc, each argv item in brackets, and end=null for the pointer after the last
// item.
TEST_P(HookSplitTest, ConfigureGetsTheItems) {
  Prep().AddVideoHooks({kHook + GetParam().Suffix});
  const std::string events = HookEvents(kHook.c_str());
  EXPECT_NE(events.find("configure " + GetParam().Args + " end=null\n"), std::string::npos) << events;
}

// After a bar, items split only at bars and keep their spaces; otherwise they split at runs of
// spaces. Empty items between bars are dropped, so "|3||4|" gives two arguments.
INSTANTIATE_TEST_SUITE_P(
    Texts, HookSplitTest,
    ::testing::Values(TSplitCase{"bars_keep_spaces", "|12 x|y z", "argc=3 [" + kHook + "] [12 x] [y z]"},
                      TSplitCase{"spaces_separate", " 12  x y", "argc=4 [" + kHook + "] [12] [x] [y]"},
                      TSplitCase{"module_alone", "", "argc=1 [" + kHook + "]"},
                      TSplitCase{"empty_bar_items", "|3||4|", "argc=3 [" + kHook + "] [3] [4]"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Both hooks write luma, so the 22 left in the frame shows they ran in list order. Destroying the
// preparer must release them in that same order.
TEST_F(FramePreparationTest, HooksRunAndReleaseInListOrder) {
  Prep().AddVideoHooks({kHook + "|11", kHook + " 22"});
  auto frame = MakeFrame(AV_PIX_FMT_YUV420P, 16, 8);
  Prep().Prepare(frame.get(), 5);
  ExpectPlaneNear(frame.get(), 0, 22, 0);
  preparer_.reset();
  const std::string events = HookEvents(kHook.c_str());
  const size_t p11 = events.find("process 11"), p22 = events.find("process 22");
  const size_t r11 = events.find("release 11\n"), r22 = events.find("release 22\n");
  ASSERT_NE(p11, std::string::npos) << events;
  ASSERT_NE(r22, std::string::npos) << events;
  EXPECT_LT(p11, p22);
  EXPECT_LT(p22, r11);
  EXPECT_LT(r11, r22);
}

// A module without Configure still loads and processes when no arguments follow its name; the
// plug-in writes 7 into the gray plane.
TEST_F(FramePreparationTest, PluginWithoutConfigureTakesNoArguments) {
  Prep().AddVideoHooks({kHookNoConfigure});
  auto frame = MakeFrame(AV_PIX_FMT_GRAY8, 8, 4);
  Prep().Prepare(frame.get(), 0);
  ExpectPlaneNear(frame.get(), 0, 7, 0);
  preparer_.reset();
  EXPECT_NE(HookEvents(kHookNoConfigure.c_str()).find("release -\n"), std::string::npos);
}

struct THookErrorCase {
  const char* Name;
  std::string Text;
  std::string Logged;  // the library-level error line, "" for none
  friend void PrintTo(const THookErrorCase& c, std::ostream* os) { *os << c.Name; }
};

class HookErrorTest : public FramePreparationTest, public ::testing::WithParamInterface<THookErrorCase> {};

// Each failure raises the same text, naming the spec as given, and leaves the preparer inactive.
TEST_P(HookErrorTest, AdditionFailsWithTheDocumentedTexts) {
  const THookErrorCase& c = GetParam();
  EXPECT_EQ(RaisedBy([&] { Prep().AddVideoHooks({c.Text}); }), "Failed to add video hook function: " + c.Text);
  if (!c.Logged.empty()) {
    EXPECT_TRUE(log_.Contains(c.Logged, tavo::llError)) << c.Logged;
  }
  EXPECT_FALSE(Prep().Active());
}

// Empty and bars-only specs fail without any library-level log line, as does a missing file, whose
// logged text MissingModuleLogsTheSystemError checks.
INSTANTIATE_TEST_SUITE_P(
    Cases, HookErrorTest,
    ::testing::Values(
        THookErrorCase{"missing_file", "/nonexistent/dir/hook.so|1", ""},
        THookErrorCase{"no_process", kHookNoProcess + "|1", "Failed to find Process entrypoint in " + kHookNoProcess},
        THookErrorCase{"no_configure_with_args", kHookNoConfigure + "|1",
                       "Failed to find Configure entrypoint in " + kHookNoConfigure},
        THookErrorCase{"configure_fails", kHook + "|1|fail", "Failed to Configure " + kHook},
        THookErrorCase{"empty", "", ""}, THookErrorCase{"only_bars", "||", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

// The loader's own error text for the missing file must reach the log.
TEST_F(FramePreparationTest, MissingModuleLogsTheSystemError) {
  EXPECT_NE(RaisedBy([&] { Prep().AddVideoHooks({"/nonexistent/dir/hook.so"}); }), "");
  EXPECT_TRUE(log_.Contains("/nonexistent/dir/hook.so: cannot open shared object file"));
}

// With the custom hook active, the plug-in is never run. Setting stop on the first call ends both,
// so the second Prepare leaves the frame at 128.
TEST_F(FramePreparationTest, CustomHookTakesPrecedenceOverPlugins) {
  Prep().AddVideoHooks({kHook + "|90"});
  RequestHook();
  Job().OnCustomHook = [&](tavo::TCustomFFmpeg&, FrameBitmap&, bool& stop, bool& update, int64_t, int) {
    ++hookCalls_;
    update = false;
    stop = true;
  };
  auto frame = MakeFrame(AV_PIX_FMT_YUV420P, 16, 8);
  Fill(frame.get(), 128);
  Prep().Prepare(frame.get(), 0);
  Prep().Prepare(frame.get(), 0);
  ExpectPlaneNear(frame.get(), 0, 128, 0);
  EXPECT_EQ(hookCalls_, 1);
  EXPECT_EQ(HookEvents(kHook.c_str()).find("process"), std::string::npos);
  EXPECT_FALSE(Prep().Active()) << "stopping the hook stops the plug-ins too";
}

// --- preview ---

TFramePtr RedPicture(int width = 32, int height = 16) {
  // Red sits in byte 2 of each BGR pixel, the byte that TFakeWindow and CountEvents read from
  // bitmap row 0.
  auto f = MakeFrame(AV_PIX_FMT_BGR24, width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* px = f->data[0] + y * f->linesize[0] + 3 * x;
      px[0] = 0, px[1] = 0, px[2] = 255;
    }
  return f;
}

// Counters held outside the fake windows, so they survive each window's destruction and tests can
// read them afterwards.
struct TWindowLog {
  int Created = 0;
  int Shows = 0;
  int Destroyed = 0;
  int ShowsBeforeClose = 1000;  // Show reports the window closed after this many
  std::function<void()> DuringShow;
};

// Counts its construction and destruction in the shared TWindowLog, and asserts that each shown
// bitmap has red in the first pixel.
class TFakeWindow : public tavo::IPreviewWindow {
 public:
  explicit TFakeWindow(TWindowLog& log) : log_(log) { ++log_.Created; }
  ~TFakeWindow() override { ++log_.Destroyed; }
  bool Show(FrameBitmap& bitmap, int, int64_t) override {
    EXPECT_EQ(bitmap.Row(0)[2], 255);
    if (log_.DuringShow) log_.DuringShow();
    // Reports the window closed once Shows passes ShowsBeforeClose: with 2, the third Show returns
    // false.
    return ++log_.Shows <= log_.ShowsBeforeClose;
  }

 private:
  TWindowLog& log_;
};

class PreviewTest : public FramePreparationTest {
 protected:
  void SetUp() override {
    FramePreparationTest::SetUp();
    if (HasFatalFailure()) return;
    Job().PreviewInterval = -1;  // every picture, unless a test says otherwise
  }
  void UseWindows() {
    // Each window the preparer asks for reports to windows_, so tests can count creations and
    // destructions.
    Job().PreviewWindowFactory = [this] { return std::make_unique<TFakeWindow>(windows_); };
  }
  void CountEvents() {
    // Keeps the pts and picture number of each event and the red byte of the first pixel.
    Job().OnPreview = [this](tavo::TCustomFFmpeg&, FrameBitmap& b, int64_t pts, int n) {
      events_.push_back({pts, n});
      lastRed_ = b.Row(0)[2];
    };
  }
  TWindowLog windows_;
  std::vector<std::pair<int64_t, int>> events_;
  int lastRed_ = -1;
};

// With a one-hour interval, only the first Preview fires. Its picture number is 2, the count of
// the two Prepare calls, and its pts is 7 from i = 0.
TEST_F(PreviewTest, EventAtMostOncePerInterval) {
  Job().PreviewInterval = int64_t(3600) * 1000000;
  CountEvents();
  Prep().SetPreviewFlags(tavo::kPreviewEvent);
  auto picture = RedPicture();
  auto frame = MakeFrame(AV_PIX_FMT_YUV420P, 16, 16);
  Prep().Prepare(frame.get(), 0);
  Prep().Prepare(frame.get(), 0);
  for (int i = 0; i < 5; ++i) Prep().Preview(picture.get(), 1000 * i + 7);
  EXPECT_EQ(events_, (std::vector<std::pair<int64_t, int>>{{7, 2}}));
  EXPECT_EQ(lastRed_, 255);
  EXPECT_EQ(Prep().PreviewFlags(), tavo::kPreviewEvent);
}

TEST_F(PreviewTest, EventAgainOnceTheIntervalHasPassed) {
  // The pts values 0, 1 and 2 are only 1 apart, so the 3 ms sleeps between calls, not the pts,
  // must let a 1000 interval pass for all three to fire.
  Job().PreviewInterval = 1000;
  CountEvents();
  Prep().SetPreviewFlags(tavo::kPreviewEvent);
  auto picture = RedPicture();
  for (int i = 0; i < 3; ++i) {
    Prep().Preview(picture.get(), i);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  EXPECT_EQ(events_.size(), 3u);
}

// With no flags, nothing happens; with flags but a null picture, no event fires and no window is
// made.
TEST_F(PreviewTest, NothingWithoutFlagsOrPicture) {
  CountEvents();
  UseWindows();
  auto picture = RedPicture();
  Prep().Preview(picture.get(), 0);
  Prep().SetPreviewFlags(tavo::kPreviewEvent | tavo::kPreviewWindow);
  Prep().Preview(nullptr, 0);
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(windows_.Created, 0);
}

struct TPreviewFailCase {
  const char* Name;
  int Flags;
  bool Event, Factory;
  int FlagsAfter;
  friend void PrintTo(const TPreviewFailCase& c, std::ostream* os) { *os << c.Name; }
};

class PreviewFailureTest : public PreviewTest, public ::testing::WithParamInterface<TPreviewFailCase> {};

// NV16 cannot be converted to RGB, so the preview path being tried loses its bit. With both bits
// and a handler, the event path is the one tried and the window bit stays. Any window made must
// also be destroyed.
TEST_P(PreviewFailureTest, UnconvertiblePictureClearsItsFlag) {
  const TPreviewFailCase& c = GetParam();
  if (c.Event) CountEvents();
  if (c.Factory) UseWindows();
  Prep().SetPreviewFlags(c.Flags);
  auto picture = MakeFrame(AV_PIX_FMT_NV16, 16, 8);
  Prep().Preview(picture.get(), 0);
  EXPECT_EQ(Prep().PreviewFlags(), c.FlagsAfter);
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(windows_.Created, windows_.Destroyed);
  if (c.Event || c.Factory) {
    EXPECT_TRUE(log_.Contains("Cannot initialize the toRGB conversion context", tavo::llError));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewFailureTest,
    ::testing::Values(TPreviewFailCase{"event", tavo::kPreviewEvent, true, false, 0},
                      TPreviewFailCase{"event_keeps_window_bit", tavo::kPreviewEvent | tavo::kPreviewWindow, true,
                                       true, tavo::kPreviewWindow},
                      TPreviewFailCase{"window", tavo::kPreviewWindow, false, true, 0},
                      TPreviewFailCase{"window_without_factory", tavo::kPreviewWindow, false, false, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

// Odd width 175 checks the RGB line layout. The window is made once; the third Show reports it
// closed, which destroys it and clears the bit. The fourth Preview then shows nothing, so Shows
// stays 3.
TEST_F(PreviewTest, WindowMadeOnceAndFreedWhenClosed) {
  UseWindows();
  windows_.ShowsBeforeClose = 2;
  Prep().SetPreviewFlags(tavo::kPreviewWindow);
  auto picture = RedPicture(175, 9);
  Prep().Preview(picture.get(), 0);
  Prep().Preview(picture.get(), 1);
  EXPECT_EQ(windows_.Created, 1);
  EXPECT_EQ(windows_.Destroyed, 0);
  EXPECT_EQ(Prep().PreviewFlags(), tavo::kPreviewWindow);
  Prep().Preview(picture.get(), 2);  // the user closed it
  EXPECT_EQ(windows_.Destroyed, 1);
  EXPECT_EQ(Prep().PreviewFlags(), 0);
  Prep().Preview(picture.get(), 3);
  EXPECT_EQ(windows_.Created, 1);
  EXPECT_EQ(windows_.Shows, 3);
}

// The event bit without an OnPreview handler shows the window instead.
TEST_F(PreviewTest, EventBitWithoutHandlerFallsBackToWindow) {
  UseWindows();
  Prep().SetPreviewFlags(tavo::kPreviewEvent | tavo::kPreviewWindow);
  auto picture = RedPicture();
  Prep().Preview(picture.get(), 0);
  EXPECT_EQ(windows_.Shows, 1);
}

// Adding a bit keeps the window, but clearing the window bit through SetPreviewFlags destroys it
// at once.
TEST_F(PreviewTest, TurningWindowBitOffFreesTheWindow) {
  UseWindows();
  Prep().SetPreviewFlags(tavo::kPreviewWindow);
  auto picture = RedPicture();
  Prep().Preview(picture.get(), 0);
  Prep().SetPreviewFlags(tavo::kPreviewWindow | tavo::kPreviewEvent);
  EXPECT_EQ(windows_.Destroyed, 0);
  Prep().SetPreviewFlags(tavo::kPreviewEvent);
  EXPECT_EQ(windows_.Destroyed, 1);
  EXPECT_EQ(Prep().PreviewFlags(), tavo::kPreviewEvent);
}

TEST_F(PreviewTest, FlagsChangedFromAnotherThreadDuringShow) {
  // The window waits for the main thread; that thread changing the flags at
  // the same moment must not wait for the worker.
  UseWindows();
  // The joined thread makes SetPreviewFlags finish while Preview is still inside Show. Afterwards
  // the bit must be off and the window destroyed.
  windows_.DuringShow = [this] { std::thread([this] { Prep().SetPreviewFlags(0); }).join(); };
  Prep().SetPreviewFlags(tavo::kPreviewWindow);
  auto picture = RedPicture();
  Prep().Preview(picture.get(), 0);
  EXPECT_EQ(Prep().PreviewFlags(), 0);
  EXPECT_EQ(windows_.Destroyed, 1) << "a window of a preview turned off is not kept";
}

// The handler may call SetPreviewFlags from inside the event and then throw. The exception is
// logged, not passed on, and the flag change stays.
TEST_F(PreviewTest, HandlerMayChangeFlagsAndThrow) {
  Job().OnPreview = [this](tavo::TCustomFFmpeg&, FrameBitmap&, int64_t, int) {
    Prep().SetPreviewFlags(0);
    throw std::runtime_error("no preview");
  };
  Prep().SetPreviewFlags(tavo::kPreviewEvent);
  auto picture = RedPicture();
  EXPECT_NO_THROW(Prep().Preview(picture.get(), 0));
  EXPECT_EQ(Prep().PreviewFlags(), 0);
  EXPECT_TRUE(log_.Contains("no preview"));
}

// A factory that throws and a Show that throws both clear the window bit without an exception
// escaping. In the second case, the window made must also be destroyed.
TEST_F(PreviewTest, ThrowingWindowOrFactoryClearsTheBit) {
  Job().PreviewWindowFactory = []() -> std::unique_ptr<tavo::IPreviewWindow> { throw std::runtime_error("no"); };
  Prep().SetPreviewFlags(tavo::kPreviewWindow);
  auto picture = RedPicture();
  EXPECT_NO_THROW(Prep().Preview(picture.get(), 0));
  EXPECT_EQ(Prep().PreviewFlags(), 0);

  UseWindows();
  windows_.DuringShow = [] { throw std::runtime_error("closed"); };
  Prep().SetPreviewFlags(tavo::kPreviewWindow);
  EXPECT_NO_THROW(Prep().Preview(picture.get(), 0));
  EXPECT_EQ(Prep().PreviewFlags(), 0);
  EXPECT_EQ(windows_.Destroyed, 1);
}

}  // namespace

// The decoration renderer on small bitmaps: the lookup tables, each drawing
// step, the layer orders and the crop frame kinds.
#include "decorate/decoration_renderer.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "tools/bitmaps.h"
#include "decorate/colour_tables.h"
#include "decorate/mark_image.h"

using namespace tavo;
using namespace tavo::test;

namespace {

// Checks the decoration steps on small FrameBitmap frames by saving the pixels, calling one step
// and then counting or reading the changed pixels. MakeColourTables and MakeExposureTable are
// checked entry by entry, and AdjustColors and AdjustExposure are checked as those tables applied
// to pixels. BlendMarkImage, DrawMarkText and DrawCropFrame each draw one layer clipped to the
// frame. DecorateFrame and TDecorator run the whole chain: the colour step, then exposure, then
// the layers, with the crop frame drawn over everything. A picture that cannot be read is reported
// by throwing before any pixel changes.
TEST(ColourTables, ContrastExtremes) {
  const struct {
    int Contrast;
    std::vector<std::pair<int, int>> Map;  // value -> CT[value]
  } cases[] = {
      {-100, {{0, 170}, {100, 170}, {170, 170}, {255, 170}}},
      // 100 is computed as 99.
      {100, {{0, 0}, {167, 0}, {168, 43}, {169, 106}, {170, 170}, {171, 234}, {172, 255}, {255, 255}}},
      {0, {{0, 0}, {1, 1}, {128, 128}, {255, 255}}},
      {500, {{167, 0}, {168, 43}, {171, 234}}},  // out of range: held to the limit
  };
  // Brightness and saturation stay at 256, so only the contrast table CT is read. Every contrast
  // maps 170 to 170. At contrast 100 the table jumps from 0 to 255 across inputs 168 to 172.
  for (const auto& c : cases)
    for (const auto& [in, out] : c.Map)
      EXPECT_EQ(MakeColourTables(256, c.Contrast, 256).CT[in], out) << "contrast " << c.Contrast << " at " << in;
}

TEST(ColourTables, ExposureCurves) {
  const struct {
    double Exposure;
    std::vector<std::pair<int, int>> Map;
  } cases[] = {
      {512, {{0, 0}, {1, 8}, {64, 228}, {128, 252}, {200, 255}, {255, 255}}},
      {0, {{0, 0}, {64, 64}, {255, 255}}},
      {-255, {{0, 0}, {128, 0}, {255, 255}}},
      {-1e300, {{0, 0}, {255, 255}}},  // no overflow on a wild value
  };
  // At 512 the shadows rise steeply (1 goes to 8 and 64 to 228). At 0 the table maps each value to
  // itself. At -255, 128 falls to 0. In every case 0 and 255 keep their values.
  for (const auto& c : cases) {
    const TByteTable e = MakeExposureTable(c.Exposure);
    for (const auto& [in, out] : c.Map) EXPECT_EQ(e[in], out) << "exposure " << c.Exposure << " at " << in;
  }
  // At 100 the table never lowers a middle value, and at -100 it never raises one. The two ends
  // are not checked here.
  const TByteTable lift = MakeExposureTable(100), pull = MakeExposureTable(-100);
  for (int i = 1; i < 255; ++i) {
    EXPECT_GE(lift[i], i);
    EXPECT_LE(pull[i], i);
  }
}

TEST(AdjustColors, Pixels) {
  const struct {
    int Brightness, Contrast, Saturation;
    TBgr In, Out;
  } cases[] = {
      {256, 0, 256, {10, 20, 60}, {10, 20, 60}},    // not the neutral triple, yet no change
      {255, 0, 0, {10, 20, 60}, {29, 29, 29}},      // grey: sum div 3, then brightness 255 takes one off
      {256, 0, 0, {10, 20, 60}, {30, 30, 30}},
      {256, 0, 512, {100, 120, 140}, {80, 120, 160}},  // twice the distance from the grey
      {255, -100, 255, {0, 128, 255}, {170, 170, 170}},
      {256, 100, 256, {168, 169, 171}, {43, 106, 234}},
      {256, 100, 256, {0, 167, 255}, {0, 0, 255}},
      {0, 0, 255, {200, 100, 50}, {1, 1, 1}},       // brightness 0: every value to CT[1]
      {512, 0, 255, {0, 100, 200}, {0, 199, 255}},
      {255, 0, -40, {10, 20, 60}, {29, 29, 29}},    // out of range: held to 0
  };
  // Only the middle pixel of three gets the input colour, so its neighbours show whether the step
  // touched pixels outside the one under test. Brightness 512 roughly doubles each value and caps
  // it: 100 becomes 199 and 200 becomes 255.
  for (const auto& c : cases) {
    FrameBitmap f;
    f.SetSize(3, 1);
    SetPixel(f, 1, 0, c.In);
    AdjustColors(f, c.Brightness, c.Contrast, c.Saturation);
    EXPECT_EQ(Pixel(f, 1, 0), c.Out) << c.Brightness << "/" << c.Contrast << "/" << c.Saturation << " gave "
                                     << Text(Pixel(f, 1, 0));
  }
}

TEST(AdjustColors, WholeFrames) {
  FrameBitmap f;
  f.SetSize(37, 11);  // odd width: rows carry padding
  FillPattern(f);
  // The pixels are saved before the neutral call, so the check can show that this triple alters no
  // pixel in any of the 11 padded rows.
  const TPixels before = Pixels(f);
  AdjustColors(f, 256, 0, 256);
  EXPECT_EQ(Changed(f, before), 0);
  // Saturation 0 must then grey every pixel, including the last pixel of each padded row.
  AdjustColors(f, 255, 0, 0);
  for (int y = 0; y < f.Height(); ++y)
    for (int x = 0; x < f.Width(); ++x) {
      const TBgr p = Pixel(f, x, y);
      ASSERT_TRUE(p.B == p.G && p.G == p.R) << x << "," << y << " " << Text(p);
    }
}

TEST(AdjustExposure, Pixels) {
  FrameBitmap f;
  f.SetSize(2, 1);
  SetPixel(f, 0, 0, {0, 1, 64});
  SetPixel(f, 1, 0, {128, 200, 255});
  // Each channel goes through the same table that ExposureCurves checks for 512: 0 stays 0, 1 goes
  // to 8, 64 to 228 and 128 to 252.
  AdjustExposure(f, 512);
  EXPECT_EQ(Pixel(f, 0, 0), (TBgr{0, 8, 228}));
  EXPECT_EQ(Pixel(f, 1, 0), (TBgr{252, 255, 255}));
}

TEST(BlendMarkImage, ClippedAtTheFrameEdge) {
  const struct {
    int W, H, X, Y;
    int Columns, Rows;  // of the blended block
    int Left, Top;      // its first frame pixel
  } cases[] = {
      {100, 50, 600, 400, 40, 50, 600, 400},
      {100, 50, 600, 450, 40, 30, 600, 450},
      {100, 50, 640, 0, 0, 0, 0, 0},
      {100, 50, 0, 480, 0, 0, 0, 0},
      {100, 50, 2000000000, 2000000000, 0, 0, 0, 0},
      {30, 30, -10, -20, 20, 10, 0, 0},  // left of and above the frame: the part inside
      {30, 30, -30, 0, 0, 0, 0, 0},
      {700, 500, 0, 0, 640, 480, 0, 0},
  };
  // The frame is 640 x 480. A 100 x 50 picture at 600,400 keeps 40 columns, and at 600,450 it
  // keeps 30 rows. A picture starting at 640, at 480 or at 2000000000 keeps none.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + " at " + std::to_string(c.X) + "," +
                 std::to_string(c.Y));
    FrameBitmap f;
    f.SetSize(640, 480);
    const TPixels before = Pixels(f);
    // Style 1 at alpha 255 over the black frame gives (1*0 + 255*255) >> 8 = 254, which is why the
    // corners are checked against 254 and not 255.
    BlendMarkImage(f, Solid(c.W, c.H, {255, 255, 255}), c.X, c.Y, 1, 255);
    // Only the pixels of the clipped block change, so the count equals its area.
    EXPECT_EQ(Changed(f, before), c.Columns * c.Rows);
    if (c.Columns == 0) continue;
    EXPECT_EQ(Pixel(f, c.Left, c.Top), (TBgr{254, 254, 254}));
    EXPECT_EQ(Pixel(f, c.Left + c.Columns - 1, c.Top + c.Rows - 1), (TBgr{254, 254, 254}));
  }
}

TEST(BlendMarkImage, Styles) {
  const struct {
    int Style, Alpha;
    TBgr Frame, Picture, Out;
  } cases[] = {
      {1, 0, {100, 100, 100}, {200, 200, 200}, {100, 100, 100}},
      {1, 128, {100, 100, 100}, {200, 200, 200}, {150, 150, 150}},
      {1, 255, {100, 100, 100}, {200, 200, 200}, {199, 199, 199}},
      {1, 255, {0, 0, 0}, {200, 0, 100}, {199, 0, 99}},  // channels stay in their places
      {1, 300, {100, 100, 100}, {200, 200, 200}, {199, 199, 199}},
      {1, -5, {100, 100, 100}, {200, 200, 200}, {100, 100, 100}},
      {2, 0, {200, 10, 77}, {255, 255, 255}, {200, 10, 77}},  // white leaves the frame
      {2, 255, {200, 10, 77}, {0, 0, 0}, {0, 0, 0}},           // black paints black
      {2, 99, {200, 200, 200}, {128, 128, 128}, {100, 100, 100}},
      {0, 99, {200, 200, 200}, {128, 128, 128}, {100, 100, 100}},  // any style but 1 multiplies
  };
  // Style 1 weighs the picture against the frame by alpha: at 128, (128*100 + 128*200) >> 8 = 150.
  // Alpha is held to 0..255, so 300 acts as 255 and -5 as 0. Any other style multiplies instead:
  // grey 128 halves 200 to 100 even at alpha 99.
  for (const auto& c : cases) {
    FrameBitmap f;
    f.SetSize(4, 4);
    Fill(f, [&](int, int) { return c.Frame; });
    // The 2 x 2 picture at 1,1 covers pixels 1 and 2 in each direction, so the corners 0,0 and 3,3
    // must keep the frame colour.
    BlendMarkImage(f, Solid(2, 2, c.Picture), 1, 1, c.Style, c.Alpha);
    EXPECT_EQ(Pixel(f, 2, 2), c.Out) << "style " << c.Style << " alpha " << c.Alpha << " gave "
                                     << Text(Pixel(f, 2, 2));
    EXPECT_EQ(Pixel(f, 0, 0), c.Frame);
    EXPECT_EQ(Pixel(f, 3, 3), c.Frame);
  }
}

TEST(BlendMarkImage, TakesPicturesOfOtherFormats) {
  FrameBitmap f;
  f.SetSize(4, 4);
  QImage argb(2, 2, QImage::Format_ARGB32);
  argb.fill(QColor(10, 20, 30));
  BlendMarkImage(f, argb, 0, 0, 1, 128);
  // QColor(10, 20, 30) is red 10, green 20 and blue 30. Half blended over black, (128*30) >> 8
  // gives blue 15. The pixel lands as B 15, G 10, R 5, so channels are matched by colour and not
  // by byte position.
  EXPECT_EQ(Pixel(f, 1, 1), (TBgr{15, 10, 5}));
}

TEST(BlendMarkImage, TransparencyWeighsEachPixel) {
  // One row of four pixels: opaque, half opaque, nearly transparent and
  // transparent white over a grey frame.
  QImage picture(4, 1, QImage::Format_ARGB32);
  const int opacities[] = {255, 128, 1, 0};
  for (int x = 0; x < 4; ++x) picture.setPixelColor(x, 0, QColor(255, 255, 255, opacities[x]));
  const struct {
    int Style, Alpha;
    uint8_t Expected[4];
  } cases[] = {
      {1, 255, {254, 177, 101, 100}},  // ((256-255)*100 + 255*255) >> 8 = 254, then weighed by opacity
      {1, 128, {177, 139, 100, 100}},  // (128*100 + 128*255) >> 8 = 177
      {2, 0, {100, 100, 100, 100}},    // multiply by white changes nothing
  };
  // After the alpha blend, the pixel's own opacity weighs the result against the frame. At alpha
  // 255 the half-opaque pixel moves 254 toward 100 to give about 100 + 154*128/255 = 177. The
  // nearly and fully transparent pixels leave 100 or 101.
  for (const auto& c : cases) {
    FrameBitmap f;
    f.SetSize(4, 1);
    // Each pixel is written straight into the row as three bytes, all set to grey 100.
    for (int x = 0; x < 4; ++x) f.Row(0)[x * 3] = f.Row(0)[x * 3 + 1] = f.Row(0)[x * 3 + 2] = 100;
    BlendMarkImage(f, picture, 0, 0, c.Style, c.Alpha);
    for (int x = 0; x < 4; ++x)
      EXPECT_NEAR(Pixel(f, x, 0).B, c.Expected[x], 1) << "style " << c.Style << " alpha " << c.Alpha << " x " << x;
  }
}

TEST(ReadMarkImage, EveryPictureFormatQtReads) {
  TTempDir dir;
  QImage opaque(6, 4, QImage::Format_RGB888);
  opaque.fill(QColor(200, 40, 10));
  QImage clear(6, 4, QImage::Format_ARGB32);
  clear.fill(QColor(200, 40, 10, 0));
  const struct {
    const char* Name;
    const char* Format;
    const QImage* Image;
    bool Transparent;
  } cases[] = {{"a.png", "PNG", &clear, true},   {"b.png", "PNG", &opaque, false}, {"c.jpg", "JPEG", &opaque, false},
               {"d.bmp", "BMP", &opaque, false}, {"e.webp", "WEBP", &clear, true}, {"png_named.bmp", "PNG", &clear, true}};
  // png_named.bmp holds PNG data under a .bmp name, so the reader has to go by the content.
  // Pictures with an alpha channel come back as ARGB32 and the others as BGR888.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir / c.Name;
    // JPEG saved at quality 100 still loses a little, so the red and green checks allow 6 steps.
    ASSERT_TRUE(c.Image->save(QString::fromStdString(path), c.Format, 100)) << "no writer for " << c.Format;
    std::string error;
    const QImage read = ReadMarkImage(path, error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(read.size(), QSize(6, 4));
    EXPECT_EQ(read.format(), c.Transparent ? QImage::Format_ARGB32 : QImage::Format_BGR888);
    const QColor pixel = read.pixelColor(2, 2);
    if (c.Transparent) {
      EXPECT_EQ(pixel.alpha(), 0);
    } else {
      EXPECT_NEAR(pixel.red(), 200, 6);
      EXPECT_NEAR(pixel.green(), 40, 6);
    }
  }
  // The open-file filter has to list each of these patterns.
  const QString filter = MarkImageFilter();
  for (const char* ext : {"*.png", "*.jpg", "*.jpeg", "*.bmp", "*.webp"}) EXPECT_TRUE(filter.contains(ext)) << ext;
}

// The box of the pixels that differ from the earlier ones; empty when none.
QRect ChangedBox(const FrameBitmap& f, const TPixels& before) {
  QRect box;
  for (int y = 0; y < f.Height(); ++y)
    for (int x = 0; x < f.Width(); ++x)
      if (ChangedAt(f, before, x, y)) box |= QRect(x, y, 1, 1);
  return box;
}

TEST(DrawMarkText, OneLineInTheFontColourWithoutBackground) {
  const struct {
    uint32_t Colour;
    TBgr Full;
  } cases[] = {{0x0000FF, {0, 0, 255}}, {0xFF0000, {255, 0, 0}}, {0x00FFFF, {0, 255, 255}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Colour);
    FrameBitmap f;
    f.SetSize(200, 60);
    const TPixels before = Pixels(f);
    TMarkFont font;
    font.Size = 20;  // 27 pixels
    font.Color = c.Colour;
    font.Bold = true;
    // Text after the newline must not be drawn, so the changed rows end within 35 of the top at
    // 12.
    DrawMarkText(f, "Mark\nit", font, 10, 12);
    const QRect box = ChangedBox(f, before);
    ASSERT_FALSE(box.isEmpty());
    // One column of slack is allowed to the left of x 10.
    EXPECT_GE(box.left(), 9);
    EXPECT_GE(box.top(), 12);
    EXPECT_LE(box.bottom(), 12 + 35) << "one line only";
    EXPECT_GT(box.width(), 50);
    int full = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x) full += Pixel(f, x, y) == c.Full;
    // More than 40 pixels must carry the full font colour. Fewer than two thirds of the box may
    // change, so no filled background is drawn behind the glyphs.
    EXPECT_GT(full, 40) << "pixels in the font colour";
    EXPECT_LT(Changed(f, before), box.width() * box.height() * 2 / 3) << "the background stays";
  }
}

TEST(DrawMarkText, ClippedAtTheFrameEdge) {
  FrameBitmap f;
  f.SetSize(50, 30);
  const TPixels before = Pixels(f);
  TMarkFont font;
  font.Size = 30;
  font.Color = 0xFFFFFF;
  // At 40,20 on a 50 x 30 frame most of the text falls outside, but the part inside must still be
  // drawn.
  DrawMarkText(f, "WWWW", font, 40, 20);
  const QRect box = ChangedBox(f, before);
  EXPECT_FALSE(box.isEmpty());
  EXPECT_GE(box.left(), 39);
  // Positions at plus and minus 2000000000 must change no pixel, so the box stays the same.
  DrawMarkText(f, "WWWW", font, 2000000000, 5);
  DrawMarkText(f, "WWWW", font, 5, -2000000000);
  EXPECT_EQ(ChangedBox(f, before), box) << "far positions draw nothing";
}

// Columns (on one row) and rows (on one column) the crop frame painted green.
std::pair<std::set<int>, std::set<int>> GreenLines(const FrameBitmap& f, int row, int column) {
  std::set<int> columns, rows;
  // The colour the crop frame paints: green 128, in B, G, R order.
  const TBgr green{0, 128, 0};
  for (int x = 0; x < f.Width(); ++x)
    if (Pixel(f, x, row) == green) columns.insert(x);
  for (int y = 0; y < f.Height(); ++y)
    if (Pixel(f, column, y) == green) rows.insert(y);
  return {columns, rows};
}

TEST(DrawCropFrame, Kinds) {
  const struct {
    TCropFrameKind Kind;
    int Left, Top, Right, Bottom;
    std::set<int> Columns, Rows;  // green on row 15 and on column 20
  } cases[] = {
      {TCropFrameKind::None, 4, 3, 6, 5, {}, {}},
      {TCropFrameKind::Edge, 4, 3, 6, 5, {3, 4, 33, 34}, {2, 3, 24, 25}},
      {TCropFrameKind::Edge, 0, 0, 0, 0, {0, 39}, {0, 29}},  // no crop: a border at the edge
      {TCropFrameKind::Inset, 4, 3, 6, 5, {4, 5, 31, 32}, {3, 4, 22, 23}},
      {TCropFrameKind::Inset, 0, 0, 0, 0, {0, 1, 37, 38}, {0, 1, 27, 28}},
  };
  // From the cases on a 40 x 30 frame, Edge paints columns Left-1 and Left, and Width-Right-1 and
  // Width-Right. With crop 4 and 6 that gives 3, 4, 33 and 34, and with no crop the lines that
  // fall off the frame leave only 0 and 39. Inset paints Left and Left+1, and Width-Right-3 and
  // Width-Right-2.
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.Kind));
    FrameBitmap f;
    f.SetSize(40, 30);
    TlvFilesRecord crop;
    crop.FrameCropLeft = c.Left, crop.FrameCropTop = c.Top, crop.FrameCropRight = c.Right,
    crop.FrameCropBottom = c.Bottom;
    DrawCropFrame(f, crop, c.Kind);
    const auto [columns, rows] = GreenLines(f, 15, 20);
    EXPECT_EQ(columns, c.Columns);
    EXPECT_EQ(rows, c.Rows);
    // The centre pixel stays black, which shows that only an outline is painted.
    if (c.Kind != TCropFrameKind::None) {
      EXPECT_EQ(Pixel(f, 20, 15), (TBgr{})) << "outline only";
    }
  }
}

// Gives each test a temporary directory for picture files. Picture writes a one-colour BMP there
// and returns its path.
class DecorateFrameTest : public ::testing::Test {
 protected:
  // A picture file of one colour.
  std::string Picture(const std::string& name, int w, int h, TBgr c) {
    const std::string path = tmp_ / name;
    EXPECT_TRUE(Solid(w, h, c).save(QString::fromStdString(path), "BMP"));
    return path;
  }
  TTempDir tmp_;
};

TEST_F(DecorateFrameTest, NeutralValuesChangeNothing) {
  // Brightness and saturation at 255 or at 256 both count as neutral, and neither pair may alter a
  // patterned frame of odd width.
  for (const auto& [b, c, s] : {std::tuple{255, 0, 255}, {256, 0, 256}}) {
    FrameBitmap f;
    f.SetSize(33, 9);
    FillPattern(f);
    const TPixels before = Pixels(f);
    TlvFilesRecord v;
    v.Brightness = b, v.Contrast = c, v.Saturation = s;
    DecorateFrame(f, v, TCropFrameKind::None);
    EXPECT_EQ(Changed(f, before), 0) << b << "/" << c << "/" << s;
  }
}

TEST_F(DecorateFrameTest, ColoursThenExposure) {
  FrameBitmap f;
  f.SetSize(2, 1);
  SetPixel(f, 0, 0, {10, 20, 60});
  SetPixel(f, 1, 0, {0, 1, 64});
  TlvFilesRecord v;
  v.Saturation = 0;
  v.Exposure = 512;
  // Saturation 0 greys the first pixel to 29 ((10+20+60)/3 = 30, less one). Only after that is the
  // grey mapped through the 512 exposure table.
  DecorateFrame(f, v, TCropFrameKind::None);
  const TByteTable e = MakeExposureTable(512);
  EXPECT_EQ(Pixel(f, 0, 0), (TBgr{e[29], e[29], e[29]}));
  EXPECT_EQ(Pixel(f, 1, 0), (TBgr{e[20], e[20], e[20]}));  // sum 65 div 3 = 21, less one
  // With saturation 255 the colours stay as they were here, so only the exposure table acts. This
  // matches AdjustExposure.
  v.Saturation = 255;
  SetPixel(f, 1, 0, {0, 1, 64});
  DecorateFrame(f, v, TCropFrameKind::None);
  EXPECT_EQ(Pixel(f, 1, 0), (TBgr{0, 8, 228})) << "exposure alone";
}

TEST_F(DecorateFrameTest, LayerOrders) {
  const std::string blue = Picture("blue.bmp", 40, 40, {255, 0, 0});
  const struct {
    bool ProcessText, ProcessImage;
    bool TextGrey, PictureGrey;
  } cases[] = {{true, false, true, false}, {false, true, false, true}, {true, true, true, true}, {false, false, false, false}};
  // Saturation 0 greys everything drawn before the colour step. A true flag puts its layer before
  // that step, so the red text or the blue picture stays coloured only when its flag is false.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.ProcessText) + std::to_string(c.ProcessImage));
    FrameBitmap f;
    f.SetSize(200, 80);
    Fill(f, [](int, int) { return TBgr{128, 128, 128}; });
    TlvFilesRecord v;
    v.Saturation = 0;
    v.ProcessText = c.ProcessText;
    v.ProcessImage = c.ProcessImage;
    v.MarkText = "MMM";
    v.MarkFont.Size = 24;
    v.MarkFont.Bold = true;
    v.MarkFont.Color = 0x0000FF;
    v.MarkTextX = 5, v.MarkTextY = 5;
    v.MarkImageFile = blue;
    v.MarkImageX = 150, v.MarkImageY = 20;
    v.MarkImageAlpha = 255;
    DecorateFrame(f, v, TCropFrameKind::None);
    int redText = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 140; ++x) {
        const TBgr p = Pixel(f, x, y);
        // A pixel counts as red text when red exceeds green by more than 60. The grey background
        // and greyed text never reach that.
        redText += p.R > p.G + 60;
      }
    EXPECT_EQ(redText == 0, c.TextGrey) << redText << " red pixels";
    // Pixel 170,40 lies inside the 40 x 40 blue picture at 150,20. Blue equal to red there means
    // the picture was greyed.
    const TBgr p = Pixel(f, 170, 40);
    EXPECT_EQ(p.B == p.R, c.PictureGrey) << Text(p);
  }
}

TEST_F(DecorateFrameTest, UnreadablePictureDrawsNothing) {
  WriteBytes(tmp_ / "notes.bmp", "This is not a picture.\n");
  const struct {
    std::string File, Reason;
  } cases[] = {{tmp_ / "gone.bmp", "Cannot open file \"" + tmp_ / "gone.bmp" + "\": No such file or directory"},
               {tmp_ / "notes.bmp", "\"" + tmp_ / "notes.bmp" + "\" is not a readable picture"},
               {tmp_.Path(), "Cannot open file \"" + tmp_.Path() + "\": Is a directory"}};
  for (const auto& c : cases) {
    FrameBitmap f;
    f.SetSize(16, 16);
    FillPattern(f);
    const TPixels before = Pixels(f);
    TlvFilesRecord v;
    v.Saturation = 0;
    v.MarkText = "x";
    v.MarkImageFile = c.File;
    // TDecorator reads the picture when it is built and keeps the error text. The picture stays
    // null.
    const TDecorator d(v);
    EXPECT_TRUE(d.Picture().isNull());
    // rfind at position 0 checks only that the message starts with the expected reason.
    EXPECT_EQ(d.PictureError().rfind(c.Reason, 0), 0u) << d.PictureError();
    try {
      // Decorate must throw the kept message before drawing. Otherwise saturation 0 and the text
      // would change the frame.
      d.Decorate(f, TCropFrameKind::Edge);
      ADD_FAILURE() << "no error for " << c.File;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), d.PictureError());
    }
    EXPECT_EQ(Changed(f, before), 0) << "the frame stays as it was";
    // DecorateFrame, given only the record, also ends in a runtime_error for each bad file.
    EXPECT_THROW(DecorateFrame(f, v, TCropFrameKind::None), std::runtime_error);
  }
}

TEST_F(DecorateFrameTest, DecoratorReadsThePictureOnce) {
  const std::string path = Picture("red.bmp", 4, 4, {0, 0, 255});
  TlvFilesRecord v;
  v.MarkImageFile = path;
  v.MarkImageAlpha = 128;
  // The picture is read once here. Deleting the file afterwards must not stop Decorate from
  // drawing it.
  const TDecorator d(v);
  ASSERT_TRUE(d.PictureError().empty()) << d.PictureError();
  EXPECT_EQ(d.Picture().format(), QImage::Format_BGR888);
  std::remove(path.c_str());
  FrameBitmap f;
  f.SetSize(8, 8);
  d.Decorate(f, TCropFrameKind::None);
  // Alpha 128 over black gives (128*255) >> 8 = 127 red. Pixel 5,5 lies outside the 4 x 4 picture
  // and stays black.
  EXPECT_EQ(Pixel(f, 2, 2), (TBgr{0, 0, 127}));
  EXPECT_EQ(Pixel(f, 5, 5), (TBgr{}));
}

TEST_F(DecorateFrameTest, CropFrameOnlyInPreviewsAndOverTheLayers) {
  TlvFilesRecord v;
  v.Brightness = 0;  // every value to 1
  v.FrameCropLeft = 2;
  FrameBitmap f;
  f.SetSize(20, 10);
  // With kind None the crop fields draw nothing. With Edge the green line at column 2 is drawn
  // after the colour step, so it is not turned to 1 like the rest.
  DecorateFrame(f, v, TCropFrameKind::None);
  EXPECT_EQ(Pixel(f, 2, 5), (TBgr{1, 1, 1}));
  DecorateFrame(f, v, TCropFrameKind::Edge);
  EXPECT_EQ(Pixel(f, 2, 5), (TBgr{0, 128, 0}));
  EXPECT_EQ(Pixel(f, 10, 5), (TBgr{1, 1, 1}));
}

TEST_F(DecorateFrameTest, RunsWhileTheCallerHoldsTheFrame) {
  // Hooks are called with the frame locked; drawing locks it again.
  FrameBitmap f;
  f.SetSize(4, 4);
  TlvFilesRecord v;
  v.Brightness = 0;
  // The frame lock is held across DecorateFrame to check that drawing does not block on a lock its
  // own thread already holds.
  std::lock_guard lock(f.Lock());
  DecorateFrame(f, v, TCropFrameKind::None);
  EXPECT_EQ(Pixel(f, 1, 1), (TBgr{1, 1, 1}));
}

TEST_F(DecorateFrameTest, EmptyFrame) {
  FrameBitmap f;
  TlvFilesRecord v;
  v.Saturation = 0;
  v.MarkText = "x";
  // A frame with no size set must pass through greying, text and the inset crop frame without
  // throwing.
  EXPECT_NO_THROW(DecorateFrame(f, v, TCropFrameKind::Inset));
}

}  // namespace

// The decoration renderer on 1920x1080 frames, one thread: the whole
// decoration of a conversion frame (colours, exposure, text, picture) and
// each layer alone. Goal: DecorateFrame under 8 ms per frame. CPU time is
// that of the whole process, so work Qt might hand to other threads counts.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "decorate/decoration_renderer.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// A source-like frame: gradients in every channel.
void FillFrame(tavo::FrameBitmap& f) {
  f.SetSize(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* p = f.Row(y);
    for (int x = 0; x < kWidth; ++x, p += 3) {
      p[0] = uint8_t(x / 8 + y / 4);
      p[1] = uint8_t(y / 5 + x / 13);
      p[2] = uint8_t(255 - x / 9);
    }
  }
}

struct TScene {
  QTemporaryDir Dir;
  std::string Logo;
  tavo::TlvFilesRecord Values;
  TScene() {
    Logo = (Dir.path() + "/logo.bmp").toStdString();
    QImage logo(320, 180, QImage::Format_RGB888);
    logo.fill(QColor(40, 90, 200));
    QPainter(&logo).fillRect(40, 30, 240, 120, QColor(250, 220, 30));
    logo.save(QString::fromStdString(Logo), "BMP");
    Values.Brightness = 280;
    Values.Contrast = 20;
    Values.Saturation = 300;
    Values.Exposure = 60;
    Values.MarkText = "Tavo Video Converter";
    Values.MarkFont.Size = 36;
    Values.MarkFont.Bold = true;
    Values.MarkFont.Color = 0x00FFFF;
    Values.MarkTextX = 80, Values.MarkTextY = 60;
    Values.MarkImageFile = Logo;
    Values.MarkImageX = 1560, Values.MarkImageY = 860;
    Values.MarkImageAlpha = 168;
  }
};

TScene& Scene() {
  static TScene scene;
  return scene;
}

// The conversion's way: the row's values and picture taken once per job.
void BM_DecorateFrame(benchmark::State& state) {
  tavo::FrameBitmap frame;
  FillFrame(frame);
  const tavo::TDecorator decorator(Scene().Values);
  for (auto _ : state) {
    decorator.Decorate(frame, tavo::TCropFrameKind::None);
    benchmark::DoNotOptimize(frame.Bits());
  }
}
BENCHMARK(BM_DecorateFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The one-off call, which reads the picture file every time.
void BM_DecorateFrameReadingPicture(benchmark::State& state) {
  tavo::FrameBitmap frame;
  FillFrame(frame);
  for (auto _ : state) {
    tavo::DecorateFrame(frame, Scene().Values, tavo::TCropFrameKind::None);
    benchmark::DoNotOptimize(frame.Bits());
  }
}
BENCHMARK(BM_DecorateFrameReadingPicture)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_AdjustColors(benchmark::State& state) {
  tavo::FrameBitmap frame;
  FillFrame(frame);
  for (auto _ : state) tavo::AdjustColors(frame, 280, 20, 300);
}
BENCHMARK(BM_AdjustColors)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_AdjustExposure(benchmark::State& state) {
  tavo::FrameBitmap frame;
  FillFrame(frame);
  for (auto _ : state) tavo::AdjustExposure(frame, 60);
}
BENCHMARK(BM_AdjustExposure)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_DrawMarkText(benchmark::State& state) {
  tavo::FrameBitmap frame;
  FillFrame(frame);
  const tavo::TlvFilesRecord& v = Scene().Values;
  for (auto _ : state) tavo::DrawMarkText(frame, v.MarkText, v.MarkFont, v.MarkTextX, v.MarkTextY);
}
BENCHMARK(BM_DrawMarkText)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_BlendMarkImage(benchmark::State& state) {
  tavo::FrameBitmap frame;
  FillFrame(frame);
  const tavo::TDecorator decorator(Scene().Values);
  for (auto _ : state) tavo::BlendMarkImage(frame, decorator.Picture(), 1560, 860, 1, 168);
}
BENCHMARK(BM_BlendMarkImage)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);  // fonts need it
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

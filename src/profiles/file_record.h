#pragma once
// One row of the file list: a source file with its own edits (trim, zoom,
// crop, decorations), which the job builder and the editing tools share.
#include <cstdint>
#include <string>

namespace tavo {

struct TMarkFont {
  std::string Name = "Sans Serif";
  int Size = 8;
  uint32_t Color = 0;  // 0xBBGGRR
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
};

struct TlvFilesRecord {
  int32_t SelectionIndex = 0;
  std::string SourceFile;
  std::string DestFile;
  int32_t DurationSecs = 0;
  int64_t TrimStart = 0;   // microseconds
  int64_t TrimLength = 0;  // microseconds; 0 = to the end
  std::string ZoomMode = "lbox";
  int32_t FrameCropTop = 0, FrameCropLeft = 0, FrameCropBottom = 0, FrameCropRight = 0;
  int32_t ViewCropTop = 0, ViewCropLeft = 0, ViewCropBottom = 0, ViewCropRight = 0;
  std::string MarkText;
  TMarkFont MarkFont;
  int32_t MarkTextX = 0, MarkTextY = 0, MarkTextHorzPct = 0, MarkTextVertPct = 0;
  std::string MarkImageFile;
  int32_t MarkImageX = 0, MarkImageY = 0, MarkImageHorzPct = 0, MarkImageVertPct = 0;
  int32_t MarkImageAlpha = 168;
  int32_t MarkImageStyle = 1;
  int32_t Brightness = 255, Contrast = 0, Saturation = 255, Exposure = 0;
  bool ProcessText = false, ProcessImage = false;

  // Any colour adjustment, text or picture to draw into the frames.
  bool HasDecorations() const {
    return Brightness != 255 || Contrast != 0 || Saturation != 255 || Exposure != 0 || !MarkText.empty() ||
           !MarkImageFile.empty();
  }
};

}  // namespace tavo

// The watermark picture: read from its file and blended into frames.
#include "tools/mark_image.h"

#include <sys/stat.h>

#include <QImageReader>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/decoration_renderer.h"
#include "tools/frame_image.h"

namespace tavo {

QImage ReadMarkImage(const std::string& path, std::string& error) {
  error.clear();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = "Cannot open file \"" + path + "\": " + std::strerror(errno);
    return {};
  }
  if (S_ISDIR(st.st_mode)) {
    error = "Cannot open file \"" + path + "\": " + std::strerror(EISDIR);
    return {};
  }
  QImageReader reader(QString::fromStdString(path), "bmp");
  reader.setDecideFormatFromContent(false);
  QImage image = reader.read();
  if (image.isNull()) {
    error = "\"" + path + "\" is not a readable BMP picture: " + reader.errorString().toStdString();
    return {};
  }
  return image.convertToFormat(QImage::Format_BGR888);
}

void BlendMarkImage(FrameBitmap& frame, const QImage& picture, int x, int y, int style, int alpha) {
  if (!HasPixels(frame) || picture.isNull()) return;
  QImage converted;
  const QImage* p = &picture;
  if (picture.format() != QImage::Format_BGR888) {
    converted = picture.convertToFormat(QImage::Format_BGR888);
    p = &converted;
  }
  // The part of the picture inside the frame; 64-bit so that far positions
  // cannot wrap. A position left of or above the frame draws the part that
  // falls inside instead of writing before the frame's first pixel.
  const int64_t X = x, Y = y, W = frame.Width(), H = frame.Height();
  const int64_t rowEnd = std::min<int64_t>(p->height(), H - Y);
  const int64_t colEnd = std::min<int64_t>(p->width(), W - X);
  const int64_t row0 = std::max<int64_t>(0, -Y), col0 = std::max<int64_t>(0, -X);
  if (rowEnd <= row0 || colEnd <= col0) return;

  const int a = std::clamp(alpha, 0, 255);
  const int keep = 256 - a;
  const size_t bytes = size_t(colEnd - col0) * 3;
  for (int64_t r = row0; r < rowEnd; ++r) {
    const uint8_t* src = p->constScanLine(int(r)) + col0 * 3;
    uint8_t* dst = frame.Row(int(Y + r)) + (X + col0) * 3;
    if (style == 1) {
      for (size_t i = 0; i < bytes; ++i) dst[i] = uint8_t((keep * dst[i] + a * src[i]) >> 8);
    } else {
      for (size_t i = 0; i < bytes; ++i) dst[i] = uint8_t(src[i] * dst[i] / 255);
    }
  }
}

}  // namespace tavo

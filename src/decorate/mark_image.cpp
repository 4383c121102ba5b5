// The watermark picture: read from its file and blended into frames.
#include "decorate/mark_image.h"

#include <sys/stat.h>

#include <QImageReader>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "decorate/decoration_renderer.h"
#include "decorate/frame_image.h"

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
  // The format from the content: a PNG named .bmp is still a PNG.
  QImageReader reader(QString::fromStdString(path));
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);  // a phone's JPEG the way up it is shown
  QImage image = reader.read();
  if (image.isNull()) {
    error = "\"" + path + "\" is not a readable picture: " + reader.errorString().toStdString();
    return {};
  }
  if (image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_ARGB32);
  return image.convertToFormat(QImage::Format_BGR888);
}

QString MarkImageFilter() {
  QStringList patterns;
  for (const QByteArray& format : QImageReader::supportedImageFormats()) {
    const QString suffix = QString::fromLatin1(format).toLower();
    // Qt names the same readers under several names; files use these.
    if (suffix == "svgz") continue;
    patterns << "*." + suffix << "*." + suffix.toUpper();
  }
  patterns.removeDuplicates();
  return "Picture files (" + patterns.join(' ') + ");;All files (*)";
}

void BlendMarkImage(FrameBitmap& frame, const QImage& picture, int x, int y, int style, int alpha) {
  if (!HasPixels(frame) || picture.isNull()) return;
  // Transparency is kept per pixel; any other picture is 24-bit.
  const bool transparent = picture.hasAlphaChannel();
  const QImage::Format wanted = transparent ? QImage::Format_ARGB32 : QImage::Format_BGR888;
  QImage converted;
  const QImage* p = &picture;
  if (picture.format() != wanted) {
    converted = picture.convertToFormat(wanted);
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
  if (transparent) {
    // Blue, green, red, alpha in memory. An opaque pixel blends as a 24-bit
    // picture's would; a transparent one leaves the frame as it is.
    for (int64_t r = row0; r < rowEnd; ++r) {
      const uint8_t* src = p->constScanLine(int(r)) + col0 * 4;
      uint8_t* dst = frame.Row(int(Y + r)) + (X + col0) * 3;
      for (int64_t c = col0; c < colEnd; ++c, src += 4, dst += 3) {
        const int opacity = src[3];
        if (opacity == 0) continue;
        for (int i = 0; i < 3; ++i) {
          const int blended = style == 1 ? (keep * dst[i] + a * src[i]) >> 8 : src[i] * dst[i] / 255;
          dst[i] = uint8_t(opacity == 255 ? blended : (blended * opacity + dst[i] * (255 - opacity) + 127) / 255);
        }
      }
    }
    return;
  }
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

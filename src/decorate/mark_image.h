#pragma once
// The watermark picture: read from its file in any format Qt's image reader
// takes (PNG, JPEG, BMP, WebP, ...).
#include <QImage>
#include <QString>
#include <string>

namespace tavo {

// A picture with transparency comes as QImage::Format_ARGB32 (its alpha per
// pixel, not premultiplied), any other as 24-bit QImage::Format_BGR888. A null
// image with the reason in error when the file is missing or not a picture
// that can be read.
QImage ReadMarkImage(const std::string& path, std::string& error);

// The file dialog's filter of every picture format that can be read.
QString MarkImageFilter();

}  // namespace tavo

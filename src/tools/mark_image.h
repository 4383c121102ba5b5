#pragma once
// The watermark picture: read from its BMP file as 24-bit pixels.
#include <QImage>
#include <string>

namespace tavo {

// A null image with the reason in error when the file is missing or not a
// readable BMP picture.
QImage ReadMarkImage(const std::string& path, std::string& error);

}  // namespace tavo

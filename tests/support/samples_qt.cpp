// The test pictures' files written and read with Qt's image classes.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <cstring>

#include "samples.h"

namespace vantorel::testing {

namespace {

// Format_RGB32 drops alpha, and qRgb takes red, green and blue, so the BGRA bytes are read in
// reverse order.
QImage ToQImage(const Pixels& picture) {
  QImage image(picture.width, picture.height, QImage::Format_RGB32);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* bgra = picture.At(x, y);
      image.setPixel(x, y, qRgb(bgra[2], bgra[1], bgra[0]));
    }
  }
  return image;
}

QByteArray View(const Bytes& file) {
  // fromRawData wraps the file's bytes without copying them, so the array must not outlive file.
  return QByteArray::fromRawData(file.data(), static_cast<qsizetype>(file.size()));
}

}  // namespace

// The writer fills encoded through the buffer. A format name it does not know, or a failed write,
// gives an empty result.
Bytes EncodeSample(const Pixels& picture, const char* encoder) {
  QByteArray encoded;
  QBuffer device(&encoded);
  device.open(QIODevice::WriteOnly);
  QImageWriter writer(&device, QByteArray(encoder));
  if (!writer.write(ToQImage(picture))) return {};
  return Bytes(std::string_view(encoded.constData(), static_cast<std::size_t>(encoded.size())));
}

Pixels DecodeAnyImage(const Bytes& file) {
  // No format is named, so Qt detects the kind itself; a failed decode gives a null image and
  // therefore an empty picture.
  const QImage image = QImage::fromData(View(file)).convertToFormat(QImage::Format_ARGB32);
  Pixels picture;
  if (image.isNull()) return picture;
  picture.width = image.width();
  picture.height = image.height();
  picture.bgra.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
  for (int y = 0; y < picture.height; ++y) {
    // ARGB32 in memory is blue, green, red, alpha on a little-endian machine.
    std::memcpy(picture.At(0, y), image.constScanLine(y),
                static_cast<std::size_t>(picture.width) * 4);
  }
  return picture;
}

std::pair<int, int> ClaimedSize(const Bytes& file) {
  QByteArray bytes = View(file);
  QBuffer device(&bytes);
  if (!device.open(QIODevice::ReadOnly)) return {0, 0};
  // QImageReader reads only the header here, without decoding the pixels.
  const QSize size = QImageReader(&device).size();
  return {size.width(), size.height()};
}

// Qt reads these by itself, but they are none of the five kinds.
std::vector<std::pair<std::string, Bytes>> PicturesOfOtherKinds() {
  using namespace std::string_view_literals;
  // A 2 x 1 binary PPM and an 8 x 1 XBM.
  return {
      {"ppm", Bytes("P6\n2 1\n255\n\xFF\x00\x00\x00\xFF\x00"sv)},
      {"xbm", Bytes("#define t_width 8\n#define t_height 1\nstatic char t_bits[] = {0x55};\n"sv)},
  };
}

}  // namespace vantorel::testing

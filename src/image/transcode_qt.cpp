#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include "image/gif_writer.h"
#include "image/image.h"
#include "image/image_kind.h"
#include "image/picture.h"
#include "image/pixels.h"
#include "image/transcode_codecs.h"
#include "text/codepage.h"

namespace vantorel {

namespace {

// ---- Decoding -----------------------------------------------------------------------------

// The Qt decoder for each of the five kinds.
const char* DecoderName(std::string_view bytes) {
  switch (detail::SniffImageKind(bytes)) {
    case detail::ImageKind::kBmp:
      return "bmp";
    case detail::ImageKind::kJpeg:
      return "jpeg";
    case detail::ImageKind::kGif:
      return "gif";
    case detail::ImageKind::kTiff:
      return "tiff";
    case detail::ImageKind::kPng:
      return "png";
    case detail::ImageKind::kNone:
      break;
  }
  return nullptr;
}

// ---- Encoding -----------------------------------------------------------------------------

// Room for a file's headers, tables and palette beyond the picture's own bytes.
constexpr qsizetype kFileOverhead = 64 * 1024;

bool EncodeWithQt(const QImage& image, const char* encoder, std::string& out) {
  QByteArray encoded;
  QBuffer device(&encoded);
  if (!device.open(QIODevice::WriteOnly)) return false;
  // Sized up front: a buffer that grows by doubling would ask for up to twice what a large
  // uncompressed file needs. Room reserved but never written costs address space only.
  encoded.reserve(image.sizeInBytes() + kFileOverhead);
  QImageWriter writer(&device, QByteArray(encoder));
  if (!writer.write(image)) return false;
  out.assign(encoded.constData(), static_cast<std::size_t>(encoded.size()));
  return true;
}

// GIF through giflib, from the picture's colours without alpha.
bool EncodeGif(const QImage& image, std::string& out) {
  if (image.width() > detail::kGifMaxSide || image.height() > detail::kGifMaxSide) return false;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  if (rgb.isNull()) return false;
  detail::ColourRows rows;
  rows.width = rgb.width();
  rows.height = rgb.height();
  rows.first = rgb.constBits();
  rows.stride = rgb.bytesPerLine();
  return detail::EncodeGif(rows, out);
}

bool Encode(const QImage& image, int format, std::string& out) {
  switch (format) {
    case kImageBmp:
      return EncodeWithQt(image, "bmp", out);
    case kImageJpeg:
      return EncodeWithQt(image, "jpeg", out);
    case kImageGif:
      return EncodeGif(image, out);
    case kImageTiff:
      return EncodeWithQt(image, "tiff", out);
    case kImagePng:
      return EncodeWithQt(image, "png", out);
    default:
      return false;
  }
}

}  // namespace

// Only the decoder named by the magic number ever sees the bytes: with auto-detection on, Qt
// would offer them to every image plugin installed on the machine. The readers' allocation limit
// is the program's own, so that a header claiming a huge picture is refused before its pixels
// are allocated; Qt's default differs between its versions (128 MB in 6.4, 256 MB in 6.8).
QImage DecodePicture(const Bytes& imageBytes) {
  static std::once_flag limitSet;
  std::call_once(limitSet, [] { QImageReader::setAllocationLimit(kPictureAllocationLimitMb); });
  const char* decoder = DecoderName(imageBytes.view());
  if (decoder == nullptr) return {};
  // Read in place: the reader gets a read-only view, so the bytes are not copied.
  QByteArray data =
      QByteArray::fromRawData(imageBytes.data(), static_cast<qsizetype>(imageBytes.size()));
  QBuffer device(&data);
  if (!device.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&device, QByteArray(decoder));
  reader.setAutoDetectImageFormat(false);
  QImage image;
  if (!reader.read(&image)) return {};
  return image;
}

Pixels DecodePixels(const Bytes& imageBytes) {
  try {
    // Qt's ARGB32 holds each pixel as one 32-bit value 0xAARRGGBB: blue, green, red, alpha in
    // memory on a little-endian machine.
    static_assert(std::endian::native == std::endian::little);
    const QImage image = DecodePicture(imageBytes).convertToFormat(QImage::Format_ARGB32);
    Pixels pixels;
    if (image.isNull()) return pixels;
    const auto rowBytes = static_cast<std::size_t>(image.width()) * 4;
    pixels.bgra.resize(rowBytes * static_cast<std::size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
      std::memcpy(pixels.bgra.data() + rowBytes * static_cast<std::size_t>(y),
                  image.constScanLine(y), rowBytes);
    }
    pixels.width = image.width();
    pixels.height = image.height();
    return pixels;
  } catch (const std::bad_alloc&) {
    return {};
  }
}

namespace detail {

bool Reencode(const Bytes& imageBytes, int format, std::string& encoded) {
  const QImage image = DecodePicture(imageBytes);
  return !image.isNull() && Encode(image, format, encoded);
}

// Our texts are GBK; Qt hands names to the file system in its own encoding.
void SaveToFile(const Text& path, const std::string& bytes) {
  const QString name = QString::fromStdU16String(GbkToUtf16(path));
  if (name.isEmpty()) return;
  QFile file(name);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

}  // namespace detail

}  // namespace vantorel

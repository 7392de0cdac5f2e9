#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <gif_lib.h>

#include "image/image.h"
#include "image/picture.h"
#include "text/codepage.h"

namespace vantorel {

namespace {

using namespace std::string_view_literals;

// ---- Decoding -----------------------------------------------------------------------------

// The five kinds by their leading bytes, each with the name of the Qt decoder for it.
const char* SniffedFormat(std::string_view bytes) {
  struct Kind {
    std::string_view magic;
    const char* decoder;
  };
  static constexpr Kind kKinds[] = {
      {"BM"sv, "bmp"},
      {"\xFF\xD8\xFF"sv, "jpeg"},
      {"GIF87a"sv, "gif"},
      {"GIF89a"sv, "gif"},
      {"II*\0"sv, "tiff"},  // little-endian TIFF
      {"MM\0*"sv, "tiff"},  // big-endian TIFF
      {"\x89PNG\r\n\x1A\n"sv, "png"},
  };
  for (const Kind& kind : kKinds) {
    if (bytes.starts_with(kind.magic)) return kind.decoder;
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

// giflib writes through this callback; a failed append surfaces after EGifCloseFile, which does
// not check its own last write.
struct GifSink {
  std::string bytes;
  bool failed = false;
};

int AppendToSink(GifFileType* gif, const GifByteType* bytes, int length) noexcept {
  auto* sink = static_cast<GifSink*>(gif->UserData);
  try {
    sink->bytes.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    sink->failed = true;
    return 0;
  }
  return length;
}

struct GifCloser {
  void operator()(GifFileType* gif) const noexcept { EGifCloseFile(gif, nullptr); }
};
struct ColorMapFreer {
  void operator()(ColorMapObject* map) const noexcept { GifFreeMapObject(map); }
};

// The logical screen and image sizes of a GIF are 16-bit fields.
constexpr int kGifMaxSide = 0xFFFF;
constexpr int kGifMaxColours = 256;

// A picture of at most 256 colours needs no quantizer: its own colours make the palette, in the
// order they first appear, and every pixel keeps its exact colour. Small pictures such as
// captchas often are; the quantizer, which works on 5 bits a primary, would shift their colours
// and spend a fixed ~45 µs on its 32768-entry colour cube. Returns the number of colours, or 0
// when there are more than 256.
int ExactPalette(const GifByteType* red, const GifByteType* green, const GifByteType* blue,
                 std::size_t pixels, GifByteType* indices, GifColorType* palette) {
  // Open addressing over twice the palette's size keeps probes short; a slot holds a colour as
  // 0xRRGGBB plus one, so that zero marks it free.
  constexpr std::uint32_t kSlots = 2 * kGifMaxColours;
  std::uint32_t keys[kSlots] = {};
  GifByteType values[kSlots] = {};
  int colours = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint32_t colour =
        (std::uint32_t{red[i]} << 16 | std::uint32_t{green[i]} << 8 | std::uint32_t{blue[i]}) + 1;
    std::uint32_t slot = (colour * 0x9E3779B1u) >> 23;  // the top 9 bits: 0..511
    while (keys[slot] != 0 && keys[slot] != colour)
      slot = (slot + 1) % kSlots;
    if (keys[slot] == 0) {
      if (colours == kGifMaxColours) return 0;
      keys[slot] = colour;
      values[slot] = static_cast<GifByteType>(colours);
      palette[colours] = GifColorType{red[i], green[i], blue[i]};
      ++colours;
    }
    indices[i] = values[slot];
  }
  return colours;
}

bool EncodeGif(const QImage& image, std::string& out) {
  const int width = image.width();
  const int height = image.height();
  if (width > kGifMaxSide || height > kGifMaxSide) return false;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  if (rgb.isNull()) return false;

  // The quantizer takes one plane per primary and writes one palette index per pixel.
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<GifByteType> planes(pixels * 4);
  GifByteType* red = planes.data();
  GifByteType* green = red + pixels;
  GifByteType* blue = green + pixels;
  GifByteType* indices = blue + pixels;
  for (int y = 0; y < height; ++y) {
    const uchar* line = rgb.constScanLine(y);
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x) {
      red[row + x] = line[3 * x];
      green[row + x] = line[3 * x + 1];
      blue[row + x] = line[3 * x + 2];
    }
  }

  GifColorType palette[kGifMaxColours] = {};
  int colours = ExactPalette(red, green, blue, pixels, indices, palette);
  if (colours == 0) {
    std::fill(std::begin(palette), std::end(palette), GifColorType{});
    colours = kGifMaxColours;
    // GifQuantizeBuffer keeps the axis it sorts along in a file-level variable of giflib, so two
    // conversions that overlap would sort by each other's axis.
    static std::mutex quantizerLock;
    const std::lock_guard lock(quantizerLock);
    if (GifQuantizeBuffer(static_cast<unsigned>(width), static_cast<unsigned>(height), &colours,
                          red, green, blue, indices, palette) != GIF_OK) {
      return false;
    }
  }
  // A GIF colour table holds a power of two entries, at least two (one colour gives one); the
  // entries past the colours used are zero.
  const int tableSize = 1 << GifBitSize(colours);
  const std::unique_ptr<ColorMapObject, ColorMapFreer> colourMap(
      GifMakeMapObject(tableSize, palette));
  if (!colourMap) return false;

  GifSink sink;
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&sink, AppendToSink, &error));
  if (!gif) return false;
  if (EGifPutScreenDesc(gif.get(), width, height, colourMap->BitsPerPixel, 0, colourMap.get()) !=
          GIF_OK ||
      EGifPutImageDesc(gif.get(), 0, 0, width, height, false, nullptr) != GIF_OK) {
    return false;
  }
  for (int y = 0; y < height; ++y) {
    if (EGifPutLine(gif.get(), indices + static_cast<std::size_t>(y) * width, width) != GIF_OK) {
      return false;
    }
  }
  // Closing writes the trailer byte that ends the file, and frees the writer whatever it says.
  if (EGifCloseFile(gif.release(), &error) != GIF_OK || sink.failed) return false;
  out = std::move(sink.bytes);
  return true;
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

// ---- Saving -------------------------------------------------------------------------------

// Our texts are GBK; Qt hands names to the file system in its own encoding.
QString FileName(const Text& path) { return QString::fromStdU16String(GbkToUtf16(path)); }

// A failed write is deliberately not reported: the converted image is the result either way.
void SaveToFile(const Text& path, const std::string& bytes) {
  const QString name = FileName(path);
  if (name.isEmpty()) return;
  QFile file(name);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

}  // namespace

// Only the decoder named by the magic number ever sees the bytes: with auto-detection on, Qt
// would offer them to every image plugin installed on the machine. The readers' allocation limit
// is the program's own, so that a header claiming a huge picture is refused before its pixels
// are allocated; Qt's default differs between its versions (128 MB in 6.4, 256 MB in 6.8).
QImage DecodePicture(const Bytes& imageBytes) {
  static std::once_flag limitSet;
  std::call_once(limitSet, [] { QImageReader::setAllocationLimit(kPictureAllocationLimitMb); });
  const char* decoder = SniffedFormat(imageBytes.view());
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

bool TranscodeImage(const Bytes& imageBytes, int format, const Text& savePath, Bytes& output) {
  try {
    if (format < kImageBmp || format > kImagePng) return false;
    const QImage image = DecodePicture(imageBytes);
    if (image.isNull()) return false;
    std::string encoded;
    if (!Encode(image, format, encoded) || encoded.empty()) return false;
    if (!TrimBoth(savePath).empty()) SaveToFile(savePath, encoded);
    output = Bytes(std::move(encoded));
    return true;
  } catch (const std::bad_alloc&) {
    // Qt reports an allocation it could not make this way; the conversion simply fails.
    return false;
  }
}

bool TranscodeImage(const Bytes& imageBytes, int format, Bytes& output) {
  return TranscodeImage(imageBytes, format, Text(), output);
}

}  // namespace vantorel

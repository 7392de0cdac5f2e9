#include "image/picture_header.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "image/pixels.h"

namespace vantorel::detail {

namespace {

std::uint32_t Read(std::string_view bytes, std::size_t at, int width, bool bigEndian) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[at + (bigEndian ? i : width - 1 - i)]);
    value = value << 8 | byte;
  }
  return value;
}

bool Fits(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && WithinPictureLimit(width, height);
}

// BITMAPCOREHEADER (12 bytes) keeps 16-bit sizes, the later headers 32-bit signed ones; a
// negative height means rows from the top.
bool BmpFits(std::string_view bmp) {
  if (bmp.size() < 26) return false;
  const std::uint32_t header = Read(bmp, 14, 4, false);
  if (header == 12) return Fits(Read(bmp, 18, 2, false), Read(bmp, 20, 2, false));
  const auto width = static_cast<std::int32_t>(Read(bmp, 18, 4, false));
  const auto height = static_cast<std::int32_t>(Read(bmp, 22, 4, false));
  return width > 0 && Fits(static_cast<std::uint64_t>(width),
                           static_cast<std::uint64_t>(std::llabs(std::int64_t{height})));
}

// The signature, then the IHDR chunk: length and type, then width and height.
bool PngFits(std::string_view png) {
  return png.size() >= 24 && png.substr(12, 4) == "IHDR" &&
         Fits(Read(png, 16, 4, true), Read(png, 20, 4, true));
}

// The markers up to the first start of frame, which gives the height and then the width.
bool JpegFits(std::string_view jpeg) {
  std::size_t at = 2;
  while (at + 4 <= jpeg.size()) {
    if (jpeg[at] != '\xFF') return false;
    const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
      at += 2;
      continue;
    }
    // Start-of-frame markers C0-CF, except DHT (C4), JPG (C8) and DAC (CC).
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      return at + 9 <= jpeg.size() &&
             Fits(Read(jpeg, at + 7, 2, true), Read(jpeg, at + 5, 2, true));
    }
    at += 2 + Read(jpeg, at + 2, 2, true);
  }
  return false;
}

// The first directory's ImageWidth (256) and ImageLength (257), each a SHORT or a LONG.
bool TiffFits(std::string_view tiff) {
  if (tiff.size() < 8) return false;
  const bool bigEndian = tiff[0] == 'M';
  const std::uint32_t directory = Read(tiff, 4, 4, bigEndian);
  if (directory > tiff.size() || tiff.size() - directory < 2) return false;
  const std::uint32_t entries = Read(tiff, directory, 2, bigEndian);
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t entry = directory + 2 + std::size_t{12} * i;
    if (entry + 12 > tiff.size()) return false;
    const std::uint32_t tag = Read(tiff, entry, 2, bigEndian);
    if (tag != 256 && tag != 257) continue;
    const bool isShort = Read(tiff, entry + 2, 2, bigEndian) == 3;
    const std::uint32_t value = Read(tiff, entry + 8, isShort ? 2 : 4, bigEndian);
    (tag == 256 ? width : height) = value;
  }
  return Fits(width, height);
}

// Past a run of data sub-blocks: each a length byte and that many bytes, ended by a zero length.
std::size_t SkipSubBlocks(std::string_view gif, std::size_t at) {
  while (at < gif.size() && gif[at] != '\0')
    at += 1 + static_cast<unsigned char>(gif[at]);
  return at + 1;
}

std::size_t AfterColourTable(std::size_t at, unsigned char flags) {
  return at + ((flags & 0x80) != 0 ? std::size_t{3} << ((flags & 7) + 1) : 0);
}

// The logical screen and every image on it (GIF89a, sections 18 to 22): a decoder may read them
// all at once.
bool GifFits(std::string_view gif) {
  const GifLayout layout = ReadGifLayout(gif);
  if (!layout.valid || !Fits(layout.screenWidth, layout.screenHeight)) return false;
  std::size_t at = AfterColourTable(13, static_cast<unsigned char>(gif[10]));
  while (at < gif.size()) {
    if (gif[at] == '\x21') {  // an extension: its label, then sub-blocks
      at = SkipSubBlocks(gif, at + 2);
    } else if (gif[at] == '\x2C' && at + 10 <= gif.size()) {  // an image
      if (!Fits(Read(gif, at + 5, 2, false), Read(gif, at + 7, 2, false))) return false;
      at = AfterColourTable(at + 10, static_cast<unsigned char>(gif[at + 9]));
      at = SkipSubBlocks(gif, at + 1);  // past the code size, then the image data
    } else {
      break;  // the trailer, or the end of what arrived
    }
  }
  return true;
}

}  // namespace

GifLayout ReadGifLayout(std::string_view gif) {
  GifLayout layout;
  if (gif.size() < 13) return layout;
  layout.screenWidth = Read(gif, 6, 2, false);
  layout.screenHeight = Read(gif, 8, 2, false);
  std::size_t at = AfterColourTable(13, static_cast<unsigned char>(gif[10]));
  while (at < gif.size() && gif[at] == '\x21')
    at = SkipSubBlocks(gif, at + 2);
  if (at + 9 > gif.size() || gif[at] != '\x2C') return layout;
  layout.left = Read(gif, at + 1, 2, false);
  layout.top = Read(gif, at + 3, 2, false);
  layout.valid = true;
  return layout;
}

bool HeaderWithinPictureLimit(std::string_view bytes, ImageKind kind) {
  switch (kind) {
    case ImageKind::kBmp:
      return BmpFits(bytes);
    case ImageKind::kJpeg:
      return JpegFits(bytes);
    case ImageKind::kGif:
      return GifFits(bytes);
    case ImageKind::kTiff:
      return TiffFits(bytes);
    case ImageKind::kPng:
      return PngFits(bytes);
    case ImageKind::kNone:
      break;
  }
  return false;
}

}  // namespace vantorel::detail

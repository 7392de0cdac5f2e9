/*
 * Builds the sample pictures and image files that tests use: plain BGRA pixel grids, GIFs written
 * with giflib, and TIFF and PNG files put together byte by byte. The byte helpers write and read
 * fixed-width integers in either byte order at a given offset. AppendNumber grows the string by
 * the width first, while the Put and Get helpers expect those bytes to exist already.
 * WithClaimedSize picks a format by its leading bytes and passes a copy to a patcher that walks
 * that format's own structure to reach the size fields. MakePngBomb combines the CRC, the bit
 * writer and ZlibOfZeros into a valid PNG whose data inflates far beyond its size.
 */
#include "samples.h"

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include <gif_lib.h>

namespace vantorel::testing {

namespace {

// Most significant byte first: 0x0102 at width 2 gives the bytes 01 02, and bits beyond the width
// are dropped.
void PutBigEndian(std::string& bytes, std::size_t at, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) {
    bytes[at + i] = static_cast<char>(value >> (8 * (width - 1 - i)));
  }
}

void PutLittleEndian(std::string& bytes, std::size_t at, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i)
    bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Builds the value from the last byte down, so the bytes 01 02 read as 0x0201.
std::uint32_t GetLittleEndian(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  }
  return value;
}

std::uint32_t GetBigEndian(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i)
    value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// Resizes first, because the Put helpers only overwrite and never grow the string.
void AppendNumber(std::string& bytes, std::uint32_t value, int width, bool bigEndian) {
  const std::size_t at = bytes.size();
  bytes.resize(at + width);
  if (bigEndian) {
    PutBigEndian(bytes, at, value, width);
  } else {
    PutLittleEndian(bytes, at, value, width);
  }
}

// The CRC-32 of PNG chunks (ISO 3309, the polynomial 0xEDB88320 reflected).
std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<std::uint8_t>(c);
    // The mask 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
    // polynomial is applied without a branch.
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// The length counts only the data, while the CRC covers the type and the data but not the length,
// which is why the CRC starts at typeAt.
void AppendPngChunk(std::string& png, std::string_view type, std::string_view data) {
  AppendNumber(png, static_cast<std::uint32_t>(data.size()), 4, true);
  const std::size_t typeAt = png.size();
  png.append(type);
  png.append(data);
  AppendNumber(png, Crc32(std::string_view(png).substr(typeAt)), 4, true);
}

// Deflate's bits go least significant first, Huffman codes most significant bit first.
class BitWriter {
 public:
  // Huffman codes go most significant bit first: PutCode(0x30, 8) emits 0, 0, 1, 1, 0, 0, 0, 0.
  void PutCode(std::uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i)
      PutBit((code >> i) & 1u);
  }
  // Header fields and extra bits go least significant bit first: PutBits(1, 2) emits 1 and then 0.
  void PutBits(std::uint32_t value, int length) {
    for (int i = 0; i < length; ++i)
      PutBit((value >> i) & 1u);
  }
  // Rvalue-qualified, so the buffer is moved out; the unused bits of the last byte stay zero and
  // serve as deflate's padding.
  std::string Finish() && { return std::move(bytes_); }

 private:
  void PutBit(std::uint32_t bit) {
    // A fresh zero byte is started every eighth bit, so a bit only ever has to be ORed into place.
    if (used_ == 0) bytes_.push_back('\0');
    bytes_.back() = static_cast<char>(static_cast<std::uint8_t>(bytes_.back()) | (bit << used_));
    used_ = (used_ + 1) % 8;
  }
  std::string bytes_;
  int used_ = 0;
};

// A zlib stream (RFC 1950/1951) of `count` zero bytes in one fixed-Huffman block.
std::string ZlibOfZeros(std::uint64_t count) {
  BitWriter bits;
  bits.PutBits(1, 1);                           // final block
  bits.PutBits(1, 2);                           // fixed Huffman codes
  constexpr std::uint32_t kLiteralZero = 0x30;  // literal 0: 8-bit code 00110000
  constexpr std::uint32_t kLength258 = 0xC5;    // length code 285: 8-bit code 11000101
  constexpr std::uint32_t kEndOfBlock = 0;      // code 256: 7-bit code 0000000
  bits.PutCode(kLiteralZero, 8);
  // The first literal gives the matches a byte to copy, and each match of 258 repeats the previous
  // bytes at distance 1. For example, a count of 600 gives one literal, two matches (516 bytes)
  // and 83 more literals.
  std::uint64_t left = count - 1;
  for (; left >= 258; left -= 258) {
    bits.PutCode(kLength258, 8);
    bits.PutCode(0, 5);  // distance code 0: distance 1, no extra bits
  }
  for (; left > 0; --left)
    bits.PutCode(kLiteralZero, 8);
  bits.PutCode(kEndOfBlock, 7);
  // Read as a big-endian number, 0x78 0x01 is 30721, a multiple of 31, as the zlib header check
  // requires.
  std::string zlib = "\x78\x01";  // deflate, 32K window, no dictionary; header check bits
  zlib += std::move(bits).Finish();
  // Adler-32 over zero bytes: the low sum stays 1, the high sum counts the bytes.
  const std::uint32_t adler = static_cast<std::uint32_t>((count % 65521u) << 16) | 1u;
  AppendNumber(zlib, adler, 4, true);
  return zlib;
}

// Walks the first image directory: its offset is at byte 4, its entry count is at that offset, and
// 12-byte entries of tag, type, count and value follow. The result is empty unless exactly two
// entries carry tag 256 or 257, and also when a SHORT entry cannot hold the new value.
std::string WithTiffSize(std::string tiff, std::uint32_t width, std::uint32_t height) {
  // The first byte gives the byte order: 'M' means big-endian, and anything else is read as
  // little-endian.
  const bool bigEndian = tiff[0] == 'M';
  const auto get = [&](std::size_t at, int n) {
    return bigEndian ? GetBigEndian(tiff, at, n) : GetLittleEndian(tiff, at, n);
  };
  const auto put = [&](std::size_t at, std::uint32_t value, int n) {
    if (bigEndian) {
      PutBigEndian(tiff, at, value, n);
    } else {
      PutLittleEndian(tiff, at, value, n);
    }
  };
  const std::size_t ifd = get(4, 4);
  const std::uint32_t entries = get(ifd, 2);
  int patched = 0;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t entry = ifd + 2 + 12 * i;
    const std::uint32_t tag = get(entry, 2);
    if (tag != 256 && tag != 257) continue;  // ImageWidth, ImageLength
    const std::uint32_t value = tag == 256 ? width : height;
    const bool isShort = get(entry + 2, 2) == 3;
    if (isShort && value > 0xFFFF) return {};
    // The value field starts 8 bytes into the entry, and a SHORT occupies its first two bytes.
    put(entry + 8, value, isShort ? 2 : 4);
    ++patched;
  }
  return patched == 2 ? tiff : std::string();
}

std::string WithGifSize(std::string gif, std::uint32_t width, std::uint32_t height) {
  // GIF sizes are 16-bit fields, so a larger size gives an empty result.
  if (width > 0xFFFF || height > 0xFFFF) return {};
  PutLittleEndian(gif, 6, width, 2);
  PutLittleEndian(gif, 8, height, 2);
  const auto flags = static_cast<std::uint8_t>(gif[10]);
  // The logical screen descriptor ends at byte 13. When flag bit 0x80 is set, a global colour
  // table of 3 << (n + 1) bytes follows, where n is the low three bits: n = 2 gives 24 bytes, and
  // the search starts at 37.
  std::size_t at = 13 + ((flags & 0x80) ? 3u << ((flags & 7) + 1) : 0);
  while (at < gif.size() && gif[at] == '\x21') {  // extension: label, then sub-blocks
    // Skips the introducer and the label, then each sub-block by its length byte, up to the zero
    // terminator that ++at passes.
    at += 2;
    while (at < gif.size() && gif[at] != 0)
      at += 1 + static_cast<std::uint8_t>(gif[at]);
    ++at;
  }
  // Only an image descriptor (0x2C) is patched. Its width and height sit 5 and 7 bytes in, after
  // the separator and the left and top positions.
  if (at + 9 > gif.size() || gif[at] != '\x2C') return {};
  PutLittleEndian(gif, at + 5, width, 2);
  PutLittleEndian(gif, at + 7, height, 2);
  return gif;
}

// Walks the segments after the start-of-image marker until it finds a start-of-frame. Each segment
// is a 0xFF byte, a code and a big-endian length that counts itself but not the marker.
std::string WithJpegSize(std::string jpeg, std::uint32_t width, std::uint32_t height) {
  if (width > 0xFFFF || height > 0xFFFF) return {};
  std::size_t at = 2;
  while (at + 9 <= jpeg.size() && jpeg[at] == '\xFF') {
    const auto marker = static_cast<std::uint8_t>(jpeg[at + 1]);
    // Start-of-frame markers C0-CF, except DHT (C4), JPG (C8) and DAC (CC).
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      // A frame header holds the sample precision at +4, followed by the height and then the
      // width.
      PutBigEndian(jpeg, at + 5, height, 2);
      PutBigEndian(jpeg, at + 7, width, 2);
      return jpeg;
    }
    at += 2 + GetBigEndian(jpeg, at + 2, 2);
  }
  // Empty when no frame header comes before a byte that is not 0xFF or before the end of the data.
  return {};
}

}  // namespace

// Pixels are stored as blue, green, red and alpha, row after row, each fully opaque.
Pixels MakeFilled(int width, int height, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  Pixels picture;
  picture.width = width;
  picture.height = height;
  picture.bgra.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (std::size_t i = 0; i < picture.bgra.size(); i += 4) {
    picture.bgra[i] = blue;
    picture.bgra[i + 1] = green;
    picture.bgra[i + 2] = red;
    picture.bgra[i + 3] = 0xFF;
  }
  return picture;
}

void SetPixel(Pixels& picture, int x, int y, std::uint8_t red, std::uint8_t green,
              std::uint8_t blue) {
  std::uint8_t* pixel = picture.At(x, y);
  pixel[0] = blue;
  pixel[1] = green;
  pixel[2] = red;
  pixel[3] = 0xFF;
}

Pixels MakePicture(int width, int height) {
  Pixels picture = MakeFilled(width, height, 0, 0, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto u = static_cast<unsigned>(x);
      const auto v = static_cast<unsigned>(y);
      // Each channel wraps modulo 256: x = 1, y = 2 gives red 59, green 63 and blue 71.
      SetPixel(picture, x, y, static_cast<std::uint8_t>(u * 37 + v * 11),
               static_cast<std::uint8_t>(u * 5 + v * 29),
               static_cast<std::uint8_t>(u * u + v * 3 + 64));
    }
  }
  return picture;
}

// giflib's output callback: the bytes go to the std::string behind UserData.
int AppendGifBytes(GifFileType* gif, const GifByteType* bytes, int length) {
  // Returning the full length tells giflib that every byte was taken.
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), length);
  return length;
}

Bytes MakeGif(const Pixels& picture) {
  // Index bit 0 is red, bit 1 green, bit 2 blue.
  std::array<GifColorType, 8> palette{};
  for (int i = 0; i < 8; ++i) {
    palette[i] = {static_cast<GifByteType>(i & 1 ? 255 : 0),
                  static_cast<GifByteType>(i & 2 ? 255 : 0),
                  static_cast<GifByteType>(i & 4 ? 255 : 0)};
  }
  std::unique_ptr<ColorMapObject, decltype(&GifFreeMapObject)> map(
      GifMakeMapObject(8, palette.data()), &GifFreeMapObject);
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendGifBytes, &error);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, picture.width, picture.height, 3, 0, map.get());
  EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, false, nullptr);
  std::vector<GifPixelType> line(static_cast<std::size_t>(picture.width));
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* bgra = picture.At(x, y);
      // Each channel above 127 sets its bit: blue 200, green 10 and red 130 give index 5, which is
      // magenta.
      line[x] = static_cast<GifPixelType>((bgra[2] > 127 ? 1 : 0) | (bgra[1] > 127 ? 2 : 0) |
                                          (bgra[0] > 127 ? 4 : 0));
    }
    EGifPutLine(gif, line.data(), picture.width);
  }
  // A failure reported when the file is closed empties the result.
  if (EGifCloseFile(gif, &error) != GIF_OK) return {};
  return Bytes(std::move(out));
}

Bytes MakeSparseGif(int width, int height) {
  const GifColorType palette[2] = {{0, 0, 0}, {255, 255, 255}};
  std::unique_ptr<ColorMapObject, decltype(&GifFreeMapObject)> map(GifMakeMapObject(2, palette),
                                                                   &GifFreeMapObject);
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendGifBytes, &error);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, width, height, 1, 0, map.get());
  // A graphics control block making colour 0 transparent, so that the picture has alpha.
  const GifByteType control[4] = {1, 0, 0, 0};
  // The four bytes are a flags byte of 1, which marks the transparent index as valid, a zero
  // delay, and transparent index 0.
  EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof control, control);
  // Only a 1 x 1 image at the origin is coded, and the rest of the screen stays background.
  EGifPutImageDesc(gif, 0, 0, 1, 1, false, nullptr);
  GifPixelType white = 1;
  EGifPutLine(gif, &white, 1);
  if (EGifCloseFile(gif, &error) != GIF_OK) return {};
  return Bytes(std::move(out));
}

Bytes MakeTiff(bool bigEndian, std::uint32_t width, std::uint32_t height, std::string_view pixels) {
  std::string tiff = bigEndian ? std::string("MM\0*", 4) : std::string("II*\0", 4);
  AppendNumber(tiff, 8, 4, bigEndian);  // the first directory follows the header
  struct Entry {
    std::uint32_t tag, type, value;
  };
  constexpr std::uint32_t kShort = 3, kLong = 4;
  constexpr std::uint32_t kEntries = 9;
  // The strip follows the header (8 bytes), the entry count (2), nine 12-byte entries and the
  // 4-byte next-directory offset, so it starts at 122.
  const std::uint32_t stripAt = 8 + 2 + 12 * kEntries + 4;
  const Entry entries[kEntries] = {
      {256, kLong, width},    // ImageWidth
      {257, kLong, height},   // ImageLength
      {258, kShort, 8},       // BitsPerSample
      {259, kShort, 1},       // Compression: none
      {262, kShort, 1},       // PhotometricInterpretation: black is zero
      {273, kLong, stripAt},  // StripOffsets
      {277, kShort, 1},       // SamplesPerPixel
      {278, kLong, height},   // RowsPerStrip
      {279, kLong, static_cast<std::uint32_t>(pixels.size())},  // StripByteCounts
  };
  AppendNumber(tiff, kEntries, 2, bigEndian);
  for (const Entry& entry : entries) {
    AppendNumber(tiff, entry.tag, 2, bigEndian);
    AppendNumber(tiff, entry.type, 2, bigEndian);
    AppendNumber(tiff, 1, 4, bigEndian);
    // A SHORT is left-justified in the 4-byte value field and padded with two zero bytes.
    if (entry.type == kShort) {
      AppendNumber(tiff, entry.value, 2, bigEndian);
      AppendNumber(tiff, 0, 2, bigEndian);
    } else {
      AppendNumber(tiff, entry.value, 4, bigEndian);
    }
  }
  AppendNumber(tiff, 0, 4, bigEndian);  // no next directory
  tiff.append(pixels);
  return Bytes(std::move(tiff));
}

Bytes MakePngBomb(std::uint32_t side) {
  std::string png = "\x89PNG\r\n\x1A\n";
  std::string header;
  AppendNumber(header, side, 4, true);
  AppendNumber(header, side, 4, true);
  header += std::string("\x01\x00\x00\x00\x00", 5);  // 1-bit grey, deflate, no interlace
  AppendPngChunk(png, "IHDR", header);
  // Each row is a filter byte (0, none) and side / 8 bytes of pixels: all zero.
  const std::uint64_t rowBytes = 1 + (side + 7) / 8;
  // For example, side 8192 gives rows of 1025 bytes and 8,396,800 zero bytes in all. These are
  // coded as 32,545 matches of 13 bits each plus 189 literals, about 53 KB.
  AppendPngChunk(png, "IDAT", ZlibOfZeros(rowBytes * side));
  AppendPngChunk(png, "IEND", "");
  return Bytes(std::move(png));
}

Bytes WithClaimedSize(const Bytes& file, std::uint32_t width, std::uint32_t height) {
  std::string bytes(file.view());
  if (bytes.starts_with("BM")) {
    // In a BMP, the width and height are little-endian 32-bit fields at 18 and 22, just after the
    // 14-byte file header and the 4-byte info-header size.
    PutLittleEndian(bytes, 18, width, 4);
    PutLittleEndian(bytes, 22, height, 4);
  } else if (bytes.starts_with("\x89PNG")) {
    // In a PNG, the IHDR data starts at 16, after the signature, the chunk length and the type.
    // Its CRC at 29 is recomputed over the 17 bytes from 12, which are the type plus 13 data
    // bytes.
    PutBigEndian(bytes, 16, width, 4);
    PutBigEndian(bytes, 20, height, 4);
    PutBigEndian(bytes, 29, Crc32(std::string_view(bytes).substr(12, 17)), 4);
  } else if (bytes.starts_with("GIF")) {
    bytes = WithGifSize(std::move(bytes), width, height);
  } else if (bytes.starts_with("\xFF\xD8")) {
    bytes = WithJpegSize(std::move(bytes), width, height);
  } else if (bytes.starts_with("II") || bytes.starts_with("MM")) {
    bytes = WithTiffSize(std::move(bytes), width, height);
  } else {
    // Any other leading bytes give an empty file.
    bytes.clear();
  }
  return Bytes(std::move(bytes));
}

}  // namespace vantorel::testing

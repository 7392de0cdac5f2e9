// Image files made inside the tests: real encoders where one exists, hand-built bytes where a
// test needs a header that lies.
#pragma once

#include <QImage>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/text.h"

namespace vantorel::testing {

// A picture with a different colour in every pixel neighbourhood, so that a swapped channel, a
// skipped row or a wrong palette index shows.
QImage MakePicture(int width, int height);

// `picture` as a file of Qt's format `encoder` ("bmp", "jpeg", "png", "tiff").
Bytes EncodeWithQt(const QImage& picture, const char* encoder);

// A GIF89a written with giflib from a fixed eight-colour palette: the picture's colours are
// reduced to the nearest of black, red, green, blue, yellow, magenta, cyan and white.
Bytes MakeGif(const QImage& picture);

// A GIF89a of a `width` x `height` transparent logical screen with one white pixel in a corner:
// some 50 bytes that decode to a full-size picture with alpha.
Bytes MakeSparseGif(int width, int height);

// An uncompressed 8-bit grey TIFF, big-endian ("MM") or little-endian ("II"), that claims
// `width` x `height` pixels and carries `pixels` as its only strip.
Bytes MakeTiff(bool bigEndian, std::uint32_t width, std::uint32_t height, std::string_view pixels);

// A PNG header and a first row of a 1-bit grey picture of `side` x `side` pixels whose whole
// pixel stream is one real zlib stream of zero bytes (fixed-Huffman matches of 258 bytes): a
// few hundred kilobytes that inflate to side * (side / 8 + 1) bytes.
Bytes MakePngBomb(std::uint32_t side);

// `file` (a BMP, GIF, JPEG, PNG or TIFF written by the functions above) with the picture size
// in its header replaced by `width` x `height`, checksums mended. Empty when no size was found.
Bytes WithClaimedSize(const Bytes& file, std::uint32_t width, std::uint32_t height);

// Decodes with Qt's own detection, for checking what the code under test wrote.
QImage DecodeAnyImage(const Bytes& file);

}  // namespace vantorel::testing

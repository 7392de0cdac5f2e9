// Image files made inside the tests: the platform's own encoders (Qt's on Linux, WIC on Windows),
// independent of the code under test, where one exists; hand-built bytes where a test needs a
// header that lies. Pictures are plain pixels, the same on every platform.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "image/pixels.h"
#include "text/text.h"

namespace vantorel::testing {

// A picture of `width` x `height` opaque pixels of one colour.
Pixels MakeFilled(int width, int height, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
void SetPixel(Pixels& picture, int x, int y, std::uint8_t red, std::uint8_t green,
              std::uint8_t blue);

// A picture with a different colour in every pixel neighbourhood, so that a swapped channel, a
// skipped row or a wrong palette index shows.
Pixels MakePicture(int width, int height);

// `picture` as a file of the kind `encoder` names ("bmp", "jpeg", "png", "tiff"), written by the
// platform's own encoder at its default settings.
Bytes EncodeSample(const Pixels& picture, const char* encoder);

// A GIF89a written with giflib from a fixed eight-colour palette: the picture's colours are
// reduced to the nearest of black, red, green, blue, yellow, magenta, cyan and white.
Bytes MakeGif(const Pixels& picture);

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

// Decodes with the platform's own detection of the kind, for checking what the code under test
// wrote; empty when it cannot.
Pixels DecodeAnyImage(const Bytes& file);

// The size a file's header gives, read by the platform's decoder without decoding the pixels;
// {0, 0} when it cannot.
std::pair<int, int> ClaimedSize(const Bytes& file);

// Files of kinds other than the five that the platform's own decoders read when left to detect
// the kind themselves, each with a name.
std::vector<std::pair<std::string, Bytes>> PicturesOfOtherKinds();

}  // namespace vantorel::testing

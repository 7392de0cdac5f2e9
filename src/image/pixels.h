// Decoding a picture into plain pixels, on every platform: for a window that draws without an
// image library of its own, and for checking what re-encoding wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "text/text.h"

namespace vantorel {

// The most memory, in mebibytes, that decoding one picture may claim: 128 MiB hold 8192 x 4096
// pixels at four bytes. The program's own figure, whatever the image library's default.
inline constexpr int kPictureAllocationLimitMb = 128;

// Whether a picture of `width` x `height` at four bytes a pixel stays within the limit.
constexpr bool WithinPictureLimit(std::uint64_t width, std::uint64_t height) {
  return width * height * 4 <= (std::uint64_t{kPictureAllocationLimitMb} << 20);
}

// A decoded picture: rows from the top, four bytes a pixel in the order blue, green, red, alpha
// (alpha not premultiplied), no padding between rows. Empty when nothing was decoded.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;

  bool empty() const noexcept { return width <= 0 || height <= 0; }
  // The pixel at column x of row y: its blue byte, then green, red and alpha.
  const std::uint8_t* At(int x, int y) const { return bgra.data() + Offset(x, y); }
  std::uint8_t* At(int x, int y) { return bgra.data() + Offset(x, y); }

 private:
  std::size_t Offset(int x, int y) const {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
            static_cast<std::size_t>(x)) *
           4;
  }
};

// The picture held by a BMP, JPEG, GIF, TIFF or PNG file, recognised by its leading bytes; empty
// for anything else, a truncated file, or one that claims more pixels than
// kPictureAllocationLimitMb allows. A GIF's picture is its whole logical screen with the first
// image in place.
Pixels DecodePixels(const Bytes& imageBytes);

}  // namespace vantorel

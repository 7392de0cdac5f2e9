// Writing GIF files with giflib, on every platform: the platforms' own GIF encoders are either
// missing or write broken files from full-colour pictures. Included by the image layer's .cpp
// files only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantorel::detail {

// The logical screen and image sizes of a GIF are 16-bit fields.
inline constexpr int kGifMaxSide = 0xFFFF;

// A picture's colours as rows of pixels: `pixelBytes` bytes a pixel, the three primaries at the
// given offsets within a pixel, `stride` bytes from one row to the next.
struct ColourRows {
  int width = 0;
  int height = 0;
  const std::uint8_t* first = nullptr;
  std::ptrdiff_t stride = 0;
  int pixelBytes = 3;
  int red = 0;
  int green = 1;
  int blue = 2;
};

// The picture as a GIF89a: its own colours when it has at most 256, else a palette chosen by
// giflib's quantizer. False for a side beyond GIF's 65535 or when memory runs out.
bool EncodeGif(const ColourRows& picture, std::string& out);

}  // namespace vantorel::detail

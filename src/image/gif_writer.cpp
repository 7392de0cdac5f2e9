#include "image/gif_writer.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <gif_lib.h>

namespace vantorel::detail {

namespace {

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

}  // namespace

bool EncodeGif(const ColourRows& picture, std::string& out) {
  const int width = picture.width;
  const int height = picture.height;
  if (width <= 0 || height <= 0 || width > kGifMaxSide || height > kGifMaxSide) return false;

  // The quantizer takes one plane per primary and writes one palette index per pixel.
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<GifByteType> planes(pixels * 4);
  GifByteType* red = planes.data();
  GifByteType* green = red + pixels;
  GifByteType* blue = green + pixels;
  GifByteType* indices = blue + pixels;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* pixel = picture.first + y * picture.stride;
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x, pixel += picture.pixelBytes) {
      red[row + x] = pixel[picture.red];
      green[row + x] = pixel[picture.green];
      blue[row + x] = pixel[picture.blue];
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

}  // namespace vantorel::detail

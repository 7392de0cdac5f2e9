/*
 * Matches a buffer's leading bytes against a fixed table of signatures and returns the kind of the
 * first one matched, or kNone when none matches.
 */
#include "image/image_kind.h"

namespace vantorel::detail {

ImageKind SniffImageKind(std::string_view bytes) {
  using namespace std::string_view_literals;
  struct Magic {
    std::string_view bytes;
    ImageKind kind;
  };
  static constexpr Magic kMagics[] = {
      {"BM"sv, ImageKind::kBmp},
      {"\xFF\xD8\xFF"sv, ImageKind::kJpeg},
      {"GIF87a"sv, ImageKind::kGif},
      {"GIF89a"sv, ImageKind::kGif},
      {"II*\0"sv, ImageKind::kTiff},  // little-endian TIFF
      {"MM\0*"sv, ImageKind::kTiff},  // big-endian TIFF
      {"\x89PNG\r\n\x1A\n"sv, ImageKind::kPng},
  };
  for (const Magic& magic : kMagics) {
    // A buffer shorter than a signature never matches it, so an empty or truncated buffer yields
    // kNone.
    if (bytes.starts_with(magic.bytes)) return magic.kind;
  }
  return ImageKind::kNone;
}

}  // namespace vantorel::detail

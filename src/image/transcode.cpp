// Re-encoding's contract, the same on every platform, over each platform's codecs.
#include <new>
#include <string>

#include "image/image.h"
#include "image/transcode_codecs.h"

namespace vantorel {

bool TranscodeImage(const Bytes& imageBytes, int format, const Text& savePath, Bytes& output) {
  try {
    if (format < kImageBmp || format > kImagePng) return false;
    std::string encoded;
    if (!detail::Reencode(imageBytes, format, encoded) || encoded.empty()) return false;
    if (!TrimBoth(savePath).empty()) detail::SaveToFile(savePath, encoded);
    output = Bytes(std::move(encoded));
    return true;
  } catch (const std::bad_alloc&) {
    // The codecs report an allocation they could not make this way; the conversion simply fails.
    return false;
  }
}

bool TranscodeImage(const Bytes& imageBytes, int format, Bytes& output) {
  return TranscodeImage(imageBytes, format, Text(), output);
}

}  // namespace vantorel

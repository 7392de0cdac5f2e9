// What kind of picture a file holds, from its leading bytes alone. Only the decoder of that kind
// ever sees the file: no other decoder installed on the machine is offered outside bytes.
// Included by the image layer's .cpp files only.
#pragma once

#include <string_view>

namespace vantorel::detail {

enum class ImageKind { kNone, kBmp, kJpeg, kGif, kTiff, kPng };

ImageKind SniffImageKind(std::string_view bytes);

}  // namespace vantorel::detail

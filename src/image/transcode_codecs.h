// Each platform's image codecs, under the one re-encoding contract of image.h (transcode.cpp):
// transcode_qt.cpp over Qt's readers and writers, transcode_win.cpp over WIC. giflib writes GIF on
// both. Included by the image layer's .cpp files only.
#pragma once

#include <string>

#include "text/text.h"

namespace vantorel::detail {

// Decodes `imageBytes` (one of the five kinds, by its leading bytes) and encodes the picture as
// `format`, one of the five. False when either fails; `encoded` is then unspecified. May throw
// std::bad_alloc.
bool Reencode(const Bytes& imageBytes, int format, std::string& encoded);

// Creates or replaces the file named by `path`, GBK, with `bytes`. A failed write is deliberately
// not reported: the converted image is the result either way.
void SaveToFile(const Text& path, const std::string& bytes);

}  // namespace vantorel::detail

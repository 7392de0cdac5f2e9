// Decoding a picture for display: the same guarded decoder that re-encoding uses, for the window.
#pragma once

#include "text/text.h"

class QImage;

namespace vantorel {

// The most memory, in mebibytes, that decoding one picture may claim: 128 MiB hold 8192 x 4096
// pixels at four bytes. The program's own figure, whatever the image library's default.
inline constexpr int kPictureAllocationLimitMb = 128;

// The picture held by a BMP, JPEG, GIF, TIFF or PNG file, recognised by its leading bytes; the
// null image for anything else, a truncated file, or one that claims more pixels than
// kPictureAllocationLimitMb allows.
QImage DecodePicture(const Bytes& imageBytes);

}  // namespace vantorel

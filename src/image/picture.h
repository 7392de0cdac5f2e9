// Decoding a picture for display: the same guarded decoder that re-encoding uses, for the window.
#pragma once

#include "text/text.h"

class QImage;

namespace vantorel {

// The picture held by a BMP, JPEG, GIF, TIFF or PNG file, recognised by its leading bytes; the
// null image for anything else, a truncated file, or one that claims more pixels than the
// decoder's memory limit allows.
QImage DecodePicture(const Bytes& imageBytes);

}  // namespace vantorel

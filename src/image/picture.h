// Decoding a picture for display in the Qt window: the same guarded decoder that re-encoding
// uses.
#pragma once

#include "image/pixels.h"
#include "text/text.h"

class QImage;

namespace vantorel {

// The picture held by a BMP, JPEG, GIF, TIFF or PNG file, recognised by its leading bytes; the
// null image for anything else, a truncated file, or one that claims more pixels than
// kPictureAllocationLimitMb allows.
QImage DecodePicture(const Bytes& imageBytes);

}  // namespace vantorel

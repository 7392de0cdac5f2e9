// What a picture file's header claims, read before any decoder sees the file, for decoders that
// would allocate whatever a header claims before looking any further (some of Wine's WIC
// decoders do, and crash on sizes that overflow). Included by the image layer's .cpp files only.
#pragma once

#include <string_view>

#include "image/image_kind.h"

namespace vantorel::detail {

// Where a GIF's first image lies on its logical screen, the picture the file shows.
struct GifLayout {
  bool valid = false;
  unsigned screenWidth = 0;
  unsigned screenHeight = 0;
  unsigned left = 0;
  unsigned top = 0;
};

GifLayout ReadGifLayout(std::string_view gif);

// Whether the file's header gives a size, and every size it gives (every image of a GIF, its
// logical screen included) stays within the program's picture limit.
bool HeaderWithinPictureLimit(std::string_view bytes, ImageKind kind);

}  // namespace vantorel::detail

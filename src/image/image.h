// Re-encoding images: a BMP, JPEG, GIF, TIFF or PNG file in, one of those five kinds out.
#pragma once

#include "text/text.h"

namespace vantorel {

// Which encoder a conversion writes with. It travels as a plain integer, and any number outside
// these five selects no encoder, so that conversion fails.
enum ImageFormat : int {
  kImageBmp = 1,
  kImageJpeg = 2,
  kImageGif = 3,
  kImageTiff = 4,
  kImagePng = 5,
};

// Decodes `imageBytes` and encodes the picture again as `format`, with the encoder's default
// settings. Only the five kinds above are decoded, recognised by their leading bytes; anything
// else, a truncated file or one that claims more pixels than the decoder's memory limit allows
// gives false. On true the encoded file is in `output` and, when `savePath` is not blank, also
// in the file of that name (taken as it is, blanks included; created or replaced; a failed write
// does not change the result). On false `output` keeps what it held. Never throws.
bool TranscodeImage(const Bytes& imageBytes, int format, const Text& savePath, Bytes& output);
// The same without a file.
bool TranscodeImage(const Bytes& imageBytes, int format, Bytes& output);

// Fetches the picture at `address` with a GET (redirects followed, `proxy` for http addresses
// when not empty) and re-encodes it as `format`. `responseHeaders` receives the response's raw
// headers when an answer arrived. The empty byte set when the download failed, took longer than
// `timeoutSeconds`, or brought no picture of the five kinds.
Bytes DownloadImage(const Text& address, const Text& proxy, Text& responseHeaders,
                    int format = kImageGif, int timeoutSeconds = 10);

}  // namespace vantorel

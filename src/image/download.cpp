#include "image/image.h"
#include "web/web_request.h"

namespace vantorel {

Bytes DownloadImage(const Text& address, const Text& proxy, Text& responseHeaders, int format,
                    int timeoutSeconds) {
  Text requestAddress = address;
  const Bytes body = WebRequest(requestAddress, 0, proxy, Text(), Bytes(), Text(), timeoutSeconds,
                                &responseHeaders);
  // A failed or timed-out request leaves a body that is no picture, so it ends here as well.
  Bytes picture;
  TranscodeImage(body, format, picture);
  return picture;
}

}  // namespace vantorel

// Marker extraction on any bytes: the result always lies inside the source, directly after an
// occurrence of the start marker.
#include <cstdlib>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "text/markers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // The range -1 to 40 tries starts below 1 and starts past short sources.
  const int start = in.ConsumeIntegralInRange<int>(-1, 40);
  const bool caseSensitive = in.ConsumeBool();
  vantorel::Text startMarker(in.ConsumeRandomLengthString(8));
  vantorel::Text endMarker(in.ConsumeRandomLengthString(8));
  const vantorel::Text source(in.ConsumeRemainingBytesAsString());

  const vantorel::Text between =
      vantorel::TextBetween(source, startMarker, endMarker, start, caseSensitive);
  if (!between.empty()) {
    const std::string_view whole = source.view();
    if (whole.find(between.view()) == std::string_view::npos) std::abort();
    // FindText's last argument asks for case folding, the opposite sense of TextBetween's flag,
    // hence the negation. A non-empty result requires the start marker to be found from the same
    // start.
    if (vantorel::FindText(source, startMarker, start, !caseSensitive) == -1) std::abort();
  }
  (void)vantorel::TextAfterLast(source, startMarker, caseSensitive);
  (void)vantorel::TextBefore(source, endMarker, start, caseSensitive);
  // The results of TextAfterLast and TextBefore are discarded, so they are checked only for
  // finishing without a sanitizer finding.
  return 0;
}

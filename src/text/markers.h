// Cutting a value out of a text by fixed markers.
#pragma once

#include "text/text.h"

namespace vantorel {

// The text after the first `startMarker` (at or after `start`) and before the next `endMarker`.
// A marker may spell a double quote as the placeholder "#引号"; the marker with the placeholder
// replaced is written back into the caller's variable. Note the flag's sense: by default letters
// match in either case. The same `start` is applied again, counted from just after the start
// marker, when the end marker is searched.
Text TextBetween(const Text& source, Text& startMarker, Text& endMarker, int start = 0,
                 bool caseSensitive = false);
// The same, for markers the caller keeps constant.
Text TextBetween(const Text& source, const Text& startMarker, const Text& endMarker, int start = 0,
                 bool caseSensitive = false);

// The text after the last `marker`; empty when it does not occur.
Text TextAfterLast(const Text& source, const Text& marker, bool ignoreCase = false);

// The text from the first byte up to the first `marker` at or after `start`; empty when the
// marker does not occur there.
Text TextBefore(const Text& source, const Text& marker, int start = 0, bool ignoreCase = false);

}  // namespace vantorel

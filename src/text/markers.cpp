/*
 * Cuts values out of a text by markers, using the 1-based search and cutting of text.h.
 * TextBetween first swaps the quote placeholder in both markers, finds the start marker, then
 * finds the end marker only in the bytes after it. The other two functions search once and cut by
 * length from the found position.
 */
#include "text/markers.h"

#include "text/chars.h"
#include "text/codepage.h"

namespace vantorel {

namespace {

// "#引号" inside a marker stands for a double quote.
Text WithQuotes(const Text& marker) {
  static const Text kPlaceholder = GbkLiteral(u8"#引号");
  static const Text kQuote("\"");
  // Without a placeholder the marker comes back as it is, and no replacement is built.
  if (FindText(marker, kPlaceholder) == -1) return marker;
  return ReplaceSubtext(marker, kPlaceholder, kQuote, 0, -1, true);
}

Text Between(const Text& source, const Text& startMarker, const Text& endMarker, int start,
             bool caseSensitive) {
  const bool ignoreCase = !caseSensitive;
  const int p = detail::FindTextIn(source.view(), startMarker.view(), start, ignoreCase);
  if (p == -1) return Text();
  // Every byte after the start marker, searched again from the same `start`.
  const std::string_view rest =
      source.view().substr(static_cast<std::size_t>(p) - 1 + startMarker.size());
  const int q = detail::FindTextIn(rest, endMarker.view(), start, ignoreCase);
  // `q` is 1-based within `rest`, so q - 1 bytes come before the end marker: "]" at 2 in "b]c"
  // gives "b".
  return q == -1 ? Text() : Text(rest.substr(0, static_cast<std::size_t>(q) - 1));
}

}  // namespace

Text TextBetween(const Text& source, Text& startMarker, Text& endMarker, int start,
                 bool caseSensitive) {
  startMarker = WithQuotes(startMarker);
  endMarker = WithQuotes(endMarker);
  return Between(source, startMarker, endMarker, start, caseSensitive);
}

Text TextBetween(const Text& source, const Text& startMarker, const Text& endMarker, int start,
                 bool caseSensitive) {
  return Between(source, WithQuotes(startMarker), WithQuotes(endMarker), start, caseSensitive);
}

Text TextAfterLast(const Text& source, const Text& marker, bool ignoreCase) {
  const int p = FindTextReverse(source, marker, ignoreCase);
  if (p == -1) return Text();
  // The bytes after the marker number length - marker length - (p - 1): in "a/b/cd" the last "/"
  // is at 4, so 6 - 1 - 4 + 1 = 2 gives "cd".
  return TextRight(source, TextLength(source) - TextLength(marker) - p + 1);
}

Text TextBefore(const Text& source, const Text& marker, int start, bool ignoreCase) {
  const int p = FindText(source, marker, start < 1 ? 1 : start, ignoreCase);
  // The p - 1 bytes before a marker at `p`; a marker at 1 gives an empty text, as does a missing
  // one.
  return p == -1 ? Text() : TextLeft(source, p - 1);
}

}  // namespace vantorel

/*
 * Implements the Text and Bytes operations declared in text.h. Every public position is 1-based
 * and becomes a 0-based offset into the text's string_view; searches go through
 * detail::FindAtCharStart, which counts character starts from the first byte of the view it is
 * given. Results are built in a std::string and handed to Adopt, which skips the zero-byte cut
 * made by the public constructors, so it only takes bytes from a Text or bytes built with no zero
 * in them.
 */
#include "text/text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "text/c_locale.h"
#include "text/chars.h"
#include "text/codepage.h"

namespace vantorel {

using detail::CharWalker;
using detail::kNotFound;
using detail::UpToZero;

namespace {

// Sizes beyond the integer range are not positions the callers can name; they saturate.
int ToCount(std::size_t n) noexcept { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

Text Adopt(std::string&& bytes) { return detail::TextAccess::Adopt(std::move(bytes)); }
// substr stops at the end of the text, so a count past it takes the rest; each caller keeps
// `offset` within the size.
Text Slice(std::string_view text, std::size_t offset, std::size_t n) {
  return Adopt(std::string(text.substr(offset, n)));
}

}  // namespace

Text::Text(std::string_view bytes) : bytes_(UpToZero(bytes)) {}

Text::Text(std::string&& bytes) : bytes_(std::move(bytes)) {
  // Keeps the moved buffer and shrinks it to the part before the first zero byte instead of
  // copying.
  bytes_.resize(UpToZero(bytes_).size());
}

Text detail::TextAccess::Adopt(std::string&& bytes) noexcept {
  Text text;
  text.bytes_ = std::move(bytes);
  return text;
}

// ---- Search and cutting -------------------------------------------------------------------

int FindText(const Text& text, const Text& target, int start, bool ignoreCase) {
  return detail::FindTextIn(text.view(), target.view(), start, ignoreCase);
}

int FindTextReverse(const Text& text, const Text& target, bool ignoreCase) {
  // Mirrors FindText with no start: 1 for any non-empty text, -1 for an empty one.
  if (target.empty()) return text.empty() ? -1 : 1;
  const std::string_view hay = text.view();
  std::size_t last = kNotFound;
  // Every occurrence counts, overlapping ones included, so go on one character past each.
  for (std::size_t pos = 0; pos < hay.size();) {
    // `pos` is always 0 or just past a whole character, so character starts counted from it agree
    // with those counted from the text's first byte. With "aaa" and "aa", hits land at 0 and then
    // 1, and the search from 2 finds nothing, giving 2.
    const std::size_t hit = detail::FindAtCharStart(hay.substr(pos), target.view(), ignoreCase);
    if (hit == kNotFound) break;
    last = pos + hit;
    pos = last + CharWalker(hay, last).width();
  }
  return last == kNotFound ? -1 : ToCount(last + 1);
}

// A byte count, not a character count.
int TextLength(const Text& text) { return ToCount(text.size()); }

Text TextLeft(const Text& text, int n) {
  if (n <= 0) return Text();
  return Slice(text.view(), 0, static_cast<std::size_t>(n));
}

Text TextRight(const Text& text, int n) {
  if (n <= 0) return Text();
  const std::size_t take = std::min(text.size(), static_cast<std::size_t>(n));
  return Slice(text.view(), text.size() - take, take);
}

Text TextMid(const Text& text, int start, int n) {
  // A start past the end gives an empty text; a count past the end stops at it.
  if (start < 1 || static_cast<std::size_t>(start) > text.size() || n <= 0) return Text();
  return Slice(text.view(), static_cast<std::size_t>(start) - 1, static_cast<std::size_t>(n));
}

int CharCode(const Text& text, int position) {
  if (position < 1 || static_cast<std::size_t>(position) > text.size()) return 0;
  // Bytes 0x80-0xFF come out negative: 0xB0 gives -80.
  return static_cast<signed char>(text.view()[static_cast<std::size_t>(position) - 1]);
}

// ---- Replacing, trimming and case ---------------------------------------------------------

Text ReplaceSubtext(const Text& text, const Text& target, const Text& replacement, int start,
                    int count, bool caseSensitive) {
  const std::string_view source = text.view();
  const std::size_t offset = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  // Nothing to replace returns the input itself, including a start past the end.
  if (source.empty() || target.empty() || offset >= source.size() || count == 0) return text;

  // Bytes before `start` are copied unchanged and never searched.
  std::string out(source.substr(0, offset));
  std::size_t pos = offset;
  int replaced = 0;
  while (count < 0 || replaced < count) {
    const std::size_t hit =
        detail::FindAtCharStart(source.substr(pos), target.view(), !caseSensitive);
    if (hit == kNotFound) {
      // The scan copies character by character while a whole target still fits; with a
      // one-byte target it reaches the last byte, and a dangling lead byte there is dropped.
      std::string_view rest = source.substr(pos);
      if (target.size() == 1 && detail::EndsWithDanglingLead(rest)) rest.remove_suffix(1);
      out.append(rest);
      return Adopt(std::move(out));
    }
    out.append(source.substr(pos, hit));
    out.append(replacement.view());
    // Goes on after the replaced occurrence, so occurrences do not overlap and the replacement is
    // never searched.
    pos += hit + target.size();
    ++replaced;
  }
  // `count` reached: the rest is copied as it is, a dangling lead byte included.
  out.append(source.substr(pos));
  return Adopt(std::move(out));
}

Text ReplaceTextAt(const Text& text, int start, int n, const Text& replacement) {
  const std::size_t length = text.size();
  // A start past the end appends; `removed` stops at the end. "abcdef" with start 3, n 2 and "X"
  // gives "abXef".
  const std::size_t p = start <= 1 ? 0 : std::min(length, static_cast<std::size_t>(start) - 1);
  const std::size_t removed = std::min(n <= 0 ? 0 : static_cast<std::size_t>(n), length - p);
  std::string out(text.view());
  out.replace(p, removed, replacement.view());
  return Adopt(std::move(out));
}

Text TrimBoth(const Text& text) {
  CharWalker walk(text.view());
  while (!walk.done() && walk.blank())
    walk.next();
  const std::size_t begin = walk.pos();
  std::size_t end = text.size();
  // `end` marks where the latest run of blanks began. In "  ab  c  " the runs begin at 4 and 7,
  // and the text ending in a run leaves end at 7, giving "ab  c".
  bool inBlankRun = false;
  for (; !walk.done(); walk.next()) {
    if (walk.dangling()) {
      // The dangling byte alone goes; blanks before it stay.
      return Slice(text.view(), begin, walk.pos() - begin);
    }
    if (!walk.blank()) {
      inBlankRun = false;
    } else if (!inBlankRun) {
      inBlankRun = true;
      end = walk.pos();
    }
  }
  // The text ended on a non-blank, so nothing trails and every byte from `begin` stays.
  if (!inBlankRun) end = text.size();
  return Slice(text.view(), begin, end - begin);
}

Text RemoveAllSpaces(const Text& text) {
  const std::string_view source = text.view();
  // Blanks start with a space or 0xA1, so with neither present and no dangling lead at the end
  // there is nothing to remove.
  const bool mayHoldBlank = source.find_first_of(std::string_view(" \xA1", 2)) != kNotFound;
  if (!mayHoldBlank && !detail::EndsWithDanglingLead(source)) return text;
  std::string out;
  out.reserve(source.size());
  // The loop stops at a dangling byte, which drops it.
  for (CharWalker walk(source); !walk.done() && !walk.dangling(); walk.next()) {
    if (!walk.blank()) out.append(walk.current());
  }
  return Adopt(std::move(out));
}

Text ToLower(const Text& text) {
  std::string out(text.view());
  for (CharWalker walk(out); !walk.done(); walk.next()) {
    // Only the byte at each character start is folded; trail bytes, which can lie in the ASCII
    // letter range, are stepped over.
    auto& c = reinterpret_cast<unsigned char&>(out[walk.pos()]);
    c = detail::FoldAscii(c);
  }
  return Adopt(std::move(out));
}

// ---- Joining and comparing ----------------------------------------------------------------

int CompareText(const Text& a, const Text& b, bool caseSensitive) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(a.view()[i]);
    auto y = static_cast<unsigned char>(b.view()[i]);
    if (!caseSensitive) {
      x = detail::FoldAscii(x);
      y = detail::FoldAscii(y);
    }
    // Bytes compare unsigned, so two-byte characters sort after ASCII; folding lowers letters, so
    // ignoring case "_" sorts before "A".
    if (x != y) return x < y ? -1 : 1;
  }
  // Equal up to the shorter length: the shorter text sorts first, "ab" before "abc".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// ---- Conversions --------------------------------------------------------------------------

Text ToText(int value) {
  // Enough room: the longest int, INT_MIN, takes 11 characters, and to_chars writes no terminator.
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return Adopt(std::string(digits, end));
}

Text ToText(bool value) {
  static const Text kTrue = GbkLiteral(u8"真");
  static const Text kFalse = GbkLiteral(u8"假");
  return value ? kTrue : kFalse;
}

Text ToText(const Bytes& bytes) { return BytesToText(bytes); }

// The Text constructor keeps only the bytes before the first zero.
Text BytesToText(const Bytes& bytes) { return Text(bytes.view()); }

Bytes ToBytes(const Text& text) { return Bytes(text.view()); }

Bytes ToBytes(std::span<const std::uint8_t> bytes) {
  // Unlike BytesToText, every byte is kept, zeros included.
  return Bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

namespace {

// Full-width forms as ASCII: A3 A1-FE are the full-width twins of 0x21-0x7E, A1 A1 the
// full-width space, A1 AB the wave dash and A1 EE / A1 EF two stars.
std::string MapFullWidth(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // A dangling lead byte at the end ends the loop and is dropped.
  for (CharWalker walk(text); !walk.done() && !walk.dangling(); walk.next()) {
    const std::string_view c = walk.current();
    if (c.size() == 1) {
      out.push_back(c[0]);
      continue;
    }
    const auto lead = static_cast<unsigned char>(c[0]);
    const auto trail = static_cast<unsigned char>(c[1]);
    if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
      // A3 C1 becomes 0xC1 - 0x80 = 0x41, "A"; A3 B1 becomes "1".
      out.push_back(static_cast<char>(trail - 0x80));
    } else if (lead == 0xA1 && trail == 0xA1) {
      out.push_back(' ');
    } else if (lead == 0xA1 && trail == 0xAB) {
      out.push_back('~');
    } else if (lead == 0xA1 && (trail == 0xEE || trail == 0xEF)) {
      out.push_back('*');
    } else {
      out.append(c);
    }
  }
  return out;
}

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

std::size_t SkipDigits(std::string_view s, std::size_t i) noexcept {
  while (i < s.size() && IsDigit(s[i]))
    ++i;
  return i;
}

}  // namespace

double ToNumber(const Text& text) {
  // Full-width digits, signs and points are mapped first, so they parse like ASCII.
  const std::string mapped = MapFullWidth(text.view());
  const std::string_view s = mapped;
  std::size_t i = s.find_first_not_of(" \t\n\v\f\r");
  if (i == kNotFound) return 0;
  const std::size_t begin = i;
  // Matches the longest prefix shaped as sign, digits, point and digits, then exponent: "-.5x"
  // gives "-.5", "+." gives 0.
  if (s[i] == '+' || s[i] == '-') ++i;
  const std::size_t intEnd = SkipDigits(s, i);
  std::size_t end = intEnd;
  bool anyDigit = intEnd > i;
  if (end < s.size() && s[end] == '.') {
    const std::size_t fracEnd = SkipDigits(s, end + 1);
    anyDigit = anyDigit || fracEnd > end + 1;
    end = fracEnd;
  }
  if (!anyDigit) return 0;
  if (end < s.size() && (s[end] == 'e' || s[end] == 'E')) {
    std::size_t e = end + 1;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
    const std::size_t expEnd = SkipDigits(s, e);
    // An exponent is taken only with digits after it: "12.5e" reads as "12.5", "1e+3kg" as "1e+3".
    if (expEnd > e) end = expEnd;
  }
  // Only the matched span reaches ParseDecimal; any text after it is ignored.
  return ParseDecimal(std::string(s.substr(begin, end - begin)));
}

int TruncateToInteger(double value) {
  if (std::isnan(value)) return 0;
  // Out-of-range values are caught before the cast, whose result would otherwise be undefined: 3e9
  // gives INT_MAX, -2.5 gives -2.
  if (value >= 2147483647.0) return INT_MAX;
  if (value <= -2147483648.0) return INT_MIN;
  return static_cast<int>(value);
}

Text CharFromCode(int code) {
  // Keeps the low byte: 321 gives 0x41, -1 gives 0xFF; a zero cannot be in a Text, so it gives "".
  const auto byte = static_cast<char>(code & 0xFF);
  return byte == 0 ? Text() : Adopt(std::string(1, byte));
}

// ---- Byte sets ----------------------------------------------------------------------------

int BytesLength(const Bytes& bytes) { return ToCount(bytes.size()); }

Bytes BytesLeft(const Bytes& bytes, int n) {
  if (n <= 0) return Bytes();
  // A count past the size takes every byte.
  return Bytes(bytes.view().substr(0, static_cast<std::size_t>(n)));
}

Bytes BlankBytes(int n) {
  // Zero bytes, which a Text cannot hold but a Bytes can.
  return Bytes(std::string(n <= 0 ? 0 : static_cast<std::size_t>(n), '\0'));
}

Text BlankText(int n) { return Adopt(std::string(n <= 0 ? 0 : static_cast<std::size_t>(n), ' ')); }

// ---- Numbers ------------------------------------------------------------------------------

double TruncatedQuotient(double a, double b) { return std::trunc(a / b); }

// The result takes the sign of `a`: -7 and 3 give -1.
double FloatRemainder(double a, double b) { return std::fmod(a, b); }

}  // namespace vantorel

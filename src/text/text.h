// Texts and byte sets, and the operations every other layer builds on.
//
// A Text is GBK (code page 936) bytes that never hold a zero byte; a Bytes may hold any byte.
// Positions are 1-based byte positions and searches give -1 for "not found". Searching,
// replacing, trimming and lower-casing walk characters: a byte 0x80-0xFF starts a two-byte
// character whatever follows it, so a match only counts where a character starts. Cutting by
// position counts bytes and may split a character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vantorel {

class Text;
class Bytes;

namespace detail {
struct TextAccess;
}

class Text {
 public:
  Text() = default;
  // The bytes before the first zero byte.
  explicit Text(std::string_view bytes);
  explicit Text(const char* bytes) : Text(std::string_view(bytes)) {}
  explicit Text(std::string&& bytes);

  std::string_view view() const noexcept { return bytes_; }
  const std::string& str() const noexcept { return bytes_; }
  // Always terminated: a Text never holds the zero byte that ends it here.
  const char* c_str() const noexcept { return bytes_.c_str(); }
  std::size_t size() const noexcept { return bytes_.size(); }
  bool empty() const noexcept { return bytes_.empty(); }

  Text& operator+=(const Text& other) {
    bytes_ += other.bytes_;
    return *this;
  }
  friend Text operator+(Text a, const Text& b) { return a += b; }
  friend bool operator==(const Text&, const Text&) = default;

 private:
  friend struct detail::TextAccess;
  std::string bytes_;
};

class Bytes {
 public:
  Bytes() = default;
  explicit Bytes(std::string_view bytes) : bytes_(bytes) {}
  explicit Bytes(const char* bytes) : Bytes(std::string_view(bytes)) {}
  explicit Bytes(std::string&& bytes) noexcept : bytes_(std::move(bytes)) {}

  std::string_view view() const noexcept { return bytes_; }
  const char* data() const noexcept { return bytes_.data(); }
  std::size_t size() const noexcept { return bytes_.size(); }
  bool empty() const noexcept { return bytes_.empty(); }
  std::span<const std::uint8_t> span() const noexcept {
    return {reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()};
  }

  void append(std::string_view more) { bytes_.append(more); }
  void clear() noexcept { bytes_.clear(); }
  // Hands the storage over, leaving this empty: for callers that fill a buffer in place.
  std::string release() && noexcept { return std::move(bytes_); }

  friend bool operator==(const Bytes&, const Bytes&) = default;

 private:
  std::string bytes_;
};

namespace detail {
// For code that has already made sure its bytes hold no zero byte.
struct TextAccess {
  static Text Adopt(std::string&& bytes) noexcept;
};
}  // namespace detail

// ---- Search and cutting -------------------------------------------------------------------

// First occurrence of `target` starting at or after `start` (below 1: from the first byte).
// Characters are counted from the first searched byte. An empty target gives 1 when a byte lies
// at or after `start`. `ignoreCase` folds ASCII letters only, byte by byte.
int FindText(const Text& text, const Text& target, int start = 0, bool ignoreCase = false);
// Last occurrence in the whole text, at the same character starts as FindText.
int FindTextReverse(const Text& text, const Text& target, bool ignoreCase = false);

int TextLength(const Text& text);
Text TextLeft(const Text& text, int n);
Text TextRight(const Text& text, int n);
Text TextMid(const Text& text, int start, int n);
// The byte at `position` as a signed 8-bit value; 0 outside the text.
int CharCode(const Text& text, int position);

// ---- Replacing, trimming and case ---------------------------------------------------------

// Note the flag's sense: `caseSensitive` false folds ASCII letters. `count` below 0 replaces
// every occurrence, 0 none.
Text ReplaceSubtext(const Text& text, const Text& target, const Text& replacement = {},
                    int start = 0, int count = -1, bool caseSensitive = false);
Text ReplaceTextAt(const Text& text, int start, int n, const Text& replacement = {});
// Blanks are the space and the full-width space A1 A1.
Text TrimBoth(const Text& text);
Text RemoveAllSpaces(const Text& text);
Text ToLower(const Text& text);

// ---- Joining and comparing ----------------------------------------------------------------

template <class... Parts>
Text ConcatText(const Parts&... parts) {
  std::string joined;
  joined.reserve((std::size_t{0} + ... + parts.size()));
  (joined.append(parts.view()), ...);
  return detail::TextAccess::Adopt(std::move(joined));
}

int CompareText(const Text& a, const Text& b, bool caseSensitive = false);

// ---- Conversions --------------------------------------------------------------------------

Text ToText(int value);
// "真" or "假".
Text ToText(bool value);
Text ToText(const Bytes& bytes);
// The bytes before the first zero byte.
Text BytesToText(const Bytes& bytes);
Bytes ToBytes(const Text& text);
Bytes ToBytes(std::span<const std::uint8_t> bytes);
// The decimal number at the start of the text, full-width forms read as ASCII; 0 when none.
double ToNumber(const Text& text);
// Truncates toward zero, saturating at the integer range; NaN gives 0.
int TruncateToInteger(double value);
// The one-byte text of `code` (0-255; other values keep their low 8 bits); 0 gives "".
Text CharFromCode(int code);

// ---- Byte sets ----------------------------------------------------------------------------

int BytesLength(const Bytes& bytes);
Bytes BytesLeft(const Bytes& bytes, int n);
Bytes BlankBytes(int n);
// n spaces.
Text BlankText(int n);

template <class... Parts>
Bytes ConcatBytes(const Parts&... parts) {
  std::string joined;
  joined.reserve((std::size_t{0} + ... + parts.size()));
  (joined.append(parts.view()), ...);
  return Bytes(std::move(joined));
}

// ---- Numbers ------------------------------------------------------------------------------

template <class... Ints>
int BitOr(Ints... values) {
  return (0 | ... | values);
}
double TruncatedQuotient(double a, double b);
double FloatRemainder(double a, double b);

}  // namespace vantorel

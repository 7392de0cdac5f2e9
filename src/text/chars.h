// The character rules of GBK text, in one place: a byte 0x80-0xFF leads a two-byte character
// whatever follows it, and a lead byte with nothing after it is a dangling lead byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vantorel::detail {

inline constexpr std::size_t kNotFound = std::string_view::npos;

inline bool IsLeadByte(char c) noexcept { return static_cast<unsigned char>(c) >= 0x80; }

inline bool IsAsciiUpper(unsigned char c) noexcept { return c >= 'A' && c <= 'Z'; }
inline bool IsAsciiLetter(unsigned char c) noexcept { return IsAsciiUpper(c & 0xDF); }
inline unsigned char FoldAscii(unsigned char c) noexcept {
  return IsAsciiUpper(c) ? static_cast<unsigned char>(c + 0x20) : c;
}

// Every byte folded, with no regard for characters: for host names, header names and the like,
// which are ASCII.
inline std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(FoldAscii(static_cast<unsigned char>(c)));
  return out;
}

// The bytes before the first zero byte: all that a text can hold of them.
inline std::string_view UpToZero(std::string_view bytes) noexcept {
  const void* zero = std::memchr(bytes.data(), 0, bytes.size());
  return zero == nullptr
             ? bytes
             : bytes.substr(
                   0, static_cast<std::size_t>(static_cast<const char*>(zero) - bytes.data()));
}

// Walks the characters of a text from a given first byte.
class CharWalker {
 public:
  explicit CharWalker(std::string_view text, std::size_t pos = 0) noexcept
      : text_(text), pos_(pos) {}

  bool done() const noexcept { return pos_ >= text_.size(); }
  std::size_t pos() const noexcept { return pos_; }
  // A lead byte that is the text's last byte.
  bool dangling() const noexcept { return IsLeadByte(text_[pos_]) && pos_ + 1 == text_.size(); }
  std::size_t width() const noexcept { return IsLeadByte(text_[pos_]) && !dangling() ? 2 : 1; }
  std::string_view current() const noexcept { return text_.substr(pos_, width()); }
  // A space, or the full-width space A1 A1.
  bool blank() const noexcept {
    const auto c = current();
    return c == " " || c == "\xA1\xA1";
  }
  void next() noexcept { pos_ += width(); }

 private:
  std::string_view text_;
  std::size_t pos_;
};

// Whether `pos` starts a character when characters are counted from `anchor`, itself a character
// start. A byte below 0x80 always ends a character, so only the run of lead-range bytes just
// before `pos` matters: the position is a character start when that run has even length.
inline bool IsCharStart(std::string_view text, std::size_t anchor, std::size_t pos) noexcept {
  std::size_t i = pos;
  while (i > anchor && IsLeadByte(text[i - 1]))
    --i;
  return ((pos - i) & 1) == 0;
}

// Whether a walk from the first byte ends on a dangling lead byte.
inline bool EndsWithDanglingLead(std::string_view text) noexcept {
  return !text.empty() && IsLeadByte(text.back()) && IsCharStart(text, 0, text.size() - 1);
}

// Offset of the first occurrence of a non-empty `needle` that starts a character, characters
// counted from the first byte of `hay`; kNotFound when there is none.
std::size_t FindAtCharStart(std::string_view hay, std::string_view needle, bool ignoreCase);

// FindText over a view: the 1-based position, or -1.
int FindTextIn(std::string_view text, std::string_view target, int start, bool ignoreCase);

}  // namespace vantorel::detail

// The conversions, over each platform's code pages (codepage_pages.h): the terminators, the
// code-page numbers and the composing are decided here, once for every platform. The simplified
// forms come from a table of our own, so that every platform maps the same characters.
#include "text/codepage.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "text/chars.h"
#include "text/codepage_pages.h"

namespace vantorel {

namespace {

using detail::Marks;
using detail::Page;

// UTF-16 held in byte sets: little-endian, two bytes a unit, no byte-order mark. The units up to
// the first zero unit; an odd last byte is no unit.
std::u16string UnitsUpToZero(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (unit == 0) break;
    units.push_back(unit);
  }
  return units;
}

Bytes BytesFromUnits(std::u16string_view units) {
  std::string bytes(units.size() * 2, '\0');
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes.data(), units.data(), bytes.size());
  } else {
    for (std::size_t i = 0; i < units.size(); ++i) {
      bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
      bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
  }
  return Bytes(std::move(bytes));
}

// A text and its terminating zero byte, which ends any character left open at the end.
std::string_view WithTerminator(const Text& text) { return {text.c_str(), text.size() + 1}; }

// The code-page numbers the platform's conversions take. Every text of this system is GBK, so the
// system's default code page (0), the OEM code page (1) and the thread's code page (3) are 936
// here too, whatever the machine's settings; any other number fails, as on every platform.
std::optional<Page> PageNumbered(int codePage) {
  switch (codePage) {
    case 0:
    case 1:
    case 3:
    case 936:
      return Page::kGbk;
    case 950:
      return Page::kBig5;
    case 65001:
      return Page::kUtf8;
    default:
      return std::nullopt;
  }
}

}  // namespace

// ---- Page conversions ----------------------------------------------------------------------

Text Utf8BytesToGbk(const Bytes& utf8) {
  return detail::TextAccess::Adopt(detail::Utf8ToGbk(utf8.view(), Marks::kCompose));
}

Bytes Utf8BytesToWide(const Bytes& utf8) {
  return BytesFromUnits(detail::Decode(Page::kUtf8, utf8.view()));
}

Text WideToGbkText(const Bytes& utf16) {
  return Text(detail::EncodeGbkComposed(UnitsUpToZero(utf16.view())));
}

Bytes GbkToWide(const Text& text, bool withoutTerminator) {
  if (text.empty()) return Bytes();
  std::u16string units = detail::Decode(Page::kGbk, WithTerminator(text));
  if (withoutTerminator && !units.empty()) units.pop_back();
  return BytesFromUnits(units);
}

// ---- Result conversions --------------------------------------------------------------------

Text Utf8TextToGbk(const Text& text) {
  return detail::TextAccess::Adopt(detail::Utf8ToGbk(WithTerminator(text), Marks::kKeep));
}

Bytes TextToWide(const Text& text, int codePage) {
  const std::optional<Page> page = PageNumbered(codePage);
  if (!page) return Bytes();
  return BytesFromUnits(detail::Decode(*page, WithTerminator(text)));
}

Text WideToText(const Bytes& wide, int codePage) {
  const std::optional<Page> page = PageNumbered(codePage);
  if (!page) return Text();
  return Text(detail::Encode(*page, UnitsUpToZero(wide.view())));
}

// The text alone, without its terminator: a lead byte at the end must not take the terminator
// for its trail byte.
Text Big5TextToGbk(const Text& text) {
  return Text(detail::Encode(Page::kGbk, detail::Decode(Page::kBig5, text.view())));
}

// ---- The window's boundary -----------------------------------------------------------------

std::u16string GbkToUtf16(const Text& text) { return detail::Decode(Page::kGbk, text.view()); }

Text Utf16ToGbk(std::u16string_view text) {
  return Text(detail::EncodeGbkComposed(std::u16string(text.substr(0, text.find(u'\0')))));
}

Text GbkLiteral(std::u8string_view utf8) {
  const std::string_view bytes =
      detail::UpToZero({reinterpret_cast<const char*>(utf8.data()), utf8.size()});
  if (bytes.empty()) return Text();
  return detail::TextAccess::Adopt(detail::Utf8LiteralToGbk(bytes));
}

namespace {

// GBK's two-byte characters: a lead byte 81-FE and a trail byte 40-7E or 80-FE. Every such pair
// is a character in Microsoft's table (the unassigned cells map to private use).
bool IsGbkLead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }
bool IsGbkTrail(unsigned char byte) { return byte >= 0x40 && byte <= 0xFE && byte != 0x7F; }
constexpr std::size_t kFirstPair = 0x8100;

struct SimplifiedPair {
  std::uint16_t traditional;
  std::uint16_t simplified;
};

// Traditional characters and their simplified forms, one character at a time, as the platform's
// mapping works; made once by scripts/simplified-chinese-table.sh.
constexpr SimplifiedPair kSimplifiedPairs[] = {
#include "text/simplified_chinese.inc"
};

// For each two-byte GBK character its simplified form, or 0 where it stays.
std::vector<std::uint16_t> BuildSimplifiedTable() {
  std::vector<std::uint16_t> table(0x10000 - kFirstPair, 0);
  for (const SimplifiedPair& pair : kSimplifiedPairs)
    table[pair.traditional - kFirstPair] = pair.simplified;
  return table;
}

}  // namespace

Text Big5TextToSimplifiedGbk(const Text& text) { return ToSimplifiedChinese(Big5TextToGbk(text)); }

Text ToSimplifiedChinese(const Text& text) {
  static const std::vector<std::uint16_t> kSimplified = BuildSimplifiedTable();
  std::string out(text.view());
  for (std::size_t i = 0; i + 1 < out.size();) {
    const auto lead = static_cast<unsigned char>(out[i]);
    const auto trail = static_cast<unsigned char>(out[i + 1]);
    if (!IsGbkLead(lead) || !IsGbkTrail(trail)) {
      ++i;
      continue;
    }
    if (const std::uint16_t simplified = kSimplified[(lead << 8 | trail) - kFirstPair]) {
      out[i] = static_cast<char>(simplified >> 8);
      out[i + 1] = static_cast<char>(simplified & 0xFF);
    }
    i += 2;
  }
  return detail::TextAccess::Adopt(std::move(out));
}

Bytes ZeroBytes(int n) { return BlankBytes(n); }

Text SpaceText(int n) { return BlankText(n); }

}  // namespace vantorel

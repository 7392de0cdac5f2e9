// The conversions that are the same on every platform: the simplified forms come from a table of
// our own, so that every platform maps the same characters.
#include "text/codepage.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "text/codepage_units.h"

namespace vantorel {

namespace detail {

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

}  // namespace detail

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

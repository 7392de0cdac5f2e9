// Every code-page conversion takes any bytes and gives a defined result; UTF-8 to GBK agrees with
// its definition by way of UTF-16 (which the fast paths skip); valid GBK survives the way through
// UTF-16 unchanged.
#include "text/codepage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/text.h"

using namespace vantorel;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool IsText(const Text& text) { return text.view().find('\0') == std::string_view::npos; }

// UTF-16 with its zero unit at the end, as TextToWide and GbkToWide give it.
bool IsTerminatedWide(const Bytes& wide) {
  return wide.size() >= 2 && wide.size() % 2 == 0 &&
         wide.view().substr(wide.size() - 2) == std::string_view("\0\0", 2);
}

// The GBK characters of `bytes` in order, everything else dropped: ASCII but the zero byte, the
// single bytes 0x80 and 0xFF, and a lead byte 81-FE with a trail byte 40-7E or 80-FE.
std::string ValidGbk(std::string_view bytes) {
  std::string gbk;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0) continue;
    if (byte < 0x81 || byte == 0xFF) {
      gbk.push_back(bytes[i]);
      continue;
    }
    if (i + 1 == bytes.size()) break;
    const auto trail = static_cast<unsigned char>(bytes[i + 1]);
    if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) gbk.append(bytes.substr(i, 2));
    ++i;
  }
  return gbk;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Bytes bytes(input);
  const Text text(input);

  const Text gbk = Utf8BytesToGbk(bytes);
  Check(IsText(gbk) && gbk.size() <= size);
  Check(gbk == WideToGbkText(Utf8BytesToWide(bytes)));
  Check(Utf8TextToGbk(text) == WideToText(TextToWide(text), 936));
  Check(Utf8BytesToWide(bytes).size() <= 2 * size);

  const Text valid(ValidGbk(input));
  Check(Utf16ToGbk(GbkToUtf16(valid)) == valid);
  Check(WideToGbkText(GbkToWide(valid)) == valid);
  Check(WideToGbkText(GbkToWide(valid, true)) == valid);
  Check(WideToText(TextToWide(valid, 936), 936) == valid);

  // Any bytes as GBK, Big5 and UTF-16.
  Check(IsText(Utf16ToGbk(GbkToUtf16(text))));
  const Bytes wide = GbkToWide(text);
  Check(text.empty() ? wide.empty() : IsTerminatedWide(wide));
  for (const int codePage : {0, 936, 950, 65001}) {
    Check(IsTerminatedWide(TextToWide(text, codePage)));
    Check(IsText(WideToText(bytes, codePage)));
  }
  Check(IsText(WideToGbkText(bytes)));
  Check(IsText(Big5TextToGbk(text)));
  Check(IsText(Big5TextToSimplifiedGbk(text)));
  const Text simplified = ToSimplifiedChinese(text);
  Check(IsText(simplified) && simplified.size() == text.size());
  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  }
  Check(Utf16ToGbk(units) == WideToGbkText(bytes));

  // Well-formed UTF-8 of the same units, which the fast path takes where it can.
  std::string utf8;
  for (const char16_t unit : units) {
    if (unit == 0 || (unit >= 0xD800 && unit <= 0xDFFF)) continue;
    if (unit < 0x80) {
      utf8.push_back(static_cast<char>(unit));
    } else if (unit < 0x800) {
      utf8 += {static_cast<char>(0xC0 | unit >> 6), static_cast<char>(0x80 | (unit & 0x3F))};
    } else {
      utf8 += {static_cast<char>(0xE0 | unit >> 12), static_cast<char>(0x80 | (unit >> 6 & 0x3F)),
               static_cast<char>(0x80 | (unit & 0x3F))};
    }
  }
  const Bytes wellFormed(utf8);
  Check(Utf8BytesToGbk(wellFormed) == WideToGbkText(Utf8BytesToWide(wellFormed)));
  return 0;
}

// Code pages through Windows' own national-language support, with the code pages and flags the
// system's conversions name. Where the result is left open (what ill-formed bytes become, and the
// best-fit look-alikes Windows writes for some characters the code page lacks), Windows' answer
// stands.
#include <climits>
#include <string>
#include <string_view>

#include <windows.h>

#include "text/chars.h"
#include "text/codepage.h"
#include "text/codepage_units.h"

namespace vantorel {

namespace {

using detail::BytesFromUnits;
using detail::UnitsUpToZero;
using detail::WithTerminator;

constexpr UINT kGbk = 936;
constexpr UINT kBig5 = 950;
constexpr UINT kUtf8 = CP_UTF8;  // 65001
constexpr UINT kNone = 0;

// The code pages the conversions take. Every text of this system is GBK, so the system's default
// code page (0), the OEM code page (1) and the thread's code page (3) are 936 here too, whatever
// the machine's settings; any other number fails, as on every platform.
UINT CodePage(int codePage) {
  switch (codePage) {
    case 0:
    case 1:
    case 3:
    case 936:
      return kGbk;
    case 950:
      return kBig5;
    case 65001:
      return kUtf8;
    default:
      return kNone;
  }
}

wchar_t* Wide(char16_t* units) { return reinterpret_cast<wchar_t*>(units); }
const wchar_t* Wide(const char16_t* units) { return reinterpret_cast<const wchar_t*>(units); }

// Bytes in a code page as UTF-16, flags 0: ill-formed bytes are replaced, never refused. Two
// passes, the first measuring; a failure gives nothing.
std::u16string Decode(UINT codePage, std::string_view bytes) {
  std::u16string units;
  if (bytes.empty() || bytes.size() > INT_MAX) return units;
  const int length = static_cast<int>(bytes.size());
  const int needed = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
  if (needed <= 0) return units;
  units.resize(static_cast<std::size_t>(needed));
  const int written =
      MultiByteToWideChar(codePage, 0, bytes.data(), length, Wide(units.data()), needed);
  units.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return units;
}

// UTF-16 up to its first zero unit in a code page, with no default character of our own: a
// character the code page lacks becomes its default character ("?"; U+FFFD in UTF-8), or, where
// Windows knows one, a look-alike (U+00A2 "¢" becomes GBK's "￠", A1 E9).
std::string Encode(UINT codePage, DWORD flags, std::u16string_view units) {
  std::string bytes;
  units = units.substr(0, units.find(u'\0'));
  if (units.empty() || units.size() > INT_MAX) return bytes;
  const int length = static_cast<int>(units.size());
  const int needed = WideCharToMultiByte(codePage, flags, Wide(units.data()), length, nullptr, 0,
                                         nullptr, nullptr);
  if (needed <= 0) return bytes;
  bytes.resize(static_cast<std::size_t>(needed));
  const int written = WideCharToMultiByte(codePage, flags, Wide(units.data()), length, bytes.data(),
                                          needed, nullptr, nullptr);
  bytes.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return bytes;
}

// The composite check: a base character followed by a combining mark is written as the
// precomposed character where GBK has one.
std::string EncodeGbkComposed(std::u16string_view units) {
  return Encode(kGbk, WC_COMPOSITECHECK, units);
}

}  // namespace

// ---- Page conversions ----------------------------------------------------------------------

Text Utf8BytesToGbk(const Bytes& utf8) {
  return Text(EncodeGbkComposed(Decode(kUtf8, utf8.view())));
}

Bytes Utf8BytesToWide(const Bytes& utf8) { return BytesFromUnits(Decode(kUtf8, utf8.view())); }

Text WideToGbkText(const Bytes& utf16) {
  return Text(EncodeGbkComposed(UnitsUpToZero(utf16.view())));
}

Bytes GbkToWide(const Text& text, bool withoutTerminator) {
  if (text.empty()) return Bytes();
  std::u16string units = Decode(kGbk, WithTerminator(text));
  if (withoutTerminator && !units.empty()) units.pop_back();
  return BytesFromUnits(units);
}

// ---- Result conversions --------------------------------------------------------------------

Text Utf8TextToGbk(const Text& text) {
  return Text(Encode(kGbk, 0, Decode(kUtf8, WithTerminator(text))));
}

Bytes TextToWide(const Text& text, int codePage) {
  const UINT page = CodePage(codePage);
  if (page == kNone) return Bytes();
  return BytesFromUnits(Decode(page, WithTerminator(text)));
}

Text WideToText(const Bytes& wide, int codePage) {
  const UINT page = CodePage(codePage);
  if (page == kNone) return Text();
  return Text(Encode(page, 0, UnitsUpToZero(wide.view())));
}

// The text alone, without its terminator: a lead byte at the end must not take the terminator
// for its trail byte.
Text Big5TextToGbk(const Text& text) { return Text(Encode(kGbk, 0, Decode(kBig5, text.view()))); }

// ---- The window's boundary -----------------------------------------------------------------

std::u16string GbkToUtf16(const Text& text) { return Decode(kGbk, text.view()); }

Text Utf16ToGbk(std::u16string_view text) { return Text(EncodeGbkComposed(text)); }

Text GbkLiteral(std::u8string_view utf8) {
  const std::string_view bytes =
      detail::UpToZero({reinterpret_cast<const char*>(utf8.data()), utf8.size()});
  return Text(Encode(kGbk, 0, Decode(kUtf8, bytes)));
}

}  // namespace vantorel

// Code pages through Windows' own national-language support, with the code pages and flags the
// system's conversions name. Where the result is left open (what ill-formed bytes become, and the
// best-fit look-alikes Windows writes for some characters the code page lacks), Windows' answer
// stands.
#include <climits>
#include <string>
#include <string_view>

#include <windows.h>

#include "text/codepage_pages.h"

namespace vantorel::detail {

namespace {

UINT CodePage(Page page) {
  switch (page) {
    case Page::kGbk:
      return 936;
    case Page::kBig5:
      return 950;
    case Page::kUtf8:
      return CP_UTF8;  // 65001
  }
  return 0;
}

wchar_t* Wide(char16_t* units) { return reinterpret_cast<wchar_t*>(units); }
const wchar_t* Wide(const char16_t* units) { return reinterpret_cast<const wchar_t*>(units); }

// With no default character of our own: a character the code page lacks becomes its default
// character ("?"; U+FFFD in UTF-8), or, where Windows knows one, a look-alike (U+00A2 "¢" becomes
// GBK's "￠", A1 E9).
std::string EncodeWithFlags(UINT codePage, DWORD flags, std::u16string_view units) {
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

}  // namespace

// Flags 0: ill-formed bytes are replaced, never refused. Two passes, the first measuring.
std::u16string Decode(Page page, std::string_view bytes) {
  std::u16string units;
  if (bytes.empty() || bytes.size() > INT_MAX) return units;
  const UINT codePage = CodePage(page);
  const int length = static_cast<int>(bytes.size());
  const int needed = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
  if (needed <= 0) return units;
  units.resize(static_cast<std::size_t>(needed));
  const int written =
      MultiByteToWideChar(codePage, 0, bytes.data(), length, Wide(units.data()), needed);
  units.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return units;
}

std::string Encode(Page page, std::u16string_view units) {
  return EncodeWithFlags(CodePage(page), 0, units);
}

// Windows' composite check does the composing.
std::string EncodeGbkComposed(std::u16string units) {
  return EncodeWithFlags(CodePage(Page::kGbk), WC_COMPOSITECHECK, units);
}

std::string Utf8ToGbk(std::string_view utf8, Marks marks) {
  const std::u16string units = Decode(Page::kUtf8, utf8);
  return marks == Marks::kCompose ? EncodeGbkComposed(units) : Encode(Page::kGbk, units);
}

std::string Utf8LiteralToGbk(std::string_view utf8) { return Utf8ToGbk(utf8, Marks::kKeep); }

}  // namespace vantorel::detail

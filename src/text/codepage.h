// Conversions between UTF-8, UTF-16 and GBK (code page 936), and Big5 (code page 950).
// UTF-16 in a Bytes is little-endian, two bytes per unit, without a byte-order mark.
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace vantorel {

// UTF-8 bytes as GBK text: ill-formed UTF-8 becomes U+FFFD, characters GBK lacks become "?",
// and the text ends at the first zero.
Text Utf8BytesToGbk(const Bytes& utf8);
// UTF-8 bytes as UTF-16, no terminator added.
Bytes Utf8BytesToWide(const Bytes& utf8);
// UTF-16 as GBK text up to the first zero byte; an odd last byte is ignored.
Text WideToGbkText(const Bytes& utf16);
// GBK text as UTF-16 with one zero unit at the end, or without it; "" gives empty bytes.
Bytes GbkToWide(const Text& text, bool withoutTerminator = false);

// The conversions a web request can apply to a body.
Text Utf8TextToGbk(const Text& text);
Bytes TextToWide(const Text& text, int codePage = 65001);
Text WideToText(const Bytes& wide, int codePage = 0);
Text Big5TextToGbk(const Text& text);
Text Big5TextToSimplifiedGbk(const Text& text);
Text ToSimplifiedChinese(const Text& text);
Bytes ZeroBytes(int n);
Text SpaceText(int n);

// The window's boundary: GBK to and from UTF-16 strings.
std::u16string GbkToUtf16(const Text& text);
Text Utf16ToGbk(std::u16string_view text);

// A literal written in UTF-8 source, as GBK. Call it once per literal (a function-local static).
Text GbkLiteral(std::u8string_view utf8);

}  // namespace vantorel

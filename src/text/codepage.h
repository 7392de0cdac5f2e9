// Conversions between UTF-8, UTF-16 and GBK (code page 936), and Big5 (code page 950).
// UTF-16 in a Bytes is little-endian, two bytes per unit, without a byte-order mark.
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace vantorel {

// UTF-8 bytes as GBK text: ill-formed UTF-8 becomes U+FFFD, characters GBK lacks become "?"
// (invisible ones such as U+200B and U+FEFF too), a base character followed by a combining mark
// becomes the precomposed character where GBK has one, and the text ends at the first zero.
Text Utf8BytesToGbk(const Bytes& utf8);
// UTF-8 bytes as UTF-16, no terminator added.
Bytes Utf8BytesToWide(const Bytes& utf8);
// UTF-16 as GBK text up to the first zero unit; an odd last byte is ignored. Composes as
// Utf8BytesToGbk does; a lone surrogate becomes "?".
Text WideToGbkText(const Bytes& utf16);
// GBK text as UTF-16 with one zero unit at the end, or without it; "" gives empty bytes.
Bytes GbkToWide(const Text& text, bool withoutTerminator = false);

// The conversions a web request can apply to a body. The code pages are 936 (GBK), 950 (Big5)
// and 65001 (UTF-8); 0, 1 and 3 (the system's, OEM and thread code pages) mean 936. Any other
// gives empty bytes, as the platform call fails for a code page it does not have.
Text Utf8TextToGbk(const Text& text);
// The text and its terminator decoded, so the result ends in a zero unit.
Bytes TextToWide(const Text& text, int codePage = 65001);
// UTF-16 up to its first zero unit encoded, without composing; a character the code page lacks
// becomes its default character ("?"; U+FFFD in UTF-8).
Text WideToText(const Bytes& wide, int codePage = 0);
// Big5 text as GBK; a character GBK lacks (Big5's user-defined area) becomes "?".
Text Big5TextToGbk(const Text& text);
Text Big5TextToSimplifiedGbk(const Text& text);
// Traditional characters replaced one by one with their simplified forms where GBK holds them;
// everything else, bytes that are no character included, stays. The length never changes.
Text ToSimplifiedChinese(const Text& text);
Bytes ZeroBytes(int n);
Text SpaceText(int n);

// The window's boundary: GBK to and from UTF-16 strings. Utf16ToGbk stops at the first zero unit
// and composes as WideToGbkText does.
std::u16string GbkToUtf16(const Text& text);
Text Utf16ToGbk(std::u16string_view text);

// A literal written in UTF-8 source, as GBK. Call it once per literal (a function-local static).
Text GbkLiteral(std::u8string_view utf8);

}  // namespace vantorel

// The code pages themselves, one implementation per platform (codepage_icu.cpp over ICU with
// Microsoft's tables, codepage_win.cpp over Windows' own conversions); codepage.cpp builds the
// public conversions on them. Included by the text layer's .cpp files only.
#pragma once

#include <string>
#include <string_view>

namespace vantorel::detail {

enum class Page { kGbk, kBig5, kUtf8 };

// Bytes in a code page as UTF-16. Ill-formed bytes are replaced, never refused; a failure gives
// nothing at all.
std::u16string Decode(Page page, std::string_view bytes);

// UTF-16 up to its first zero unit in a code page. A character the code page lacks, or a lone
// surrogate, becomes its default character ("?" for GBK and Big5, U+FFFD for UTF-8).
std::string Encode(Page page, std::u16string_view units);

// As Encode to GBK, after the composite check: a base character followed by a combining mark is
// written as the precomposed character where GBK has one.
std::string EncodeGbkComposed(std::u16string units);

// UTF-8 up to its first zero byte as GBK, composed or not; never holds a zero byte.
enum class Marks { kKeep, kCompose };
std::string Utf8ToGbk(std::string_view utf8, Marks marks);

// A short literal of the program's own (no zero byte, not empty) as GBK, without composing, by
// the way that costs the start-up least.
std::string Utf8LiteralToGbk(std::string_view utf8);

}  // namespace vantorel::detail

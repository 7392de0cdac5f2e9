// UTF-16 held in byte sets, for the code-page conversions of every platform: little-endian, two
// bytes a unit, no byte-order mark. Included by the text layer's .cpp files only.
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace vantorel::detail {

// The units up to the first zero unit; an odd last byte is no unit.
std::u16string UnitsUpToZero(std::string_view bytes);

Bytes BytesFromUnits(std::u16string_view units);

// A text and its terminating zero byte, which ends any character left open at the end.
inline std::string_view WithTerminator(const Text& text) { return {text.c_str(), text.size() + 1}; }

}  // namespace vantorel::detail

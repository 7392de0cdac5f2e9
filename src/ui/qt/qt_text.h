// The window's texts: GBK on our side, UTF-16 on Qt's, through the project's own conversion.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "text/codepage.h"
#include "text/text.h"

namespace vantorel::ui {

inline QString ToQString(const Text& text) { return QString::fromStdU16String(GbkToUtf16(text)); }

// A character GBK cannot hold becomes "?".
inline Text FromQString(const QString& text) {
  return Utf16ToGbk(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                        static_cast<std::size_t>(text.size())));
}

// A caption written in UTF-8 source, shown as GBK holds it.
inline QString Caption(std::u8string_view utf8) { return ToQString(GbkLiteral(utf8)); }

}  // namespace vantorel::ui

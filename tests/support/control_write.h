// One write a step made to a control of the window.
#pragma once

#include <ostream>
#include <string>

#include "workflow/controls.h"

namespace vantorel::testing {

struct Write {
  enum Kind { kText, kPicture, kDisabled } kind;
  Control control;
  std::string value;  // the text, the picture's bytes, or "1"/"0"

  friend bool operator==(const Write&, const Write&) = default;
  // Readable in test failures: the kind, the control and the value's first bytes, escaped.
  friend void PrintTo(const Write& w, std::ostream* os) {
    static const char kHex[] = "0123456789ABCDEF";
    *os << "{kind " << w.kind << ", control " << static_cast<int>(w.control) << ", \"";
    for (const char c : w.value.substr(0, 80)) {
      const auto u = static_cast<unsigned char>(c);
      if (u >= 0x20 && u < 0x7F && c != '\\' && c != '"') {
        *os << c;
      } else {
        *os << "\\x" << kHex[u >> 4] << kHex[u & 15];
      }
    }
    *os << "\"}";
  }
};

inline Write TextWrite(Control control, const Text& text) {
  return {Write::kText, control, text.str()};
}

}  // namespace vantorel::testing

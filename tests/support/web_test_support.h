// Helpers of the web tests.
#pragma once

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "text/text.h"

namespace vantorel {

// Readable failure messages: bytes outside printable ASCII as \xHH.
inline void PrintEscaped(std::string_view bytes, std::ostream* out) {
  static const char kHex[] = "0123456789ABCDEF";
  *out << '"';
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && c != '\\' && c != '"') {
      *out << c;
    } else {
      *out << "\\x" << kHex[u >> 4] << kHex[u & 15];
    }
  }
  *out << '"';
}
inline void PrintTo(const Text& text, std::ostream* out) { PrintEscaped(text.view(), out); }
inline void PrintTo(const Bytes& bytes, std::ostream* out) { PrintEscaped(bytes.view(), out); }

namespace testing {

// A value that a server thread sets and the test thread reads. The test thread learns of the
// write through a socket, which the thread sanitizer cannot see, hence the lock.
template <class T>
class Captured {
 public:
  void Set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  template <class Change>
  void Update(Change change) {
    std::lock_guard lock(mutex_);
    change(value_);
  }
  T Get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

inline long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

}  // namespace testing
}  // namespace vantorel

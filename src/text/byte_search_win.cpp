// Windows' C library has no memmem: the first byte found with memchr, the rest compared.
#include <cstring>

#include "text/byte_search.h"

namespace vantorel::detail {

const void* FirstBytes(const void* hay, std::size_t hayLength, const void* needle,
                       std::size_t needleLength) noexcept {
  if (needleLength == 0) return hay;
  if (needleLength > hayLength) return nullptr;
  const auto* h = static_cast<const unsigned char*>(hay);
  const auto* n = static_cast<const unsigned char*>(needle);
  const unsigned char* const lastStart = h + (hayLength - needleLength);
  for (const unsigned char* p = h; p <= lastStart;) {
    p = static_cast<const unsigned char*>(
        std::memchr(p, n[0], static_cast<std::size_t>(lastStart - p) + 1));
    if (p == nullptr) return nullptr;
    if (std::memcmp(p + 1, n + 1, needleLength - 1) == 0) return p;
    ++p;
  }
  return nullptr;
}

}  // namespace vantorel::detail

// glibc's memmem (the BSDs' too), which looks at many bytes at a time.
#include <cstring>

#include "text/byte_search.h"

namespace vantorel::detail {

const void* FirstBytes(const void* hay, std::size_t hayLength, const void* needle,
                       std::size_t needleLength) noexcept {
  return ::memmem(hay, hayLength, needle, needleLength);
}

}  // namespace vantorel::detail

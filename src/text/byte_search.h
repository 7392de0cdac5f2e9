// The first place of a byte sequence in another, through the C library where it has the search.
#pragma once

#include <cstddef>

namespace vantorel::detail {

// Where `needle` first starts in `hay`, or nullptr; `hay` itself for an empty needle.
const void* FirstBytes(const void* hay, std::size_t hayLength, const void* needle,
                       std::size_t needleLength) noexcept;

}  // namespace vantorel::detail

// The random generator's formula, to predict and check draws from outside.
#pragma once

#include <cstdint>
#include <optional>

namespace vantorel::testing {

// state * 214013 + 2531011, and bits 16 to 30 of the new state.
inline int NextDraw(std::uint32_t& state) {
  state = state * 214013u + 2531011u;
  return static_cast<int>((state >> 16) & 0x7FFF);
}

// The state after four consecutive draws, when some state explains them: the first draw reveals
// bits 16 to 30, and the 2^17 candidates for the other bits are checked against the next three.
inline std::optional<std::uint32_t> StateAfterDraws(const int (&draws)[4]) {
  for (std::uint32_t candidate = 0; candidate < (1u << 17); ++candidate) {
    std::uint32_t state = ((candidate >> 16) << 31) | (static_cast<std::uint32_t>(draws[0]) << 16) |
                          (candidate & 0xFFFF);
    if (NextDraw(state) == draws[1] && NextDraw(state) == draws[2] && NextDraw(state) == draws[3]) {
      return state;
    }
  }
  return std::nullopt;
}

}  // namespace vantorel::testing

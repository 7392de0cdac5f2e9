#include "text/random.h"

#include <atomic>
#include <utility>

#include "text/uptime.h"

namespace vantorel {

namespace {

// The generator's state in the low half and the seeding offset in the high half, so that a draw
// and a seeding are each one atomic step.
std::atomic<std::uint64_t> generator{1};

constexpr std::uint32_t StateOf(std::uint64_t word) { return static_cast<std::uint32_t>(word); }
constexpr std::uint32_t OffsetOf(std::uint64_t word) {
  return static_cast<std::uint32_t>(word >> 32);
}
constexpr std::uint64_t Pack(std::uint32_t state, std::uint32_t offset) {
  return (std::uint64_t{offset} << 32) | state;
}

// The classic linear congruential step; a draw is bits 16 to 30 of the new state.
constexpr std::uint32_t Step(std::uint32_t state) { return state * 214013u + 2531011u; }

int Draw() {
  std::uint64_t word = generator.load(std::memory_order_relaxed);
  std::uint64_t next = 0;
  do {
    next = Pack(Step(StateOf(word)), OffsetOf(word));
  } while (!generator.compare_exchange_weak(word, next, std::memory_order_relaxed));
  return static_cast<int>((StateOf(next) >> 16) & 0x7FFF);
}

}  // namespace

int RandomNumber(int min, int max) {
  long long lo = min < 0 ? 0 : min;
  long long hi = max < 0 ? 0 : max;
  if (lo > hi) std::swap(lo, hi);
  if (lo == hi) return static_cast<int>(lo);
  long long span = hi - lo;
  if (span == 2147483647) span = 2147483646;
  return static_cast<int>(lo + Draw() % (span + 1));
}

void SeedRandom() { SeedRandomAt(static_cast<std::uint32_t>(UptimeMs())); }

void SeedRandomAt(std::uint32_t uptimeMs) {
  std::uint64_t word = generator.load(std::memory_order_relaxed);
  std::uint64_t next = 0;
  do {
    const std::uint32_t offset = OffsetOf(word);
    const std::uint32_t seed = uptimeMs + offset;
    next = Pack(seed, offset + seed % 256 + 100);
  } while (!generator.compare_exchange_weak(word, next, std::memory_order_relaxed));
}

}  // namespace vantorel

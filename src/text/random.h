// The one process-wide pseudo-random generator: a 32-bit linear congruential state, 1 at start,
// shared by every thread and updated atomically.
#pragma once

#include <cstdint>

namespace vantorel {

// A number from min to max inclusive (negative bounds count as 0, swapped when reversed). One
// draw yields 0..32767, so a wider range only reaches min + 32767. min == max draws nothing.
int RandomNumber(int min, int max);

// Seeds the generator from the uptime counter. Seedings within one millisecond differ, because
// every seeding moves a process-wide offset on.
void SeedRandom();
// SeedRandom with a given uptime reading.
void SeedRandomAt(std::uint32_t uptimeMs);

}  // namespace vantorel

#include <cstdint>

#include <time.h>

#include "text/uptime.h"

namespace vantorel {

int UptimeMs() {
  timespec now{};
  // CLOCK_BOOTTIME counts from system start and goes on during suspend, as a tick counter does.
  clock_gettime(CLOCK_BOOTTIME, &now);
  const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                  static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<int>(static_cast<std::uint32_t>(ms));
}

}  // namespace vantorel

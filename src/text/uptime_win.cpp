#include <cstdint>

#include <windows.h>

#include "text/uptime.h"

namespace vantorel {

int UptimeMs() {
  // GetTickCount64 counts from system start, suspend included; its low 32 bits are the 32-bit
  // tick counter's value, which wraps after 49.7 days.
  return static_cast<int>(static_cast<std::uint32_t>(GetTickCount64()));
}

}  // namespace vantorel

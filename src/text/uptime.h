#pragma once

namespace vantorel {

// Milliseconds since the system started (suspend included), as a signed 32-bit value that wraps.
int UptimeMs();

}  // namespace vantorel

/*
 * Keeps one pump per thread in a thread-local, so a pump installed on one thread never runs from
 * another.
 */
#include "text/events.h"

namespace vantorel {

namespace {
thread_local EventPump installedPump = nullptr;
}

void SetEventPump(EventPump pump) noexcept { installedPump = pump; }

bool HasEventPump() noexcept { return installedPump != nullptr; }

void ProcessEvents() {
  if (installedPump != nullptr) installedPump();
}

}  // namespace vantorel

// The event pump: waiting routines call ProcessEvents so that a window stays responsive when
// they run on its thread. The window installs the pump on its own thread; on every other thread
// ProcessEvents does nothing and costs one thread-local read.
#pragma once

namespace vantorel {

using EventPump = void (*)();

// Installs `pump` for the calling thread only; nullptr removes it.
void SetEventPump(EventPump pump) noexcept;

// Whether the calling thread has a pump, so that a wait there should wake up to run it.
bool HasEventPump() noexcept;

// Dispatches the events waiting for the calling thread, when it has a pump.
void ProcessEvents();

}  // namespace vantorel

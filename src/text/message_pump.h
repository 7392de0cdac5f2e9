// The Windows message pump, for the event-pump hook (text/events.h): a Win32 window installs it
// on its own thread with SetEventPump(&PumpWindowMessages), so that a wait there keeps the window
// answering. Built on Windows only; Linux's window installs its toolkit's pump instead.
#pragma once

namespace vantorel {

// Dispatches every message waiting in the calling thread's queue and returns when the queue is
// empty or a quit message is next; the quit message stays in the queue for the message loop.
void PumpWindowMessages();

}  // namespace vantorel

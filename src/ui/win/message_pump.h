// The Win32 window's message pump, for the event-pump hook (text/events.h): the program installs
// it on the window's thread with SetEventPump(&PumpWindowMessages), so that a wait there keeps the
// window answering. Linux's window installs its toolkit's pump instead.
#pragma once

namespace vantorel {

// Dispatches every message waiting in the calling thread's queue and returns when the queue is
// empty or a quit message is next; the quit message stays in the queue for the message loop.
void PumpWindowMessages();

}  // namespace vantorel

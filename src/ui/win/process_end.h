// The end of the process on Windows: routines to run once on the way out, then the process ends
// at once, as std::at_quick_exit and std::quick_exit do elsewhere (the C library the program is
// linked with on Windows has neither).
#pragma once

namespace vantorel::ui {

using ProcessEndRoutine = void (*)();

// Registers `routine` to run when EndProcess is called, the last registered first. At most a few
// routines: false when there is no room left.
bool AtProcessEnd(ProcessEndRoutine routine);

// Runs the registered routines once, on the calling thread, and ends the process with `code`:
// no destructor of a static object runs and no library is told, since threads still running may
// be using them, and a thread stopped where it stands could hold a lock that such code needs.
[[noreturn]] void EndProcess(unsigned code);

}  // namespace vantorel::ui

// The end of the process, the same contract on both platforms: routines registered for it run
// once on the way out, then the process ends at once. What differs is how: std::at_quick_exit and
// std::quick_exit on Linux (process_end_posix.cpp), a table of its own and TerminateProcess on
// Windows (process_end_win.cpp), whose C library has neither.
#pragma once

namespace vantorel::ui {

using ProcessEndRoutine = void (*)();

// Registers `routine` to run when EndProcess is called, the last registered first. At most a few
// routines: false when there is no room left.
bool AtProcessEnd(ProcessEndRoutine routine);

// Runs the registered routines on the calling thread and ends the process with `code`: no
// destructor of a static object runs and no library is told, since threads still running may be
// using them, and a thread stopped where it stands could hold a lock that such code needs.
[[noreturn]] void EndProcess(unsigned code);

// Closing the window: asks the last step thread to stop and ends the process at once with exit
// code 0, without waiting for any thread and without destroying anything a running step or
// request thread may still use. The routines registered with AtProcessEnd (the program's
// ReleaseRetrievalState) run on the way.
[[noreturn]] void Shutdown();

}  // namespace vantorel::ui

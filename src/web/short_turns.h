// Short turns on the processor for the threads that mostly wait: one file for each platform,
// short_turns_posix.cpp and short_turns_win.cpp.
#pragma once

namespace vantorel {

// Asks the scheduler for short turns for the calling thread, or for the usual ones again. The
// threads StartThread runs routines on have short turns: a step or request thread runs for
// microseconds each time it is woken (a routine handed over, an answer, the end of a transfer) and
// then sleeps, and with a short slice it takes its turn at once instead of waiting until a thread
// that computes has used up its own, most of a millisecond on a busy machine for every hand-over.
// Its share of the processor is unchanged. Where the kernel has no such setting (before Linux
// 6.12, and on Windows), nothing changes.
void PreferShortTurns(bool shortTurns);

}  // namespace vantorel

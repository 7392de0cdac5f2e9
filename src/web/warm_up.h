// What a process's first request pays for beyond later ones, done ahead of it.
#pragma once

namespace vantorel {

// Loads and initialises libcurl and leaves a step thread and a request thread waiting for
// routines, as a step's first request would; returns at once, the work running on those two
// threads. A request that comes before the work is done waits only for what is left of it: the
// library is loaded once, by whichever thread comes first, and any other waits for that one.
void WarmUpWeb();

}  // namespace vantorel

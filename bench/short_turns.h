// The calling thread with short turns for as long as one lives, as the program's step threads
// have them: a benchmark that stands in for a step runs as the step would.
#pragma once

#include "web/short_turns.h"

namespace vantorel::bench {

class ShortTurns {
 public:
  ShortTurns() { PreferShortTurns(true); }
  ~ShortTurns() { PreferShortTurns(false); }
  ShortTurns(const ShortTurns&) = delete;
  ShortTurns& operator=(const ShortTurns&) = delete;
};

}  // namespace vantorel::bench

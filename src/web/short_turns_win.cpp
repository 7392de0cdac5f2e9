// Windows: the scheduler has no slice of a thread's own to ask for, so the usual turns stay.
#include "web/short_turns.h"

namespace vantorel {

void PreferShortTurns(bool /*shortTurns*/) {}

}  // namespace vantorel

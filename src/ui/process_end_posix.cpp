#include <cstdlib>

#include "ui/process_end.h"

namespace vantorel::ui {

bool AtProcessEnd(ProcessEndRoutine routine) { return std::at_quick_exit(routine) == 0; }

void EndProcess(unsigned code) {
  // quick_exit runs the at_quick_exit routines and no destructor of a static object: detached
  // step and request threads may still be using those.
  std::quick_exit(static_cast<int>(code));
}

}  // namespace vantorel::ui

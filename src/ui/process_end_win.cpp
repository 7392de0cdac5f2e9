#include <array>
#include <atomic>
#include <mutex>

#include <windows.h>

#include "ui/process_end.h"

namespace vantorel::ui {

namespace {

struct EndRoutines {
  std::mutex mutex;
  std::array<ProcessEndRoutine, 8> routines{};
  std::size_t count = 0;
};

// Never destroyed: it is used while the process ends.
EndRoutines& Routines() {
  static auto* const routines = new EndRoutines;
  return *routines;
}

}  // namespace

bool AtProcessEnd(ProcessEndRoutine routine) {
  EndRoutines& all = Routines();
  const std::lock_guard lock(all.mutex);
  if (all.count == all.routines.size()) return false;
  all.routines[all.count++] = routine;
  return true;
}

void EndProcess(unsigned code) {
  static std::atomic<bool> ending{false};
  // A second caller (another thread closing too) waits for the first to end the process.
  if (!ending.exchange(true)) {
    EndRoutines& all = Routines();
    std::size_t count;
    {
      const std::lock_guard lock(all.mutex);
      count = all.count;
    }
    while (count > 0)
      all.routines[--count]();
    TerminateProcess(GetCurrentProcess(), code);
  }
  for (;;)
    Sleep(INFINITE);
}

}  // namespace vantorel::ui

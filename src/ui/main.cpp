#include <cstdio>
#include <cstdlib>

#include "ui/program.h"

namespace {

// Without a display Qt would abort with a page of advice and a core file; say it in one line.
bool HasDisplay() {
#if defined(__linux__) || defined(__FreeBSD__)
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr ||
         std::getenv("QT_QPA_PLATFORM") != nullptr;
#else
  return true;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (!HasDisplay()) {
    std::fputs("vantorel: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY "
               "is set)\n",
               stderr);
    return 1;
  }
  vantorel::ui::Program program(argc, argv);
  program.Run();
}

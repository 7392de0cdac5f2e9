#include <cstdio>
#include <cstdlib>

#include "ui/qt/program.h"
#include "ui/qt/window_system.h"

int main(int argc, char** argv) {
  // Chosen before Qt starts: without a usable display Qt would abort with a page of advice and a
  // core file, and given both an X and a Wayland display it would take the Wayland one.
  const vantorel::ui::WindowSystemChoice choice =
      vantorel::ui::ChooseWindowSystem(vantorel::ui::ThisEnvironment());
  if (!choice.failure.empty()) {
    std::fprintf(stderr, "vantorel: %s\n", choice.failure.c_str());
    return 1;
  }
  if (!choice.platform.empty()) setenv("QT_QPA_PLATFORM", choice.platform.c_str(), 1);
  vantorel::ui::Program program(argc, argv);
  program.Run();
}

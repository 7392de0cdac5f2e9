// The program's own start-up, up to its window's first paint.
#include "first_paint.h"
#include "ui/qt/main_window.h"
#include "ui/qt/program.h"

int main(int argc, char** argv) {
  vantorel::ui::Program program(argc, argv);
  vantorel::bench::FirstPaint report(program.window());
  program.Run();
}

#include "ui/win/program.h"

int main() {
  vantorel::ui::Program program;
  program.Run();
}

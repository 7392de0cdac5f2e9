#include <windows.h>

#include "ui/win/program.h"

int main() {
  // Every DLL loaded from here on by name, by this program or by Windows on its behalf, comes
  // from the system's own folder, never from the program's folder (a Downloads folder, say, where
  // a web page may have left a file of a system DLL's name) or the working directory. The DLLs
  // the program imports are Windows' known DLLs, which the loader takes from there anyway; the
  // others it needs are loaded late, after this (cmake/Windows.cmake, caption_fit.cpp).
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  vantorel::ui::Program program;
  program.Run();
}

// The program's frame on Windows: start-up, the window, the message loop and the end of the
// process.
#pragma once

#include <memory>

#include "ui/process_state.h"

namespace vantorel::ui {

class MainWindow;

// Start-up, in order: the common controls, ReleaseRetrievalState registered for the end of the
// process, the window created and shown, the random generator seeded, the message pump installed
// for this thread.
//
// When the window cannot be made, a message box says why and the process ends with kStartFailed.
class Program {
 public:
  static constexpr unsigned kStartFailed = 1;

  Program();
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  MainWindow& window() { return *window_; }

  // Runs the message loop while the window exists and ends the process from inside it. Never
  // returns.
  [[noreturn]] void Run();

 private:
  std::unique_ptr<MainWindow> window_;
};

}  // namespace vantorel::ui

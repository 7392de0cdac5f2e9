// The program's frame: start-up, the window, and the end of the process.
#pragma once

#include <memory>

#include "ui/process_state.h"
#include "workflow/steps.h"

class QApplication;

namespace vantorel::ui {

class MainWindow;

// Start-up, in order: the window system, ReleaseRetrievalState registered for the end of the
// process, the window created and shown, the random generator seeded, the event pump installed
// for this thread. Once the window's first paint is over, what could wait for it follows off the
// window's thread: the icon's large sizes, and what the first retrieval would otherwise pay for
// beyond later ones.
class Program {
 public:
  // `settings` name the service the window's steps ask.
  Program(int& argc, char** argv, ServiceSettings settings = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  MainWindow& window() { return *window_; }

  // Runs the event loop while the window exists and ends the process from inside it. Never
  // returns.
  [[noreturn]] void Run();

 private:
  std::unique_ptr<QApplication> application_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace vantorel::ui

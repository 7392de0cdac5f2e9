#include "ui/win/program.h"

#include <windows.h>

#include "text/events.h"
#include "text/message_pump.h"
#include "text/random.h"
#include "ui/win/main_window.h"
#include "ui/win/process_end.h"
#include "web/threads.h"

namespace vantorel::ui {

Program::Program() {
  // The process ends only through EndProcess, from Shutdown, so this runs exactly once.
  AtProcessEnd(ReleaseRetrievalState);

  window_ = std::make_unique<MainWindow>(ProcessRetrievalState());
  window_->SetShutdown(Shutdown);
  window_->Show();
  SeedRandom();

  // A wait on this thread keeps the window answering.
  SetEventPump(&PumpWindowMessages);
}

Program::~Program() = default;

void Program::Run() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (window_->TakeDialogMessage(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // The loop ended without the window being destroyed (a quit message from elsewhere): the same
  // end.
  Shutdown();
}

void Shutdown() {
  KillThread(ProcessRetrievalState().workerThread.Get());
  EndProcess(0);
}

}  // namespace vantorel::ui

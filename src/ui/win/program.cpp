#include "ui/win/program.h"

#include <windows.h>

#include "text/codepage.h"
#include "text/events.h"
#include "text/random.h"
#include "ui/process_end.h"
#include "ui/win/main_window.h"
#include "ui/win/message_pump.h"
#include "ui/window_texts.h"

namespace vantorel::ui {

Program::Program() {
  // The process ends only through EndProcess, from Shutdown, so this runs exactly once.
  AtProcessEnd(ReleaseRetrievalState);

  window_ = std::make_unique<MainWindow>(ProcessRetrievalState());
  if (!window_->StartFailure().empty()) {
    // Nothing to show the user but this: said once, and the process ends with an error.
    const std::u16string title = GbkToUtf16(WindowTitle());
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(window_->StartFailure().c_str()),
                reinterpret_cast<const wchar_t*>(title.c_str()), MB_OK | MB_ICONERROR);
    EndProcess(kStartFailed);
  }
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

}  // namespace vantorel::ui

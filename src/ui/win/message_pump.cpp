#include "ui/win/message_pump.h"

#include <windows.h>

namespace vantorel {

void PumpWindowMessages() {
  MSG message;
  // Looked at before it is taken, so that a quit message can be left where it is.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
    if (message.message == WM_QUIT) return;
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace vantorel

/*
 * Stops the last step thread, then ends the process with code 0.
 */
#include "ui/process_end.h"

#include "ui/process_state.h"
#include "web/threads.h"

namespace vantorel::ui {

void Shutdown() {
  KillThread(ProcessRetrievalState().workerThread.Get());
  EndProcess(0);
}

}  // namespace vantorel::ui

// The retrieval state of the process, shared by the window and its steps on every platform.
#pragma once

#include "workflow/retrieval_state.h"

namespace vantorel::ui {

// The state the steps and the window share for the life of the process. It is never destroyed:
// step threads may still use it while the process ends.
RetrievalState& ProcessRetrievalState();

// Empties the texts of the process's RetrievalState; runs once as the process ends.
void ReleaseRetrievalState();

}  // namespace vantorel::ui

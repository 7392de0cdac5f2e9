/*
 * Keeps one heap RetrievalState that is never freed, and empties its texts at process end.
 */
#include "ui/process_state.h"

namespace vantorel::ui {

RetrievalState& ProcessRetrievalState() {
  static auto* const state = new RetrievalState;
  return *state;
}

void ReleaseRetrievalState() { ProcessRetrievalState().ReleaseTexts(); }

}  // namespace vantorel::ui

/*
 * Fills and checks, through one shared walk over the eight text fields of the process's retrieval
 * state, what a shutdown probe sets before its window closes and reports at process end:
 * "released" only when all eight are empty.
 */
#include "shutdown_situations.h"

#include "ui/process_state.h"

namespace vantorel::testing {

namespace {

template <typename Each>
void ForEachText(Each each) {
  RetrievalState& state = ui::ProcessRetrievalState();
  for (SharedValue<Text>* field :
       {&state.pageAddress, &state.fileId, &state.pageText, &state.hashId, &state.postBody,
        &state.plainAddress, &state.thunderAddress, &state.flashgetAddress}) {
    each(*field);
  }
}

}  // namespace

void FillRetrievalState() {
  ForEachText([](SharedValue<Text>& field) { field.Set(Text("filled")); });
}

std::string_view RetrievalStateReport() {
  bool empty = true;
  ForEachText([&empty](SharedValue<Text>& field) { empty = empty && field.Get().empty(); });
  return empty ? "released\n" : "kept\n";
}

}  // namespace vantorel::testing

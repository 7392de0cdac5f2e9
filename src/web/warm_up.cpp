#include "web/warm_up.h"

#include "web/threads.h"
#include "web/web_request.h"

namespace vantorel {

void WarmUpWeb() {
  // As a step starts its request thread: two threads, each kept waiting once its routine is done.
  StartThread([] { StartThread([] { InitWeb(); }); });
}

}  // namespace vantorel

// The two steps the user drives: a share page gives the file's description and a captcha; the
// typed code gives the three download addresses. Each step runs on a thread of its own and
// talks to the window only through the control operations.
#pragma once

#include <chrono>

#include "text/text.h"
#include "workflow/controls.h"
#include "workflow/protocol.h"
#include "workflow/retrieval_state.h"

namespace vantorel {

// Where the service is and how long its answers may take. The program uses the defaults.
struct ServiceSettings {
  Text host = ServiceHost();
  std::chrono::milliseconds pageTimeout = std::chrono::seconds(60);
  int captchaTimeoutSeconds = 10;
};

class RetrievalSteps {
 public:
  RetrievalSteps(RetrievalState& state, ControlOperations& controls, ServiceSettings settings = {})
      : state_(state), controls_(controls), settings_(std::move(settings)) {}

  // Reads the share-page address, fetches the page, shows its description and a new captcha.
  void FetchCaptcha() const;
  // Posts the typed code and fills the three address boxes, or says the code was wrong.
  void FetchAddresses() const;

 private:
  RetrievalState& state_;
  ControlOperations& controls_;
  const ServiceSettings settings_;
};

// The messages the steps show in the label.
const Text& WrongCodeMessage();
const Text& ConnectionFailedMessage();
const Text& NoResponseMessage();

}  // namespace vantorel

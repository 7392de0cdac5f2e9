#include "web/curl_library.h"

#include <atomic>

#include "web/web_request.h"

namespace vantorel::curl {

namespace {

// What loading has cost so far, for the tests that hold it to once a process.
std::atomic<int> loads{0};
std::atomic<int> initialisations{0};

}  // namespace

const Library* Loaded() {
  // Made once, by whichever thread comes first; never destroyed, as threads may use it to the end.
  static const Library* const library = []() -> const Library* {
    auto* f = new Library{};
    ++loads;
    if (!FillLibrary(*f)) {
      delete f;
      return nullptr;
    }
    ++initialisations;
    if (f->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      delete f;
      return nullptr;
    }
    return f;
  }();
  return library;
}

}  // namespace vantorel::curl

namespace vantorel {

WebLibraryCounts WebLibraryLoads() { return {curl::loads.load(), curl::initialisations.load()}; }

}  // namespace vantorel

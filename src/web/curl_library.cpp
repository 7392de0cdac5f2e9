#include "web/curl_library.h"

#include <atomic>

#include "web/web_request.h"

#ifndef VANTOREL_LINK_CURL
#include <dlfcn.h>
#endif

namespace vantorel::curl {

namespace {

// What loading has cost so far, for the tests that hold it to once a process.
std::atomic<int> loads{0};
std::atomic<int> initialisations{0};

#ifdef VANTOREL_LINK_CURL

// Where libcurl is linked, as on Windows, its functions are simply its own.
bool Fill(Library& f) {
  ++loads;
#define VANTOREL_CURL_LINKED(name) f.name = &::curl_##name;
  VANTOREL_CURL_FUNCTIONS(VANTOREL_CURL_LINKED)
#undef VANTOREL_CURL_LINKED
  return true;
}

#else

// libcurl's ABI has kept this name since 2006. The library stays loaded for the life of the
// process: request threads may run until its very end.
constexpr const char* kLibrary = "libcurl.so.4";

template <class Function>
bool Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

bool Fill(Library& f) {
  // RTLD_LOCAL: the library's names stay out of the program's own.
  ++loads;
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  bool found = true;
#define VANTOREL_CURL_FIND(name) found = found && Find(library, "curl_" #name, f.name);
  VANTOREL_CURL_FUNCTIONS(VANTOREL_CURL_FIND)
#undef VANTOREL_CURL_FIND
  return found;
}

#endif

}  // namespace

const Library* Loaded() {
  // Made once, by whichever thread comes first; never destroyed, as threads may use it to the end.
  static const Library* const library = []() -> const Library* {
    auto* f = new Library{};
    if (!Fill(*f)) {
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

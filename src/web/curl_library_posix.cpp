// libcurl loaded by name at its first use: the program does not link it.
#include <dlfcn.h>

#include "web/curl_library.h"

namespace vantorel::curl {

namespace {

// libcurl's ABI has kept this name since 2006. The library stays loaded for the life of the
// process: request threads may run until its very end.
constexpr const char* kLibrary = "libcurl.so.4";

template <class Function>
bool Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

}  // namespace

bool FillLibrary(Library& f) {
  // RTLD_LOCAL: the library's names stay out of the program's own.
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  bool found = true;
#define VANTOREL_CURL_FIND(name) found = found && Find(library, "curl_" #name, f.name);
  VANTOREL_CURL_FUNCTIONS(VANTOREL_CURL_FIND)
#undef VANTOREL_CURL_FIND
  return found;
}

}  // namespace vantorel::curl

// libcurl linked into the program: on Windows the build makes its own, static, with Schannel.
#include "web/curl_library.h"

namespace vantorel::curl {

bool FillLibrary(Library& f) {
#define VANTOREL_CURL_LINKED(name) f.name = &::curl_##name;
  VANTOREL_CURL_FUNCTIONS(VANTOREL_CURL_LINKED)
#undef VANTOREL_CURL_LINKED
  return true;
}

}  // namespace vantorel::curl

#include "web/curl_library.h"

#ifndef VANTOREL_LINK_CURL
#include <dlfcn.h>
#endif

namespace vantorel::curl {

namespace {

#ifdef VANTOREL_LINK_CURL

// Where libcurl is linked, as on Windows, its functions are simply its own.
bool Fill(Library& f) {
  f = {&::curl_global_init,
       &::curl_easy_init,
       &::curl_easy_cleanup,
       &::curl_easy_setopt,
       &::curl_easy_getinfo,
       &::curl_multi_init,
       &::curl_multi_cleanup,
       &::curl_multi_add_handle,
       &::curl_multi_remove_handle,
       &::curl_multi_perform,
       &::curl_multi_poll,
       &::curl_multi_wakeup,
       &::curl_multi_info_read,
       &::curl_share_init,
       &::curl_share_setopt,
       &::curl_share_cleanup,
       &::curl_slist_append,
       &::curl_slist_free_all,
       &::curl_url,
       &::curl_url_cleanup,
       &::curl_url_set,
       &::curl_url_get,
       &::curl_free,
       &::curl_getdate};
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
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  return Find(library, "curl_global_init", f.global_init) &&
         Find(library, "curl_easy_init", f.easy_init) &&
         Find(library, "curl_easy_cleanup", f.easy_cleanup) &&
         Find(library, "curl_easy_setopt", f.easy_setopt) &&
         Find(library, "curl_easy_getinfo", f.easy_getinfo) &&
         Find(library, "curl_multi_init", f.multi_init) &&
         Find(library, "curl_multi_cleanup", f.multi_cleanup) &&
         Find(library, "curl_multi_add_handle", f.multi_add_handle) &&
         Find(library, "curl_multi_remove_handle", f.multi_remove_handle) &&
         Find(library, "curl_multi_perform", f.multi_perform) &&
         Find(library, "curl_multi_poll", f.multi_poll) &&
         Find(library, "curl_multi_wakeup", f.multi_wakeup) &&
         Find(library, "curl_multi_info_read", f.multi_info_read) &&
         Find(library, "curl_share_init", f.share_init) &&
         Find(library, "curl_share_setopt", f.share_setopt) &&
         Find(library, "curl_share_cleanup", f.share_cleanup) &&
         Find(library, "curl_slist_append", f.slist_append) &&
         Find(library, "curl_slist_free_all", f.slist_free_all) &&
         Find(library, "curl_url", f.url) && Find(library, "curl_url_cleanup", f.url_cleanup) &&
         Find(library, "curl_url_set", f.url_set) && Find(library, "curl_url_get", f.url_get) &&
         Find(library, "curl_free", f.free) && Find(library, "curl_getdate", f.getdate);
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
    if (f->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      delete f;
      return nullptr;
    }
    return f;
  }();
  return library;
}

}  // namespace vantorel::curl

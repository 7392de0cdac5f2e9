// libcurl, loaded the first time a request or an address needs it rather than when the program
// starts: the library and the ones it brings (TLS, Kerberos, LDAP, SSH, RTMP...) take longer to
// load than the window takes to appear, and the window needs none of them to show.
//
// curl::easy_setopt and the rest stand for curl_easy_setopt and the rest; the linker refuses a
// call that slips past them, since the program does not link libcurl. Loading also runs
// curl_global_init, once. When the library cannot be loaded, every call fails the way libcurl's
// own calls fail: no handle, an error code. Included by the web layer's .cpp files only.
#pragma once

#include <curl/curl.h>

namespace vantorel::curl {

// Every libcurl function the web layer calls, by its name without "curl_": one list makes the
// table below, fills it where libcurl is linked, and looks the names up where it is loaded.
#define VANTOREL_CURL_FUNCTIONS(X) \
  X(global_init)                   \
  X(easy_init)                     \
  X(easy_cleanup)                  \
  X(easy_setopt)                   \
  X(easy_getinfo)                  \
  X(multi_init)                    \
  X(multi_cleanup)                 \
  X(multi_add_handle)              \
  X(multi_remove_handle)           \
  X(multi_perform)                 \
  X(multi_poll)                    \
  X(multi_wakeup)                  \
  X(multi_info_read)               \
  X(slist_append)                  \
  X(slist_free_all)                \
  X(url)                           \
  X(url_cleanup)                   \
  X(url_set)                       \
  X(url_get)                       \
  X(free)

struct Library {
#define VANTOREL_CURL_POINTER(name) decltype(&::curl_##name) name;
  VANTOREL_CURL_FUNCTIONS(VANTOREL_CURL_POINTER)
#undef VANTOREL_CURL_POINTER
};

// The library's functions, loaded and initialised on the first call from any thread; nullptr when
// it cannot be loaded.
const Library* Loaded();

// Fills the table from libcurl: from the library loaded by name (curl_library_posix.cpp) or from
// the one linked into the program (curl_library_win.cpp); false when a function is missing or the
// library cannot be loaded. Called once, by Loaded.
bool FillLibrary(Library& f);

inline CURL* easy_init() {
  const auto* f = Loaded();
  return f ? f->easy_init() : nullptr;
}
inline void easy_cleanup(CURL* easy) {
  if (easy != nullptr) Loaded()->easy_cleanup(easy);
}
// Each option takes one argument (a long, a pointer or a curl_off_t), passed on as it came.
template <class Argument>
CURLcode easy_setopt(CURL* easy, CURLoption option, Argument argument) {
  return easy ? Loaded()->easy_setopt(easy, option, argument) : CURLE_BAD_FUNCTION_ARGUMENT;
}
template <class Result>
CURLcode easy_getinfo(CURL* easy, CURLINFO info, Result* result) {
  return easy ? Loaded()->easy_getinfo(easy, info, result) : CURLE_BAD_FUNCTION_ARGUMENT;
}

inline CURLM* multi_init() {
  const auto* f = Loaded();
  return f ? f->multi_init() : nullptr;
}
inline CURLMcode multi_cleanup(CURLM* multi) {
  return multi ? Loaded()->multi_cleanup(multi) : CURLM_BAD_HANDLE;
}
inline CURLMcode multi_add_handle(CURLM* multi, CURL* easy) {
  return multi ? Loaded()->multi_add_handle(multi, easy) : CURLM_BAD_HANDLE;
}
inline CURLMcode multi_remove_handle(CURLM* multi, CURL* easy) {
  return multi ? Loaded()->multi_remove_handle(multi, easy) : CURLM_BAD_HANDLE;
}
inline CURLMcode multi_perform(CURLM* multi, int* running) {
  return multi ? Loaded()->multi_perform(multi, running) : CURLM_BAD_HANDLE;
}
inline CURLMcode multi_poll(CURLM* multi, curl_waitfd* extra, unsigned count, int timeoutMs,
                            int* ready) {
  return multi ? Loaded()->multi_poll(multi, extra, count, timeoutMs, ready) : CURLM_BAD_HANDLE;
}
inline CURLMcode multi_wakeup(CURLM* multi) {
  return multi ? Loaded()->multi_wakeup(multi) : CURLM_BAD_HANDLE;
}
inline CURLMsg* multi_info_read(CURLM* multi, int* queued) {
  return multi ? Loaded()->multi_info_read(multi, queued) : nullptr;
}

inline curl_slist* slist_append(curl_slist* list, const char* line) {
  const auto* f = Loaded();
  return f ? f->slist_append(list, line) : nullptr;
}
inline void slist_free_all(curl_slist* list) {
  if (list != nullptr) Loaded()->slist_free_all(list);
}

inline CURLU* url() {
  const auto* f = Loaded();
  return f ? f->url() : nullptr;
}
inline void url_cleanup(CURLU* url) {
  if (url != nullptr) Loaded()->url_cleanup(url);
}
inline CURLUcode url_set(CURLU* url, CURLUPart part, const char* content, unsigned flags) {
  return url ? Loaded()->url_set(url, part, content, flags) : CURLUE_BAD_HANDLE;
}
inline CURLUcode url_get(CURLU* url, CURLUPart part, char** content, unsigned flags) {
  return url ? Loaded()->url_get(url, part, content, flags) : CURLUE_BAD_HANDLE;
}
inline void free(void* memory) {
  if (memory != nullptr) Loaded()->free(memory);
}

}  // namespace vantorel::curl

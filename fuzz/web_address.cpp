// The three address routines on any bytes: the host is lower case and never holds a character
// that ends a host; the path starts with "/"; the port is a port or 0.
#include <cstdlib>
#include <string>

#include "web/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vantorel::Text address(std::string_view(reinterpret_cast<const char*>(data), size));
  const vantorel::Text host = vantorel::UrlHost(address);
  const vantorel::Text path = vantorel::UrlPath(address);
  const int port = vantorel::UrlPort(address);

  for (const char c : host.view()) {
    if ((c >= 'A' && c <= 'Z') || c == '/' || c == '?' || c == '#' || c == '@') std::abort();
  }
  if (path.empty() || path.view().front() != '/') std::abort();
  if (path.view().find('#') != std::string_view::npos) std::abort();
  if (port < 0 || port > 65535) std::abort();
  if (host.empty() && (port != 0 || path.view() != "/")) std::abort();
  return 0;
}

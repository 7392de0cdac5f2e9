// The three address routines on any bytes: the host is lower case, is the address's own spelling
// of it and never holds a character that ends a host; where the parser leaves that spelling alone
// it is the host the request goes to; the path starts with "/"; the port is a port or 0.
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/chars.h"
#include "web/url.h"

namespace {

// The hosts the parser writes differently from the address: a number in any base, dotted or not
// (the way inet_aton reads it), an IPv6 literal and a host with %-escapes.
bool ParserMayRespell(std::string_view host) {
  const bool numeric = !host.empty() && host.front() >= '0' && host.front() <= '9' &&
                       host.find_first_not_of("0123456789abcdefx.") == std::string_view::npos;
  return numeric || host.starts_with('[') || host.find('%') != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vantorel::Text address(std::string_view(reinterpret_cast<const char*>(data), size));
  const vantorel::Text host = vantorel::UrlHost(address);
  const vantorel::Text path = vantorel::UrlPath(address);
  const int port = vantorel::UrlPort(address);

  for (const char c : host.view()) {
    if ((c >= 'A' && c <= 'Z') || c == '/' || c == '?' || c == '#') std::abort();
  }
  // An "@" ends a user name, but an IPv6 literal's zone id may hold one.
  if (!host.view().starts_with('[') && host.view().find('@') != std::string_view::npos) {
    std::abort();
  }
  if (path.empty() || path.view().front() != '/') std::abort();
  if (path.view().find('#') != std::string_view::npos) std::abort();
  if (port < 0 || port > 65535) std::abort();
  if (host.empty() && (port != 0 || path.view() != "/")) std::abort();
  if (!host.empty()) {
    if (vantorel::detail::LowerAscii(address.view()).find(host.view()) == std::string::npos) {
      std::abort();
    }
    if (!ParserMayRespell(host.view()) && host.str() != vantorel::SplitUrl(address.view()).host) {
      std::abort();
    }
  }
  return 0;
}
